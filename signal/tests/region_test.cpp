#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "regions/region_internal.h"
#include "zavosignal/audio_region.h"

namespace {

// Owns one handle for a test.
struct Region {
    explicit Region(_AUDIOREGION* r = nullptr) : h(r) {}
    ~Region() {
        if (h) AUDIOREGION_Dispose(&h);
    }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    operator _AUDIOREGION*() const { return h; }
    _AUDIOREGION* h;
};

_AUDIOREGION* makeRegion(double begin, double length, const char* label = "r", int kind = 0) {
    _AUDIOREGION* r = AUDIOREGION_CreateEx2(label, nullptr, nullptr, kind, length);
    AUDIOREGION_SetBegin(r, begin);
    return r;
}

// Links child under parent with the given shares, as the tree code does.
void attachChild(_AUDIOREGION* parent, _AUDIOREGION* child, double beginShare, double lengthShare) {
    child->parent = parent;
    child->beginShare = beginShare;
    child->lengthShare = lengthShare;
    _AUDIOREGION** link = &parent->firstChild;
    _AUDIOREGION* last = nullptr;
    while (*link) {
        last = *link;
        link = &(*link)->sister;
    }
    child->brother = last;
    *link = child;
}

bool looksLikeRandomUuid(const char* uuid) {
    if (!uuid || std::strlen(uuid) != 36) return false;
    for (int i = 0; i < 36; ++i) {
        const char c = uuid[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!std::isxdigit(static_cast<unsigned char>(c)) ||
                   std::isupper(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    // Version nibble 4, variant bits 10xx.
    return uuid[14] == '4' && std::strchr("89ab", uuid[19]) != nullptr;
}

_AUDIOFORMAT formatAt(int rate) {
    _AUDIOFORMAT f{};
    f.sampleRate = rate;
    f.numChannels = 1;
    return f;
}

} // namespace

TEST(RegionCreate, KindFollowsLength) {
    struct Case {
        int kind;
        double length;
        unsigned expected;
    } cases[] = {
        {0, 0.0, 1}, {2, 0.0, 1}, {6, 0.0, 1}, {1, 0.0, 1},       {0x11, 0.0, 0x11},
        {0, 2.5, 0}, {2, 2.5, 2}, {1, 2.5, 1}, {0x11, 2.5, 0x11},
    };
    for (const Case& c : cases) {
        Region r(AUDIOREGION_CreateEx2(nullptr, nullptr, nullptr, c.kind, c.length));
        ASSERT_NE(r.h, nullptr);
        EXPECT_EQ(AUDIOREGION_Kind(r), c.expected) << c.kind << " " << c.length;
    }
    Region r(AUDIOREGION_CreateEx2(nullptr, "note", nullptr, 0, 4.0));
    EXPECT_STREQ(AUDIOREGION_GetLabel(r), "");
    EXPECT_FALSE(AUDIOREGION_HasLabel(r));
    EXPECT_STREQ(AUDIOREGION_GetComment(r), "note");
    EXPECT_EQ(AUDIOREGION_Begin(r), 0.0);
    EXPECT_EQ(AUDIOREGION_Length(r), 4.0);
    EXPECT_EQ(AUDIOREGION_GetChannel(r), -1);
    EXPECT_EQ(AUDIOREGION_GetTrackIndex(r), 0);
    EXPECT_EQ(AUDIOREGION_LoopCount(r), 0);
    EXPECT_EQ(AUDIOREGION_GetReferenceCount(r), 0);
    EXPECT_TRUE(AUDIOREGION_HasChanges(r));
    EXPECT_FALSE(AUDIOREGION_IsSelected(r));
    EXPECT_FALSE(AUDIOREGION_IsDeleted(r));
    EXPECT_TRUE(AUDIOREGION_IsRegion(r));
}

TEST(RegionCreate, UuidFromIdText) {
    struct Case {
        const char* text;
        const char* uuid; // null: a random one
    } cases[] = {
        {"{0123ABCD-4567-89ab-CDEF-0123456789AB}", "0123abcd-4567-89ab-cdef-0123456789ab"},
        {"0123abcd456789abcdef0123456789ab", "0123abcd-4567-89ab-cdef-0123456789ab"},
        {"{{0123ABCD-4567-89ab-CDEF-0123456789AB]]", "0123abcd-4567-89ab-cdef-0123456789ab"},
        {"0123abcd456789abcdef0123456789abff", "0123abcd-4567-89ab-cdef-0123456789ab"}, // first 32 digits
        {"{0123ABCD-4567-89ab-CDEF-0123456789A}", nullptr},                             // 31 digits
        {"not an id", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    std::vector<std::string> randoms;
    for (const Case& c : cases) {
        Region r(AUDIOREGION_CreateEx2("x", nullptr, c.text, 0, 1.0));
        const char* uuid = AUDIOREGION_GetUUID(r);
        if (c.uuid) {
            EXPECT_STREQ(uuid, c.uuid);
        } else {
            EXPECT_TRUE(looksLikeRandomUuid(uuid)) << uuid;
            randoms.emplace_back(uuid);
        }
    }
    for (size_t i = 1; i < randoms.size(); ++i)
        EXPECT_NE(randoms[i], randoms[0]);
}

TEST(RegionCreate, RandomUuidsAreWellFormedAndUniqueAcrossThreads) {
    constexpr int kThreads = 8, kEach = 10000;
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kEach; ++i) {
                Region r(AUDIOREGION_CreateEx2("x", nullptr, nullptr, 0, 1.0));
                made[size_t(t)].emplace_back(AUDIOREGION_GetUUID(r));
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::set<std::string> all;
    // Every bit outside the fixed version and variant bits takes both values somewhere.
    std::array<int, 32> digitOr{}, digitAnd{};
    digitAnd.fill(15);
    for (const auto& list : made)
        for (const std::string& uuid : list) {
            ASSERT_TRUE(looksLikeRandomUuid(uuid.c_str())) << uuid;
            all.insert(uuid);
            int d = 0;
            for (char c : uuid) {
                if (c == '-') continue;
                const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10;
                digitOr[size_t(d)] |= v;
                digitAnd[size_t(d)] &= v;
                ++d;
            }
        }
    EXPECT_EQ(all.size(), size_t(kThreads) * kEach);
    for (int d = 0; d < 32; ++d) {
        SCOPED_TRACE(d);
        if (d == 12) { // the version
            EXPECT_EQ(digitOr[size_t(d)], 4);
            EXPECT_EQ(digitAnd[size_t(d)], 4);
        } else if (d == 16) { // the variant
            EXPECT_EQ(digitOr[size_t(d)], 11);
            EXPECT_EQ(digitAnd[size_t(d)], 8);
        } else {
            EXPECT_EQ(digitOr[size_t(d)], 15);
            EXPECT_EQ(digitAnd[size_t(d)], 0);
        }
    }
}

TEST(RegionCreate, AForkedChildDrawsOtherUuids) {
    Region before(AUDIOREGION_CreateEx2("x", nullptr, nullptr, 0, 1.0)); // this thread's generator runs
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        _AUDIOREGION* r = AUDIOREGION_CreateEx2("x", nullptr, nullptr, 0, 1.0);
        const ssize_t written = write(pipeEnds[1], AUDIOREGION_GetUUID(r), 36);
        _exit(written == 36 ? 0 : 1);
    }
    close(pipeEnds[1]);
    char text[37] = {};
    ssize_t got = 0;
    while (got < 36) {
        const ssize_t n = read(pipeEnds[0], text + got, size_t(36 - got));
        if (n <= 0) break;
        got += n;
    }
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(got, 36);
    Region after(AUDIOREGION_CreateEx2("x", nullptr, nullptr, 0, 1.0));
    EXPECT_TRUE(looksLikeRandomUuid(text)) << text;
    EXPECT_STRNE(text, AUDIOREGION_GetUUID(after));
    EXPECT_STRNE(text, AUDIOREGION_GetUUID(before));
}

TEST(RegionCreate, EmptyAndVeryLongLabels) {
    const std::string huge(1 << 20, 'x');
    Region r(AUDIOREGION_CreateEx2(huge.c_str(), huge.c_str(), nullptr, 0, 1.0));
    EXPECT_EQ(std::strlen(AUDIOREGION_GetLabel(r)), huge.size());
    EXPECT_EQ(AUDIOREGION_SetLabel(r, ""), 1);
    EXPECT_STREQ(AUDIOREGION_GetLabel(r), "");
    EXPECT_FALSE(AUDIOREGION_HasLabel(r));
    EXPECT_EQ(AUDIOREGION_SetLabel(r, nullptr), 1);
    EXPECT_EQ(AUDIOREGION_GetLabel(r), nullptr);
    EXPECT_EQ(AUDIOREGION_SetLabel(r, nullptr), 1); // null equals null
    EXPECT_EQ(AUDIOREGION_SetComment(r, ""), 1);
    EXPECT_FALSE(AUDIOREGION_HasComment(r));
}

TEST(RegionCopyOnWrite, ChangeThroughOneCopyLeavesTheOther) {
    Region a(makeRegion(1.0, 2.0, "first"));
    const std::string uuidA = AUDIOREGION_GetUUID(a);
    Region b(AUDIOREGION_Copy(a));
    EXPECT_TRUE(AUDIOREGION_Compare(a, b));
    EXPECT_STREQ(AUDIOREGION_GetUUID(b), uuidA.c_str());

    // A setter that changes nothing does not give the copy its own data.
    EXPECT_EQ(AUDIOREGION_SetLabel(b, "first"), 1);
    EXPECT_EQ(AUDIOREGION_Unselect(b), 1);
    EXPECT_TRUE(AUDIOREGION_Compare(a, b));

    ASSERT_EQ(AUDIOREGION_SetLabel(b, "second"), 1);
    EXPECT_FALSE(AUDIOREGION_Compare(a, b));
    EXPECT_NE(std::string(AUDIOREGION_GetUUID(b)), uuidA);
    EXPECT_TRUE(looksLikeRandomUuid(AUDIOREGION_GetUUID(b)));
    EXPECT_STREQ(AUDIOREGION_GetLabel(b), "second");
    EXPECT_EQ(AUDIOREGION_Begin(b), 1.0);
    EXPECT_STREQ(AUDIOREGION_GetLabel(a), "first");
    EXPECT_STREQ(AUDIOREGION_GetUUID(a), uuidA.c_str());
    EXPECT_EQ(AUDIOREGION_Begin(a), 1.0);
    EXPECT_EQ(AUDIOREGION_Length(a), 2.0);
}

TEST(RegionCopyOnWrite, ViewStateStaysWithTheSharedData) {
    Region a(makeRegion(0.0, 1.0));
    AUDIOREGION_Select(a);
    AUDIOREGION_Hide(a);
    AUDIOREGION_SetTemporary(a, true);
    Region b(AUDIOREGION_Copy(a));
    EXPECT_TRUE(AUDIOREGION_IsSelected(b));
    ASSERT_EQ(AUDIOREGION_SetBegin(b, 0.5), 1);
    EXPECT_FALSE(AUDIOREGION_IsHidden(b));
    EXPECT_TRUE(AUDIOREGION_IsSelected(b)); // selection and temporary are not view state
    EXPECT_TRUE(AUDIOREGION_IsTemporary(b));
    EXPECT_TRUE(AUDIOREGION_IsSelected(a));
    EXPECT_TRUE(AUDIOREGION_IsHidden(a));
}

TEST(RegionSetters, LockedAndReadOnlyRefuseValuesButNotSelection) {
    for (int variant = 0; variant < 2; ++variant) {
        Region r(makeRegion(1.0, 2.0, "keep"));
        if (variant == 0)
            AUDIOREGION_Lock(r);
        else
            AUDIOREGION_SetReadOnly(r, true);
        EXPECT_FALSE(AUDIOREGION_IsEditable(r));
        EXPECT_EQ(AUDIOREGION_SetBegin(r, 5.0), 0);
        EXPECT_EQ(AUDIOREGION_SetLabel(r, "changed"), 0);
        EXPECT_EQ(AUDIOREGION_DeleteEx(r, 0), 0);
        EXPECT_EQ(AUDIOREGION_Select(r), 1);
        EXPECT_TRUE(AUDIOREGION_IsSelected(r));
        EXPECT_EQ(AUDIOREGION_Begin(r), 1.0);
        EXPECT_STREQ(AUDIOREGION_GetLabel(r), "keep");
        EXPECT_FALSE(AUDIOREGION_IsDeleted(r));
        EXPECT_EQ(AUDIOREGION_DeleteEx(r, AUDIOREGION_DELETE_FORCE), 1);
        EXPECT_TRUE(AUDIOREGION_IsDeleted(r));
    }
}

TEST(RegionSetters, ChangedFlagAndUnchangedValues) {
    Region r(makeRegion(1.0, 2.0));
    ASSERT_EQ(AUDIOREGION_SetChanged(r, false), 1);
    EXPECT_FALSE(AUDIOREGION_HasChanges(r));
    EXPECT_EQ(AUDIOREGION_Select(r), 1); // flags do not mark a change
    EXPECT_EQ(AUDIOREGION_SetBegin(r, 1.0), 1);
    EXPECT_FALSE(AUDIOREGION_HasChanges(r));
    EXPECT_EQ(AUDIOREGION_SetChannel(r, -1), 0); // unchanged channel answers 0
    EXPECT_EQ(AUDIOREGION_SetChannel(r, 1), 1);
    EXPECT_EQ(AUDIOREGION_GetChannel(r), 1);
    EXPECT_TRUE(AUDIOREGION_HasChanges(r));
    AUDIOREGION_SetChanged(r, false);
    EXPECT_EQ(AUDIOREGION_SetEnd(r, 3.0), 1); // already the end
    EXPECT_FALSE(AUDIOREGION_HasChanges(r));
    EXPECT_EQ(AUDIOREGION_SetEnd(r, 4.5), 1);
    EXPECT_DOUBLE_EQ(AUDIOREGION_Length(r), 3.5);
    EXPECT_TRUE(AUDIOREGION_HasChanges(r));
    EXPECT_EQ(AUDIOREGION_SetChanged(nullptr, true), 0);
}

TEST(RegionSetters, TrackIndexRange) {
    struct Case {
        int track;
        ReturnStatus result;
    } cases[] = {{0, 1}, {3, 1}, {23, 1}, {24, 0}, {25, 0}, {-1, 0}, {1 << 30, 0}};
    for (const Case& c : cases) {
        Region r(makeRegion(0.0, 1.0));
        EXPECT_EQ(AUDIOREGION_SetTrackIndex(r, c.track), c.result) << c.track;
        EXPECT_EQ(AUDIOREGION_GetTrackIndex(r), c.result ? c.track : 0);
    }
}

TEST(RegionKinds, MarkersLoopsAndPregapsOnlyOnTrackZero) {
    Region marker(AUDIOREGION_CreateEx2("m", nullptr, nullptr, 0, 0.0));
    EXPECT_TRUE(AUDIOREGION_IsMarker(marker));
    ASSERT_EQ(AUDIOREGION_SetTrackIndex(marker, 3), 1);
    EXPECT_FALSE(AUDIOREGION_IsMarker(marker));
    EXPECT_TRUE(AUDIOREGION_IsRegionOfKind_Selector(marker, 1, 0, 0));
    EXPECT_TRUE(AUDIOREGION_IsRegionOfKind_Selector(marker, 3, 0, 0));
    EXPECT_FALSE(AUDIOREGION_IsRegionOfKind_Selector(marker, 0, 0, 0));

    Region pregap(AUDIOREGION_CreateEx2("p", nullptr, nullptr, 0x11, 0.0));
    EXPECT_TRUE(AUDIOREGION_IsPregap(pregap));
    EXPECT_TRUE(AUDIOREGION_IsMarker(pregap));
    EXPECT_FALSE(AUDIOREGION_IsRegion(pregap));

    Region loop(AUDIOREGION_CreateEx2("l", nullptr, nullptr, 2, 1.0));
    EXPECT_TRUE(AUDIOREGION_IsLoop(loop));
    EXPECT_EQ(AUDIOREGION_LoopKind(loop), 1); // a plain loop counts as forward
    EXPECT_EQ(AUDIOREGION_SetLoopKind(loop, 2), 1);
    EXPECT_EQ(AUDIOREGION_Kind(loop), 10u);
    EXPECT_EQ(AUDIOREGION_LoopKind(loop), 2);
    EXPECT_EQ(AUDIOREGION_SetLoopKind(loop, 1), 1);
    EXPECT_EQ(AUDIOREGION_Kind(loop), 6u);
    EXPECT_EQ(AUDIOREGION_SetLoopKind(loop, 3), 0);
    EXPECT_EQ(AUDIOREGION_SetLoopKind(marker, 1), 0);
    EXPECT_EQ(AUDIOREGION_SetLoopCount(loop, 4), 1);
    EXPECT_EQ(AUDIOREGION_LoopCount(loop), 4);
    EXPECT_EQ(AUDIOREGION_SetLoopCount(marker, 4), 0); // track 3
}

TEST(RegionKinds, LoopFlag) {
    Region loop(AUDIOREGION_CreateEx2("l", nullptr, nullptr, 6, 1.0));
    ASSERT_EQ(AUDIOREGION_SetLength(loop, 0.0), 1);
    EXPECT_EQ(AUDIOREGION_SetLoopFlag(loop, false), 1);
    EXPECT_EQ(AUDIOREGION_Kind(loop), 1u);
    EXPECT_TRUE(AUDIOREGION_IsMarker(loop));
    EXPECT_EQ(AUDIOREGION_SetLoopFlag(loop, true), 0); // not for a marker

    Region region(makeRegion(0.0, 2.0));
    EXPECT_EQ(AUDIOREGION_SetLoopFlag(region, true), 1);
    EXPECT_EQ(AUDIOREGION_Kind(region), 2u);
    EXPECT_EQ(AUDIOREGION_SetLoopFlag(region, true), 1);
    EXPECT_EQ(AUDIOREGION_SetLoopFlag(region, false), 1);
    EXPECT_EQ(AUDIOREGION_Kind(region), 0u);
}

TEST(RegionCopy, WindowCopiesAreRebasedAndScaled) {
    struct Case {
        double begin, length, from, to, scale, wantBegin, wantLength;
    } cases[] = {
        {1.0, 2.0, 2.0, 10.0, 2.0, 0.0, 2.0},
        {4.0, 1.0, 2.0, 10.0, 2.0, 4.0, 2.0},
        {8.0, 4.0, 2.0, 10.0, 1.0, 6.0, 2.0},
        {1.0, 2.0, 0.0, 2.0, 1.0, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        Region r(makeRegion(c.begin, c.length));
        Region copy(AUDIOREGION_CopyEx2(r, c.from, c.to, c.scale));
        ASSERT_NE(copy.h, nullptr);
        EXPECT_DOUBLE_EQ(AUDIOREGION_Begin(copy), c.wantBegin) << c.begin;
        EXPECT_DOUBLE_EQ(AUDIOREGION_Length(copy), c.wantLength) << c.begin;
        EXPECT_DOUBLE_EQ(AUDIOREGION_Begin(r), c.begin);
    }
    Region locked(makeRegion(1.0, 2.0));
    AUDIOREGION_Lock(locked);
    Region copy(AUDIOREGION_CopyEx2(locked, 2.0, 10.0, 2.0));
    EXPECT_DOUBLE_EQ(AUDIOREGION_Begin(copy), 1.0);
    EXPECT_DOUBLE_EQ(AUDIOREGION_Length(copy), 2.0);
    EXPECT_EQ(AUDIOREGION_CopyEx2(nullptr, 0, 1, 1), nullptr);
}

TEST(RegionCopy, Split) {
    Region r(makeRegion(1.0, 2.0, "whole"));
    EXPECT_EQ(AUDIOREGION_Split(r, 3.5), nullptr);
    EXPECT_EQ(AUDIOREGION_Split(r, 0.5), nullptr);
    Region right(AUDIOREGION_Split(r, 2.0));
    ASSERT_NE(right.h, nullptr);
    EXPECT_DOUBLE_EQ(AUDIOREGION_Begin(r), 1.0);
    EXPECT_DOUBLE_EQ(AUDIOREGION_End(r), 2.0);
    EXPECT_DOUBLE_EQ(AUDIOREGION_Begin(right), 2.0);
    EXPECT_DOUBLE_EQ(AUDIOREGION_End(right), 3.0);
    EXPECT_STREQ(AUDIOREGION_GetLabel(right), "whole");
    EXPECT_FALSE(AUDIOREGION_Compare(r, right));
}

TEST(RegionTree, ChildTimesDeletionAndCopies) {
    Region parent(makeRegion(10.0, 10.0, "parent"));
    _AUDIOREGION* a = makeRegion(0, 5.0, "a");
    _AUDIOREGION* b = makeRegion(0, 5.0, "b");
    attachChild(parent, a, 0.0, 0.25);
    attachChild(parent, b, 0.25, 0.75);
    EXPECT_DOUBLE_EQ(AUDIOREGION_Begin(b), 12.5);
    EXPECT_DOUBLE_EQ(AUDIOREGION_End(b), 20.0);
    EXPECT_FALSE(AUDIOREGION_CanOffset(b));
    EXPECT_EQ(AUDIOREGION_Split(b, 15.0), nullptr); // children do not split

    // A copy carries copies of the children, which follow the copy.
    Region copy(AUDIOREGION_Copy(parent));
    _AUDIOREGION* cb = copy.h->firstChild->sister;
    ASSERT_NE(cb, nullptr);
    EXPECT_TRUE(AUDIOREGION_Compare(cb, b));
    EXPECT_NE(cb, b);
    ASSERT_EQ(AUDIOREGION_SetBegin(copy, 0.0), 1);
    EXPECT_DOUBLE_EQ(AUDIOREGION_Begin(cb), 2.5);
    EXPECT_DOUBLE_EQ(AUDIOREGION_Begin(b), 12.5);

    // Window copies keep the children that meet the window, with shares from their lengths.
    Region window(AUDIOREGION_CopyEx(parent, 13.0, 30.0));
    ASSERT_NE(window.h->firstChild, nullptr);
    EXPECT_EQ(window.h->firstChild->sister, nullptr);
    EXPECT_DOUBLE_EQ(AUDIOREGION_Length(window), 7.0);
    EXPECT_DOUBLE_EQ(window.h->firstChild->lengthShare, 1.0);

    // Deleting the parent deletes the children for every reader.
    AUDIOREGION_Highligh(a);
    EXPECT_TRUE(AUDIOREGION_IsHighlighted(a));
    ASSERT_EQ(AUDIOREGION_DeleteEx(parent, 0), 1);
    EXPECT_TRUE(AUDIOREGION_IsDeleted(a));
    EXPECT_FALSE(AUDIOREGION_IsEditable(a));
    EXPECT_FALSE(AUDIOREGION_IsHighlighted(a));
    EXPECT_FALSE(AUDIOREGION_IsValid_Selector(a, 0, 0, 0));
    EXPECT_EQ(AUDIOREGION_UndeleteEx(parent, 0), 0);
    EXPECT_EQ(AUDIOREGION_UndeleteEx(parent, AUDIOREGION_DELETE_FORCE), 1);
    EXPECT_TRUE(AUDIOREGION_IsEditable(a));
}

TEST(RegionTree, ReplaceTakesDataAndChildren) {
    Region source(makeRegion(2.0, 4.0, "source"));
    attachChild(source, makeRegion(0, 1.0, "kid"), 0.0, 1.0);
    AUDIOREGION_SetEditMode(source, true);
    Region target(makeRegion(0.0, 1.0, "target"));
    attachChild(target, makeRegion(0, 1.0, "old kid"), 0.0, 1.0);

    ASSERT_EQ(AUDIOREGION_Replace(source, target), 1);
    EXPECT_TRUE(AUDIOREGION_Compare(source, target));
    EXPECT_STREQ(AUDIOREGION_GetLabel(target), "source");
    EXPECT_DOUBLE_EQ(AUDIOREGION_Begin(target), 2.0);
    EXPECT_FALSE(AUDIOREGION_IsEditing(target)); // view state dropped
    EXPECT_TRUE(AUDIOREGION_HasChanges(target));
    ASSERT_NE(target.h->firstChild, nullptr);
    EXPECT_STREQ(AUDIOREGION_GetLabel(target.h->firstChild), "kid");
    EXPECT_EQ(target.h->firstChild->parent, target.h);

    EXPECT_EQ(AUDIOREGION_Replace(source, source), 0);
    EXPECT_EQ(AUDIOREGION_Replace(source.h->firstChild, target), 0); // children are refused
    EXPECT_EQ(AUDIOREGION_Replace(nullptr, target), 0);
}

TEST(RegionTimes, FramePositions) {
    struct Case {
        double begin;
        int rate;
        int64_t frame;
    } cases[] = {{0.5, 44100, 22050}, {0.25, 2, 1}, {0.0, 48000, 0}, {1.0 / 3.0, 3, 1}};
    for (const Case& c : cases) {
        Region r(makeRegion(c.begin, 1.0));
        _AUDIOFORMAT f = formatAt(c.rate);
        EXPECT_EQ(AUDIOREGION_BeginSample(r, &f), c.frame);
        EXPECT_EQ(AUDIOREGION_EndSample(r, &f), static_cast<int64_t>((c.begin + 1.0) * c.rate + 0.5));
        EXPECT_EQ(AUDIOREGION_NumSamples(r, &f), c.rate);
    }
    Region r(makeRegion(1.0, 1e300));
    _AUDIOFORMAT f = formatAt(48000);
    EXPECT_EQ(AUDIOREGION_BeginSample(r, nullptr), 0);
    EXPECT_GT(AUDIOREGION_NumSamples(r, &f), 0); // saturates instead of overflowing
}

TEST(RegionSelectors, TimeWindows) {
    Region r(makeRegion(2.0, 2.0));
    struct Case {
        double begin, end;
        bool between, full;
    } cases[] = {
        {0.0, 2.0, true, false}, {4.0, 6.0, true, false}, {4.1, 6.0, false, false},
        {1.9, 4.1, true, true},  {2.0, 4.1, true, false}, {2.5, 3.0, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AUDIOREGION_IsBetween_Selector(r, 0, c.begin, c.end), c.between) << c.begin << " " << c.end;
        EXPECT_EQ(AUDIOREGION_IsVisible_Selector(r, 0, c.begin, c.end), c.between);
        EXPECT_EQ(AUDIOREGION_IsFullVisible_Selector(r, 0, c.begin, c.end), c.full);
    }
    EXPECT_TRUE(AUDIOREGION_IsRegionSelected_Selector(r, 0, 0, 0));
    AUDIOREGION_Select(r);
    EXPECT_TRUE(AUDIOREGION_IsRegionSelected_Selector(r, 1, 0, 0));
    EXPECT_FALSE(AUDIOREGION_IsVisibleAndHighlight_Selector(r, 0, 0, 10));
    AUDIOREGION_Highligh(r);
    EXPECT_TRUE(AUDIOREGION_IsVisibleAndHighlight_Selector(r, 0, 0, 10));
    Region marker(makeRegion(3.0, 0.0));
    EXPECT_FALSE(AUDIOREGION_IsRegionVisible_Selector(marker, 0, 0, 10));
    EXPECT_TRUE(AUDIOREGION_IsRegionVisible_Selector(r, 0, 0, 10));
    AUDIOREGION_DeleteEx(r, 0);
    EXPECT_FALSE(AUDIOREGION_IsBetween_Selector(r, 0, 0, 10));
    EXPECT_FALSE(AUDIOREGION_IsRegionOfKind_Selector(r, 3, 0, 0));
}

TEST(RegionOwnership, ReferencesUserDataAndNullHandles) {
    _AUDIOREGION* r = makeRegion(0, 1);
    EXPECT_EQ(AUDIOREGION_Reference(r), r);
    EXPECT_EQ(AUDIOREGION_GetReferenceCount(r), 1);
    _AUDIOREGION* alias = r;
    ASSERT_EQ(AUDIOREGION_Dispose(&alias), 1);
    EXPECT_EQ(alias, nullptr);
    EXPECT_EQ(AUDIOREGION_GetReferenceCount(r), 0);

    void* block = AUDIOREGION_CreateUserData(r, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(AUDIOREGION_CreateUserData(r, 8), block); // big enough already
    int32_t size = 0;
    EXPECT_EQ(AUDIOREGION_UserDataEx(r, &size), block);
    EXPECT_EQ(size, 8);
    EXPECT_NE(AUDIOREGION_CreateUserData(r, 4096), nullptr);
    EXPECT_EQ(AUDIOREGION_CreateUserData(r, -1), nullptr);
    EXPECT_EQ(AUDIOREGION_ClearUserData(r), 1);
    EXPECT_EQ(AUDIOREGION_UserDataEx(r, &size), nullptr);
    ASSERT_EQ(AUDIOREGION_Dispose(&r), 1);

    EXPECT_EQ(AUDIOREGION_Dispose(nullptr), 0);
    EXPECT_EQ(AUDIOREGION_Dispose(&r), 0);
    EXPECT_EQ(AUDIOREGION_Reference(nullptr), nullptr);
    EXPECT_EQ(AUDIOREGION_GetLabel(nullptr), nullptr);
    EXPECT_EQ(AUDIOREGION_GetTrackIndex(nullptr), -1);
    EXPECT_EQ(AUDIOREGION_LoopCount(nullptr), -1);
    EXPECT_EQ(AUDIOREGION_Begin(nullptr), 0.0);
    EXPECT_EQ(AUDIOREGION_Detach(nullptr), 0);
    EXPECT_EQ(AUDIOREGION_Select(nullptr), 0);
    EXPECT_EQ(AUDIOREGION_SetBegin(nullptr, 1.0), 0);
    EXPECT_FALSE(AUDIOREGION_IsEditable(nullptr));
    EXPECT_FALSE(AUDIOREGION_Compare(nullptr, nullptr));
}

TEST(RegionThreads, CopiesAndReleasesOfOneRegion) {
    _AUDIOREGION* source = makeRegion(1.0, 2.0, "shared");
    attachChild(source, makeRegion(0, 1.0, "child"), 0.0, 1.0);
    const std::string uuid = AUDIOREGION_GetUUID(source);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                _AUDIOREGION* ref = AUDIOREGION_Reference(source);
                _AUDIOREGION* copy = AUDIOREGION_Copy(source);
                _AUDIOREGION* second = AUDIOREGION_Copy(copy);
                if (i % 2 == 0) AUDIOREGION_SetLabel(copy, std::to_string(t).c_str());
                if (i % 3 == 0) AUDIOREGION_Select(second);
                if (std::strcmp(AUDIOREGION_GetLabel(source), "shared") != 0) failures.fetch_add(1);
                AUDIOREGION_Dispose(&copy);
                AUDIOREGION_Dispose(&ref);
                if (std::strcmp(AUDIOREGION_GetLabel(second->firstChild), "child") != 0)
                    failures.fetch_add(1);
                AUDIOREGION_Dispose(&second);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(AUDIOREGION_GetReferenceCount(source), 0);
    EXPECT_EQ(source->core->shareCount.load(), 0);
    EXPECT_EQ(source->firstChild->core->shareCount.load(), 0);
    EXPECT_STREQ(AUDIOREGION_GetUUID(source), uuid.c_str());
    EXPECT_FALSE(AUDIOREGION_IsSelected(source));
    AUDIOREGION_Dispose(&source);
}
