#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/region_fixture.h"
#include "support/region_io_fixture.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_regionfilter.h"

using namespace regiontest;
using namespace regioniotest;

namespace {

// ---- A scripted multi-track reader ----------------------------------------------------------------

struct Script {
    int tracks = 1;
    int regions = 0;
    double begin = 1.0;
    int opens = 0;
    int reads = 0;
    int next = 0;
} gScript;

void* scriptOpen(const char*, const char*) {
    ++gScript.opens;
    gScript.next = 0;
    return &gScript;
}
int64_t scriptCount(void*) {
    return gScript.regions;
}
int scriptTracks(void*) {
    return gScript.tracks;
}
int scriptProperty(void*, int track, int property, char* buf, int size) {
    if (property != AUDIOREGIONFILTER_PROP_LABEL && property != AUDIOREGIONFILTER_PROP_UNIQID) return 0;
    std::snprintf(buf, static_cast<size_t>(size), "script_%d", track);
    return 1;
}
int scriptRead(void*, _AUDIOREGION** out) {
    ++gScript.reads;
    *out = nullptr;
    if (gScript.next >= gScript.regions) return 1;
    *out = region(gScript.begin + gScript.next, gScript.begin + gScript.next + 0.5);
    ++gScript.next;
    return 1;
}
int scriptClose(void*) {
    return 1;
}

_AUDIOREGIONFILTER makeScript() {
    _AUDIOREGIONFILTER f{};
    std::strcpy(f.name, "SCRIPT");
    f.description = "Script";
    f.flags = 0x0101;
    f.writeSelection = 0x1FFFFF;
    f.openFile = scriptOpen;
    f.countRegions = scriptCount;
    f.countTracks = scriptTracks;
    f.getTrackProperty = scriptProperty;
    f.readRegion = scriptRead;
    f.closeReader = scriptClose;
    return f;
}

// ---- A flat region container: track 0 only, kept in memory by file name -------------------------

struct Stored {
    std::string label, comment, uuid;
    double begin, length;
};
std::map<std::string, std::vector<Stored>> gFlatFiles;

struct FlatWriter {
    std::string name;
    std::vector<Stored> regions;
};
struct FlatReader {
    std::vector<Stored> regions;
    size_t next = 0;
};

void* flatCreate(const char* name, const char*) {
    return new FlatWriter{name, {}};
}
int flatWrite(void* w, int track, _AUDIOREGION* r) {
    if (track != 0) return 0;
    const char* comment = AUDIOREGION_GetComment(r);
    static_cast<FlatWriter*>(w)->regions.push_back({AUDIOREGION_GetLabel(r), comment ? comment : "",
                                                    AUDIOREGION_GetUUID(r), AUDIOREGION_Begin(r),
                                                    AUDIOREGION_Length(r)});
    return 1;
}
int flatCloseWriter(void* w) {
    auto* fw = static_cast<FlatWriter*>(w);
    gFlatFiles[fw->name] = fw->regions;
    delete fw;
    return 1;
}
void* flatOpen(const char* name, const char*) {
    auto it = gFlatFiles.find(name);
    return it == gFlatFiles.end() ? nullptr : new FlatReader{it->second, 0};
}
int flatRead(void* r, _AUDIOREGION** out) {
    auto* fr = static_cast<FlatReader*>(r);
    *out = nullptr;
    if (fr->next >= fr->regions.size()) return 1;
    const Stored& s = fr->regions[fr->next++];
    *out = AUDIOREGION_CreateEx2(s.label.c_str(), s.comment.c_str(), s.uuid.c_str(), 0, s.length);
    AUDIOREGION_SetBegin(*out, s.begin);
    return 1;
}
int flatCloseReader(void* r) {
    delete static_cast<FlatReader*>(r);
    return 1;
}

_AUDIOREGIONFILTER makeFlat() {
    _AUDIOREGIONFILTER f{};
    std::strcpy(f.name, "FLATTEST");
    f.description = "Flat test container";
    f.flags = 0x0609;
    f.writeSelection = 0x100001;
    f.openFile = flatOpen;
    f.readRegion = flatRead;
    f.closeReader = flatCloseReader;
    f.createFile = flatCreate;
    f.writeRegion = flatWrite;
    f.closeWriter = flatCloseWriter;
    return f;
}

// The scripted reader as the region chunks of container 77, read from the audio file's stream.
void* scriptOpenStream(_HFile*, const char*) {
    return scriptOpen(nullptr, nullptr);
}
_AUDIOREGIONFILTER makeChunks() {
    _AUDIOREGIONFILTER f = makeScript();
    std::strcpy(f.name, "CHUNKS77");
    f.containerTag = 77;
    f.flags = 0x0102;
    f.openFile = nullptr;
    f.openStream = scriptOpenStream;
    return f;
}

_AUDIOREGIONFILTER gScriptFilter = makeScript();
_AUDIOREGIONFILTER gChunksFilter = makeChunks();
_AUDIOREGIONFILTER gFlatFilter = makeFlat();

class RegionRead : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        AUDIO_AddRegionFilter(&gScriptFilter);
        AUDIO_AddRegionFilter(&gFlatFilter);
        AUDIO_AddRegionFilter(&gChunksFilter);
    }
    static void TearDownTestSuite() {
        AUDIO_DelRegionFilter(&gScriptFilter);
        AUDIO_DelRegionFilter(&gFlatFilter);
        AUDIO_DelRegionFilter(&gChunksFilter);
    }
    void SetUp() override { gScript = Script{}; }
};

_AUDIOREGION* insertOn(_AUDIOSIGNAL* s, double b, double e, int track, const char* label) {
    _AUDIOREGION* r = region(b, e, track, label);
    if (track > 1) AUDIOREGION_SetHasParent(r, true);
    EXPECT_EQ(AUDIOSIGNAL_InsertRegionEx(s, r, track, track > 1 ? track - 1 : -1, false, b), 1) << label;
    return r;
}

_AUDIOREGION* byLabel(_AUDIOSIGNAL* s, const char* label) {
    const int n = AUDIOSIGNAL_CountRegionsEx(s, nullptr, 0, INT32_MAX, false);
    std::vector<_AUDIOREGION*> all(static_cast<size_t>(std::max(n, 0)));
    AUDIOSIGNAL_GetRegionsEx(s, all.data(), n, nullptr, 0, INT32_MAX, false);
    for (_AUDIOREGION* r : all)
        if (std::strcmp(AUDIOREGION_GetLabel(r), label) == 0) return r;
    return nullptr;
}

} // namespace

TEST_F(RegionRead, RefusedStartCancelsBeforeOpening) {
    gScript.regions = 3;
    NoticeRecorder notices(AUDIOSIGNAL_READREGION_START);
    SignalPtr s = makeSignal(10);
    EXPECT_EQ(AUDIOSIGNAL_ReadRegionsEx(s.get(), "any", "SCRIPT", 0), 0);
    EXPECT_EQ(gScript.opens, 0);
    EXPECT_EQ(AUDIOSIGNAL_CountTotalRegions(s.get()), 0);
    EXPECT_EQ(notices.count(AUDIOSIGNAL_READREGION_END), 0);
}

TEST_F(RegionRead, RefusedProgressInterrupts) {
    gScript.regions = 5;
    NoticeRecorder notices(AUDIOSIGNAL_READREGION_PROGRESS, 2);
    SignalPtr s = makeSignal(10);
    EXPECT_EQ(AUDIOSIGNAL_ReadRegionsEx(s.get(), "any", "SCRIPT", 0), 0);
    EXPECT_EQ(notices.count(AUDIOSIGNAL_READREGION_INTERRUPT), 1);
    EXPECT_EQ(notices.count(AUDIOSIGNAL_READREGION_FAIL), 1);
    EXPECT_EQ(notices.count(AUDIOSIGNAL_READREGION_END), 0);
    EXPECT_EQ(AUDIOSIGNAL_CountTotalRegions(s.get()), 2); // what was read before stays
}

TEST_F(RegionRead, TrackTableLimitsAndModifiedSignals) {
    struct Case {
        const char* name;
        int tracks;
        bool modified;
        int32_t flags;
        int answer, regions, reads;
    };
    const Case cases[] = {
        {"24 tracks", 24, false, 0, 1, 2, 3},
        {"25 tracks", 25, false, 0, 0, 0, 0},
        {"modified", 1, true, 0, 0, 0, 0},
        {"modified, keep changes", 1, true, AUDIOREGION_READ_KEEPCHANGES, 1, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gScript = Script{};
        gScript.tracks = c.tracks;
        gScript.regions = 2;
        NoticeRecorder notices;
        SignalPtr s = makeSignal(10);
        if (c.modified) AUDIOSIGNAL_NotifyChange(s.get(), false);
        EXPECT_EQ(AUDIOSIGNAL_ReadRegionsEx(s.get(), "any", "SCRIPT", c.flags), c.answer);
        EXPECT_EQ(AUDIOSIGNAL_CountTotalRegions(s.get()), c.regions);
        EXPECT_EQ(gScript.reads, c.reads);
        EXPECT_EQ(notices.count(c.answer ? AUDIOSIGNAL_READREGION_END : AUDIOSIGNAL_READREGION_FAIL), 1);
        EXPECT_EQ(AUDIOSIGNAL_HasChangesEx(s.get(), 7) != 0, c.modified);
    }
}

TEST_F(RegionRead, ListsFromStreamsAndChapters) {
    const std::string text = R"({"annotations": {"regions": [{"label": "one", "begin": 1, "length": 2},
        {"label": "two", "begin": 3, "length": 0}]}})";
    _HFile* stream = ZKIO_CreateMemoryStream("regions", text.data(), static_cast<int64_t>(text.size()));
    _ZKLIST* list = AUDIO_ReadRegionsFromHFileEx(nullptr, stream, "JSON", 0);
    ZKIO_CloseFile(stream);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ZKLIST_Count(list), 2);
    EXPECT_EQ(AUDIO_DeleteRegionsList(list), 1);

    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetChapter(m, 1, "Intro", 0.0);
    AUDIOMETADATA_SetChapter(m, 2, "Verse", 12.5);
    AUDIOMETADATA_SetChapter(m, 3, "Outro", 40.0);
    list = AUDIO_GetRegionsFromMetadataChaptersEx(nullptr, m, 0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(ZKLIST_Count(list), 3);
    auto* last = static_cast<_AUDIOREGION*>(ZKLIST_GetAt(list, 2));
    EXPECT_STREQ(AUDIOREGION_GetLabel(last), "Outro");
    EXPECT_DOUBLE_EQ(AUDIOREGION_Begin(last), 40.0);
    EXPECT_EQ(AUDIOREGION_Length(last), 0.0);
    EXPECT_EQ(AUDIO_DeleteRegionsList(list), 1);
    AUDIOMETADATA_Destroy(m);
}

TEST_F(RegionRead, EmbeddedAnnotationsCarryLinkedTracksThroughAFlatContainer) {
    SignalPtr s = makeSignal(20);
    const char* ids[] = {"ea_sentences", "ea_words", "ea_phones"};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(AUDIOSIGNAL_AddRegionTrackEx(s.get(), ids[i], ids[i], 0, 0), i + 1);
    for (int i = 2; i <= 3; ++i)
        ASSERT_EQ(AUDIOSIGNAL_LinkRegionTrack(s.get(), AUDIOSIGNAL_GetRegionTrack(s.get(), i),
                                              AUDIOSIGNAL_GetRegionTrack(s.get(), i - 1)),
                  1);
    insertOn(s.get(), 2, 12, 1, "sentence");
    insertOn(s.get(), 2, 6, 2, "hello");
    insertOn(s.get(), 6, 12, 2, "world");
    insertOn(s.get(), 2, 4, 3, "h");
    insertOn(s.get(), 4, 6, 3, "lo");
    insertOn(s.get(), 14, 16, 0, "plain");
    const std::string uuid = AUDIOREGION_GetUUID(byLabel(s.get(), "hello"));

    ASSERT_EQ(AUDIOSIGNAL_WriteRegions(s.get(), 0, "flat-take", "FLATTEST", 0), 1);
    ASSERT_EQ(gFlatFiles["flat-take"].size(), 2u); // the plain region and one carrier

    SignalPtr t = makeSignal(20);
    ASSERT_EQ(AUDIOSIGNAL_ReadRegionsEx(t.get(), "flat-take", "FLATTEST", 0), 1);
    int index[3];
    for (int i = 0; i < 3; ++i) {
        index[i] = AUDIOSIGNAL_FindRegionTrackIndex(t.get(), ids[i]);
        ASSERT_GE(index[i], 1) << ids[i];
    }
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(AUDIOSIGNAL_GetLinkedToIndex(t.get(), AUDIOSIGNAL_GetRegionTrack(t.get(), index[i])),
                  index[i - 1]);
    EXPECT_EQ(byLabel(t.get(), "[zavoaudio] embedded annotations"), nullptr);
    struct Want {
        const char* label;
        const char* parent;
        int track;
        double begin, end;
    };
    const Want wants[] = {{"sentence", nullptr, index[0], 2, 12}, {"hello", "sentence", index[1], 2, 6},
                          {"world", "sentence", index[1], 6, 12}, {"h", "hello", index[2], 2, 4},
                          {"lo", "hello", index[2], 4, 6},        {"plain", nullptr, 0, 14, 16}};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.label);
        _AUDIOREGION* r = byLabel(t.get(), w.label);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(AUDIOREGION_GetTrackIndex(r), w.track);
        EXPECT_SPAN(r, w.begin, w.end);
        if (w.parent) {
            ASSERT_NE(r->parent, nullptr);
            EXPECT_STREQ(AUDIOREGION_GetLabel(r->parent), w.parent);
        } else {
            EXPECT_EQ(r->parent, nullptr);
        }
    }
    EXPECT_EQ(std::string(AUDIOREGION_GetUUID(byLabel(t.get(), "hello"))), uuid);
}

TEST_F(RegionRead, EmbeddedBlocksThatDoNotFit) {
    const std::string head = "notice\n--- ZAVOAUDIO EMBEDDED ANNOTATIONS V1 ---\n";
    const std::string tracks = R"("tracks": [{"uniqid": "eb_words", "label": "Words"}])";
    const auto block = [&](const std::string& version, const std::string& entries) {
        return head + R"({"zavoaudio": {"type": "annotation_group", "version": )" + version + ", " + tracks +
               (entries.empty() ? "" : ", \"entries\": [" + entries + "]") + "}}";
    };
    const std::string root = R"({"track_uniqid": "eb_words", "role": "root", "label": "R"})";
    const auto childEntry = [](const char* rb, const char* re) {
        return std::string(R"({"track_uniqid": "eb_words", "role": "child", "label": "C", "rel_begin": )") +
               rb + ", \"rel_end\": " + re + "}";
    };
    struct Case {
        const char* name;
        std::string comment;
        int answer;
        bool warned;
        int regions;
        double childBegin, childEnd; // when a child region is expected
    };
    const Case cases[] = {
        {"no marker", "just a comment", 0, false, 0, 0, 0},
        {"not an object", head + "[1, 2]", 0, true, 0, 0, 0},
        {"version 2", block("2", root), 0, true, 0, 0, 0},
        {"version 1.5", block("1.5", root), 1, false, 1, 0, 0},
        {"empty child", block("1", root + "," + childEntry("0.5", "0.5")), 1, false, 1, 0, 0},
        {"child", block("1", root + "," + childEntry("0.25", "0.75")), 1, false, 2, 6.5, 11.5},
        {"two roots", block("1", root + "," + root), 1, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignalPtr s = makeSignal(20);
        LogCapture log;
        RegionPtr carrier(AUDIOREGION_CreateEx2("carrier", c.comment.c_str(), nullptr, 0, 10.0));
        AUDIOREGION_SetBegin(carrier.get(), 4.0);
        _ZKDICT* dict = nullptr;
        EXPECT_EQ(AUDIOSIGNAL_ExtractEmbeddedRegions(s.get(), carrier.get(), &dict, 0), c.answer);
        ZKDICT_Destroy(dict);
        bool warned = false;
        for (const std::string& line : log.lines())
            warned = warned || line.find("Invalid embedded annotations detected") != std::string::npos;
        EXPECT_EQ(warned, c.warned);
        EXPECT_EQ(AUDIOSIGNAL_CountTotalRegions(s.get()), c.regions);
        if (c.answer) {
            EXPECT_GE(AUDIOSIGNAL_FindRegionTrackIndex(s.get(), "eb_words"), 1);
        }
        if (c.childEnd > 0) {
            _AUDIOREGION* child = byLabel(s.get(), "C");
            ASSERT_NE(child, nullptr);
            EXPECT_SPAN(child, c.childBegin, c.childEnd);
        }
    }
}

TEST_F(RegionRead, ChunksOfTheAudioFileByContainer) {
    struct Case {
        const char* name;
        int container;
        const char* format;
        int answer, regions;
    };
    const Case cases[] = {
        {"by container", 77, nullptr, 1, 2},
        {"named filter", 0, "CHUNKS77[x=1]", 1, 2},
        {"unknown name falls back to the container", 77, "NOSUCH", 1, 2},
        {"no filter for the container", 78, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gScript = Script{};
        gScript.regions = 2;
        NoticeRecorder notices;
        SignalPtr s = makeSignal(10);
        s->format.containerTag = static_cast<uint16_t>(c.container);
        _HFile* stream = ZKIO_CreateMemoryStream("audio", "data", 4);
        EXPECT_EQ(AUDIOSIGNAL_ReadRegionsFromHFileEx(s.get(), stream, c.format, 0), c.answer);
        ZKIO_CloseFile(stream);
        EXPECT_EQ(AUDIOSIGNAL_CountTotalRegions(s.get()), c.regions);
        EXPECT_EQ(notices.count(AUDIOSIGNAL_READREGION_END), 1);
        EXPECT_EQ(AUDIOSIGNAL_HasChangesEx(s.get(), 7), 0);
    }
}
