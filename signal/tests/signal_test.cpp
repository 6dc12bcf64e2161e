// The signal object: life cycle, stamps, notices of long operations, format and channels, ranges,
// content hash and metadata hooks, conversions and selections.
#include "support/log_capture.h"
#include "support/signal_fixture.h"

#include "zavokit/zk_sha1.h"
#include "zavosignal/audio_convert.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_names.h"
#include "zavosignal/audio_selection.h"

#include <cmath>
#include <cstring>
#include <string>

using namespace sigtest;

namespace {

_audio_format fmt(int rate, int channels, uint64_t mask = 0) {
    _audio_format f;
    AUDIO_DefaultFormat(&f);
    f.sampleRate = rate;
    f.numChannels = int16_t(channels);
    f.channelMask = mask;
    return f;
}

std::string hashHex(const uint8_t* digest) {
    char text[41];
    ZKSHA1_ToHex(digest, text, sizeof text);
    return text;
}

} // namespace

TEST(SignalLife, NewSignalIsCleanAndEmpty) {
    SignalPtr s(AUDIOSIGNAL_NewEx(fmt(44100, 2)));
    ASSERT_TRUE(s);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(s.get()), 0);
    EXPECT_EQ(AUDIOSIGNAL_GetChannelBlocksList(s.get(), 0), nullptr);
    EXPECT_EQ(AUDIOSIGNAL_HasChangesEx(s.get(), AUDIOSIGNAL_CHANGES_SAMPLES), 0);
    EXPECT_EQ(AUDIOSIGNAL_Bpm(s.get()), -1.0);
    EXPECT_EQ(AUDIOSIGNAL_GetCurrentTimeline(s.get()), 0u);
    EXPECT_EQ(AUDIOSIGNAL_SizeInDisk(s.get()), -1);
    ASSERT_EQ(AUDIOSIGNAL_NumRegionTracks(s.get()), 1);
    EXPECT_STREQ(AUDIOREGIONTRACK_GetUniqId(AUDIOSIGNAL_GetRegionTrack(s.get(), 0)), "default");
    EXPECT_GT(AUDIOSIGNAL_GetTimeStamp(s.get(), AUDIOSIGNAL_CHANGE_TIME), 0);

    SignalPtr text(AUDIOSIGNAL_New("sr=%d,nc=%d,nbits=%d", 48000, 6, 24));
    ASSERT_TRUE(text);
    EXPECT_EQ(AUDIOSIGNAL_SampleRate(text.get()), 48000);
    EXPECT_EQ(AUDIOSIGNAL_NumChannels(text.get()), 6);
    EXPECT_EQ(AUDIOSIGNAL_BitsPerSample(text.get()), 24);
    SignalPtr plain(AUDIOSIGNAL_New(nullptr));
    ASSERT_TRUE(plain);
    EXPECT_EQ(AUDIOSIGNAL_SampleRate(plain.get()), 8000);
    EXPECT_EQ(AUDIOSIGNAL_NumChannels(plain.get()), 1);
}

TEST(SignalLife, StampsStrictlyIncreaseWhenTheClockStands) {
    SignalPtr s(AUDIOSIGNAL_NewEx(fmt(8000, 1)));
    // A change time an hour ahead makes the clock look stopped.
    _ZKtime ahead{};
    ZKUTILS_TimestampToZKtime(AUDIOSIGNAL_GetTimeStamp(s.get(), 0) + 3600000, &ahead);
    ASSERT_EQ(AUDIOSIGNAL_SetTime(s.get(), 0, &ahead), 1);
    const int64_t base = AUDIOSIGNAL_GetTimeStamp(s.get(), 0);
    AUDIOSIGNAL_NotifyChange(s.get(), false);
    const int64_t first = AUDIOSIGNAL_GetTimeStamp(s.get(), 0);
    AUDIOSIGNAL_NotifyChange(s.get(), true);
    EXPECT_EQ(first, base + 1);
    EXPECT_EQ(AUDIOSIGNAL_GetTimeStamp(s.get(), 0), first + 1);
    EXPECT_EQ(AUDIOSIGNAL_HasChangesEx(s.get(), AUDIOSIGNAL_CHANGES_SAMPLES), 1);
    AUDIOSIGNAL_ResetChanges(s.get());
    EXPECT_EQ(AUDIOSIGNAL_HasChangesEx(s.get(), AUDIOSIGNAL_CHANGES_SAMPLES), 0);
}

TEST(SignalLife, ReferencesKeepTheSignalAlive) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_NewEx(fmt(8000, 1));
    EXPECT_EQ(AUDIOSIGNAL_GetReference(s), s);
    EXPECT_EQ(AUDIOSIGNAL_GetReference(s), s);
    EXPECT_EQ(AUDIOSIGNAL_Destroy(s), 1);
    EXPECT_EQ(AUDIOSIGNAL_Destroy(s), 1);
    EXPECT_EQ(AUDIOSIGNAL_NumChannels(s), 1); // still usable
    EXPECT_EQ(AUDIOSIGNAL_DestroyEx(&s), 1);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(AUDIOSIGNAL_DestroyEx(nullptr), 0);
    EXPECT_EQ(AUDIOSIGNAL_GetReference(nullptr), nullptr);
}

TEST(SignalLife, DestroyWithNoReferenceLeftIsRefused) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_NewEx(fmt(8000, 1));
    ASSERT_NE(s, nullptr);
    // As a destroy racing the last one sees it: the count spent, the signal not yet freed.
    for (int32_t spent : {0, -1}) {
        s->refCount = spent;
        LogCapture log;
        EXPECT_EQ(AUDIOSIGNAL_Destroy(s), 0);
        EXPECT_EQ(s->refCount, spent); // nothing freed, nothing counted
        EXPECT_TRUE(log.contains("AUDIOSIGNAL_Destroy: the signal has no reference left (count " +
                                 std::to_string(spent) + ")"));
        EXPECT_EQ(AUDIOSIGNAL_NumChannels(s), 1);
    }
    s->refCount = 1;
    EXPECT_EQ(AUDIOSIGNAL_Destroy(s), 1);
}

TEST(SignalLife, ReadOnlyMarkNeverClears) {
    SignalPtr s(AUDIOSIGNAL_NewEx(fmt(8000, 1)));
    EXPECT_EQ(AUDIOSIGNAL_SetReadOnly(s.get(), false), 1);
    EXPECT_EQ(AUDIOSIGNAL_SetReadOnly(s.get(), true), 1);
    EXPECT_EQ(AUDIOSIGNAL_SetReadOnly(s.get(), true), 1);
    EXPECT_EQ(AUDIOSIGNAL_SetReadOnly(s.get(), false), 0);
    EXPECT_TRUE(AUDIOSIGNAL_IsReadOnly(s.get()));
}

TEST(SignalLife, TimeIndexesAreChecked) {
    SignalPtr s(AUDIOSIGNAL_NewEx(fmt(8000, 1)));
    _ZKtime t{};
    for (int bad : {-1, 3, 100}) {
        EXPECT_EQ(AUDIOSIGNAL_GetTimeStamp(s.get(), bad), 0) << bad;
        EXPECT_EQ(AUDIOSIGNAL_GetTime(&t, s.get(), bad), 0) << bad;
        EXPECT_EQ(ZKUTILS_ZKtimeToTimestamp(&t), 0);
        ZKUTILS_GetZKtime(&t);
        EXPECT_EQ(AUDIOSIGNAL_SetTime(s.get(), bad, &t), 0) << bad;
    }
    const _ZKtime null{};
    EXPECT_EQ(AUDIOSIGNAL_SetTime(s.get(), 2, &null), 0);
    EXPECT_EQ(AUDIOSIGNAL_SetTime(s.get(), 2, nullptr), 0);
    ZKUTILS_GetZKtime(&t);
    EXPECT_EQ(AUDIOSIGNAL_SetTime(s.get(), 2, &t), 1);
    EXPECT_EQ(AUDIOSIGNAL_GetTimeStamp(s.get(), 2), ZKUTILS_ZKtimeToTimestamp(&t));
}

TEST(SignalLife, SnapshotRestoresOnlyTheSameChannelCount) {
    SignalPtr stereo = makeSignal(8000, {ramp(100), ramp(100)});
    SignalPtr mono = makeSignal(8000, {ramp(10)});
    _AUDIOSIGNALSTATE state;
    ASSERT_EQ(AUDIOSIGNAL_SaveState(stereo.get(), &state), 1);
    EXPECT_EQ(state.numChannels, 2);
    EXPECT_EQ(state.numFrames, 100);
    EXPECT_EQ(state.blockLists[2], nullptr);
    EXPECT_EQ(AUDIOSIGNAL_RestoreState(mono.get(), &state), 0);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(mono.get()), 10);

    // An edit replaces the lists; restoring the snapshot brings the old ones back.
    _AUDIOBLOCKSLIST* edited = makeList(ramp(5));
    stereo->channelBlocks[0] = edited;
    zavo::signal::updateNumFrames(stereo.get());
    ASSERT_EQ(AUDIOSIGNAL_RestoreState(stereo.get(), &state), 1);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(stereo.get()), 100);
    EXPECT_EQ(AUDIOSIGNAL_GetChannelBlocksList(stereo.get(), 0), state.blockLists[0]);
    AUDIOBLOCKSLIST_Destroy(edited);
    AUDIOSIGNAL_ClearState(&state);
    EXPECT_EQ(state.numChannels, 0);
}

TEST(SignalLife, TimelinesAndTimeReference) {
    SignalPtr s = makeSignal(48000, {ramp(10)});
    EXPECT_EQ(AUDIOSIGNAL_SetCurrentTimeline(s.get(), 4), 0);
    EXPECT_EQ(AUDIOSIGNAL_SetCurrentTimeline(s.get(), 2), 1);
    EXPECT_EQ(AUDIOSIGNAL_GetCurrentTimeline(s.get()), 0u); // no timecode metadata

    uint8_t hash[20];
    AUDIOSIGNAL_GetSignalHash(hash, s.get());
    ASSERT_TRUE(AUDIOSIGNAL_HasValidHash(s.get()));
    EXPECT_EQ(AUDIOSIGNAL_SetTimelineOffset(s.get(), 2, 1.5), 1);
    EXPECT_EQ(AUDIOSIGNAL_GetTimeReference(s.get()), 72000);
    EXPECT_DOUBLE_EQ(AUDIOSIGNAL_GetTimelineOffset(s.get(), 2), 1.5);
    EXPECT_TRUE(AUDIOSIGNAL_HasValidHash(s.get())); // a metadata-only change
    EXPECT_EQ(AUDIOSIGNAL_SetTimelineOffset(s.get(), 4, 1.0), 0);

    ASSERT_EQ(AUDIOSIGNAL_CreateMetadata(s.get()), 1);
    AUDIOMETADATA_SetIntegerMetaData(AUDIOSIGNAL_Metadata(s.get()), "libmirva.metafield.bext.enabled", 1);
    AUDIOMETADATA_SetIntegerMetaData(AUDIOSIGNAL_Metadata(s.get()), "libmirva.metafield.bext.time_reference",
                                     0);
    EXPECT_EQ(AUDIOSIGNAL_GetCurrentTimeline(s.get()), 2u);
    EXPECT_EQ(AUDIOSIGNAL_RemoveMetadata(s.get()), 1);
    EXPECT_TRUE(AUDIOSIGNAL_HasValidHash(s.get()));

    EXPECT_EQ(AUDIOSIGNAL_SetSampleRate(s.get(), 44100), 1);
    EXPECT_FALSE(AUDIOSIGNAL_HasValidHash(s.get()));
    EXPECT_EQ(AUDIOSIGNAL_SampleRate(s.get()), 44100);
}

// A long operation over `total` units following the notice protocol: it changes the signal only
// when it ran to the end.
static bool runOperation(_AUDIOSIGNAL* s, int64_t total) {
    zavo::signal::NoticeRun run(s, total);
    if (!run.begin(AUDIOSIGNAL_FX_TRANSFORM)) {
        run.interrupt();
        return false;
    }
    for (int64_t done = 1; done <= total; ++done)
        if (!run.progress(done)) return false;
    AUDIOSIGNAL_NotifyChange(s, false);
    run.end();
    return true;
}

TEST(SignalNotices, RefusalCancelsBeforeTheSignalChanges) {
    enum { Q = AUDIOSIGNAL_FX_TRANSFORM, S = 52, P = 48, E = 49, I = 51 };
    struct Case {
        int refuseKind, occurrence;
        bool done;
        std::vector<int> prefix; // first kinds
        int last;
    } cases[] = {
        {-1, 0, true, {Q, S, P}, E},
        {Q, 1, false, {Q, I}, I},
        {S, 1, false, {Q, S, I}, I},
        {P, 2, false, {Q, S, P, P, I}, I},
    };
    for (const Case& c : cases) {
        SignalPtr s(AUDIOSIGNAL_NewEx(fmt(8000, 1)));
        int parent = 0;
        AUDIOSIGNAL_SetParentObject(s.get(), &parent, nullptr);
        const int64_t stamp = AUDIOSIGNAL_GetTimeStamp(s.get(), 0);
        NoticeLog log;
        log.refuse(c.refuseKind, c.occurrence);
        EXPECT_EQ(runOperation(s.get(), 5000), c.done) << c.refuseKind;
        const std::vector<int> kinds = log.kinds();
        ASSERT_GE(kinds.size(), c.prefix.size());
        EXPECT_EQ(std::vector<int>(kinds.begin(), kinds.begin() + long(c.prefix.size())), c.prefix);
        EXPECT_EQ(kinds.back(), c.last);
        EXPECT_EQ(log.firstPayloads()[1], c.prefix[1] == S ? static_cast<void*>(&parent) : nullptr);
        EXPECT_EQ(AUDIOSIGNAL_GetTimeStamp(s.get(), 0) != stamp, c.done);
        if (c.done) {
            // 5000 units: a report after every 5 units at most once per thousandth.
            const long progress = std::count(kinds.begin(), kinds.end(), int(P));
            EXPECT_GT(progress, 800);
            EXPECT_LE(progress, 1000);
        }
    }
}

TEST(SignalFormat, LimitsAreRefusedWithTheirNotice) {
    struct Case {
        int rate, channels;
        int answer;
        std::vector<int> kinds;
        std::pair<int32_t, int32_t> payload;
    } cases[] = {
        {0, 40, 0, {AUDIOSIGNAL_MIN_SAMPLE_RATE_EXCEEDED}, {10, 0}},
        {48000, 33, 0, {AUDIOSIGNAL_MAX_NUM_CHANNELS_EXCEEDED}, {32, 33}},
        {600000, 2, 0, {AUDIOSIGNAL_MAX_SAMPLE_RATE_EXCEEDED}, {512000, 600000}},
        {48000, 0, 0, {}, {}},
        {10, 32, 1, {}, {}},
        {512000, 1, 1, {}, {}},
    };
    for (const Case& c : cases) {
        NoticeLog log;
        const _audio_format f = fmt(c.rate, c.channels);
        EXPECT_EQ(AUDIOSIGNAL_SupportFormat(&f), c.answer) << c.rate << "/" << c.channels;
        EXPECT_EQ(log.kinds(), c.kinds);
        if (!c.kinds.empty()) {
            EXPECT_EQ(log.intPayloads().at(0), c.payload);
        }
        SignalPtr s(AUDIOSIGNAL_NewEx(f));
        EXPECT_EQ(s != nullptr, c.answer == 1);
    }
    EXPECT_EQ(AUDIOSIGNAL_New("sr=%d,nc=%d", 44100, 33), nullptr);
}

TEST(SignalFormat, ChannelMasksAndIdentities) {
    const uint64_t b = 1;
    struct Case {
        int channels;
        uint64_t mask, installed;
        std::vector<uint64_t> ids;
    } cases[] = {
        {6, 0x3F, 0x3F, {b << 0, b << 1, b << 2, b << 3, b << 4, b << 5}},
        {6, 0x7, 0x3F, {b << 0, b << 1, b << 2, b << 3, b << 4, b << 5}},
        {6, 0x3Full << 32, 0x3Full << 32, {b << 32, b << 33, b << 34, b << 35, b << 36, b << 37}},
        {4, (3ull << 32) | (3ull << 38), (3ull << 32) | (3ull << 38), {b << 32, b << 33, b << 38, b << 39}},
        {10, 0x3FFull << 32, 0x3FFull << 32, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512}},
    };
    for (const Case& c : cases) {
        SignalPtr s(AUDIOSIGNAL_NewEx(fmt(48000, c.channels)));
        const _audio_format f = fmt(48000, c.channels, c.mask);
        EXPECT_EQ(AUDIOSIGNAL_SetFormat(s.get(), &f), 1);
        EXPECT_EQ(AUDIOSIGNAL_GetFormatRef(s.get())->channelMask, c.installed);
        for (int i = 0; i < c.channels; ++i)
            EXPECT_EQ(AUDIOSIGNAL_GetChannelId(s.get(), i), c.ids[size_t(i)]) << i;
        EXPECT_EQ(AUDIOSIGNAL_GetChannelId(s.get(), c.channels), 0u);
    }

    SignalPtr s31(AUDIOSIGNAL_NewEx(fmt(48000, 31)));
    EXPECT_EQ(AUDIOSIGNAL_GetFormatRef(s31.get())->channelMask, 0xBFFFFFFFull);
    EXPECT_EQ(AUDIOSIGNAL_GetChannelId(s31.get(), 30), 0x80000000ull);
    EXPECT_STREQ(AUDIOSIGNAL_GetChannelName(s31.get(), 30), "Channel #30");
    EXPECT_EQ(AUDIOSIGNAL_GetChannelName(s31.get(), 31), nullptr);
    EXPECT_EQ(AUDIOSIGNAL_GetChannelName(s31.get(), -1), nullptr);
}

// A WAVE mask stores channels in ascending bit order (bit n of the file is bit 32 + n here): with
// both the back pair and the pair beside the centre, each channel keeps its WAVE label, and the
// labels give the mask back in the file's order.
TEST(SignalFormat, WaveMaskWithBothPairsKeepsItsChannelLabels) {
    const uint64_t waveMask = 0xFF; // FL FR FC LFE BL BR FLC FRC
    const uint64_t mask = waveMask << 32;
    SignalPtr s(AUDIOSIGNAL_NewEx(fmt(48000, 8, mask)));
    uint64_t back = 0;
    for (int i = 0; i < 8; ++i) {
        const uint64_t id = AUDIOSIGNAL_GetChannelId(s.get(), i);
        EXPECT_EQ(id, 1ull << (32 + i)) << i;
        EXPECT_EQ(back & id, 0u);
        back |= id;
    }
    EXPECT_EQ(back >> 32, waveMask);
    EXPECT_STREQ(AUDIOSIGNAL_GetChannelName(s.get(), 4), "Back Left");
    EXPECT_STREQ(AUDIOSIGNAL_GetChannelName(s.get(), 5), "Back Right");
}

TEST(SignalFormat, EnablingAndDisablingChannels) {
    SignalPtr s(AUDIOSIGNAL_NewEx(fmt(48000, 4)));
    EXPECT_EQ(AUDIOSIGNAL_DisableChannel(s.get(), 1), 1);
    EXPECT_EQ(AUDIOSIGNAL_DisableChannel(s.get(), 1), 0);
    EXPECT_EQ(AUDIOSIGNAL_NumActiveChannels(s.get()), 3);
    EXPECT_EQ(AUDIOSIGNAL_GetActiveChannelMask(s.get()), 0xDu);
    EXPECT_FALSE(AUDIOSIGNAL_ChannelActive(s.get(), 1));
    _audio_format f;
    AUDIOSIGNAL_GetActiveFormat(&f, s.get());
    EXPECT_EQ(f.numChannels, 3);
    EXPECT_EQ(f.channelMask, 0u);
    AUDIOSIGNAL_GetMaskedFormat(&f, s.get(), 0xFF);
    EXPECT_EQ(f.numChannels, 4);
    for (int bad : {-1, 4, 40}) {
        EXPECT_EQ(AUDIOSIGNAL_DisableChannel(s.get(), bad), 0);
        EXPECT_EQ(AUDIOSIGNAL_EnableChannel(s.get(), bad), 0);
        EXPECT_FALSE(AUDIOSIGNAL_ChannelActive(s.get(), bad));
    }
    EXPECT_EQ(AUDIOSIGNAL_EnableChannel(s.get(), 1), 1);
    EXPECT_EQ(AUDIOSIGNAL_EnableChannel(s.get(), 1), 0);
    AUDIOSIGNAL_GetActiveFormat(&f, s.get());
    EXPECT_EQ(f.numChannels, 4);
    EXPECT_NE(f.channelMask, 0u);

    SignalPtr s32(AUDIOSIGNAL_NewEx(fmt(48000, 32)));
    AUDIOSIGNAL_DisableChannel(s32.get(), 5);
    AUDIOSIGNAL_GetActiveFormat(&f, s32.get());
    EXPECT_EQ(f.numChannels, 31);
}

TEST(SignalFormat, RangesAreOrderedAndClamped) {
    SignalPtr s = makeSignal(8000, {ramp(100)});
    struct Case {
        int64_t begin, end;
        int answer;
        int64_t outBegin, outEnd;
    } cases[] = {{80, 20, 1, 20, 80},
                 {-5, 150, 1, 0, 99},
                 {50, 50, 0, 50, 50},
                 {-10, -5, 0, -10, -5},
                 {120, 200, 0, 120, 200}};
    for (const Case& c : cases) {
        int64_t b = c.begin, e = c.end;
        EXPECT_EQ(AUDIOSIGNAL_CheckAdjustRange(s.get(), &b, &e), c.answer) << c.begin << "," << c.end;
        EXPECT_EQ(b, c.outBegin);
        EXPECT_EQ(e, c.outEnd);
    }
    SignalPtr empty(AUDIOSIGNAL_NewEx(fmt(8000, 1)));
    int64_t b = 0, e = 10;
    EXPECT_EQ(AUDIOSIGNAL_CheckAdjustRange(empty.get(), &b, &e), 0);
    EXPECT_DOUBLE_EQ(AUDIOSIGNAL_Length(s.get()), 100.0 / 8000.0);
    EXPECT_EQ(AUDIOSIGNAL_Sample(s.get(), 0.5), 4000);
    EXPECT_EQ(AUDIOSIGNAL_Time(nullptr, 5), -1.0);
}

TEST(SignalHash, ContentHash) {
    SignalPtr empty(AUDIOSIGNAL_NewEx(fmt(44100, 1)));
    uint8_t hash[20], expected[20];
    const uint8_t head[6] = {0x44, 0xAC, 0x00, 0x00, 0x01, 0x00};
    ZKSHA1_GetHash(head, 6, expected);
    ASSERT_EQ(AUDIOSIGNAL_GetSignalHash(hash, empty.get()), 1);
    EXPECT_EQ(hashHex(hash), hashHex(expected));

    // Samples quantise to 8 bits: 0.999 and 0.995 both become 127.
    std::vector<float> a(20000, 0.999f), b(20000, 0.995f);
    a[100] = b[100] = -0.5f;
    SignalPtr sa = makeSignal(8000, {a, a}), sb = makeSignal(8000, {b, b}), sc = makeSignal(16000, {a, a});
    uint8_t ha[20], hb[20], hc[20];
    AUDIOSIGNAL_GetSignalHash(ha, sa.get());
    AUDIOSIGNAL_GetSignalHash(hb, sb.get());
    AUDIOSIGNAL_GetSignalHash(hc, sc.get());
    EXPECT_EQ(hashHex(ha), hashHex(hb));
    EXPECT_NE(hashHex(ha), hashHex(hc));
    EXPECT_TRUE(AUDIOSIGNAL_HasValidHash(sa.get()));

    // Cross-check with a hash of the documented byte stream.
    std::vector<uint8_t> bytes = {0x40, 0x1F, 0, 0, 2, 0};
    for (size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < 2; ++c)
            bytes.push_back(uint8_t(a[i] > 0 ? 127 : -64));
    ZKSHA1_GetHash(bytes.data(), int64_t(bytes.size()), expected);
    EXPECT_EQ(hashHex(ha), hashHex(expected));

    AUDIOSIGNAL_GetSignalHash(hash, nullptr);
    EXPECT_TRUE(ZKSHA1_IsNullHash(hash));
}

TEST(SignalHash, MetadataReplaceAndRemove) {
    SignalPtr s(AUDIOSIGNAL_NewEx(fmt(8000, 1)));
    int parent = 0;
    AUDIOSIGNAL_SetParentObject(s.get(), &parent, nullptr);
    EXPECT_EQ(AUDIOSIGNAL_ClearMetadata(s.get()), 1);
    _AUDIOMETADATA* given = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetMetaData(given, "libmirva.metafield.title", "Song");
    {
        NoticeLog log;
        EXPECT_EQ(AUDIOSIGNAL_ReplaceMetadata(s.get(), given), 1);
        EXPECT_EQ(log.kinds(), std::vector<int>{AUDIOSIGNAL_METADATA_REPLACED});
        EXPECT_EQ(log.firstPayloads()[0], &parent);
    }
    ASSERT_NE(AUDIOSIGNAL_Metadata(s.get()), nullptr);
    EXPECT_NE(AUDIOSIGNAL_Metadata(s.get()), given);
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(AUDIOSIGNAL_Metadata(s.get()), "libmirva.metafield.title"),
                 "Song");
    AUDIOMETADATA_Destroy(given);
    // Replacing with its own handle keeps the fields.
    EXPECT_EQ(AUDIOSIGNAL_ReplaceMetadata(s.get(), AUDIOSIGNAL_Metadata(s.get())), 1);
    EXPECT_STREQ(AUDIOMETADATA_GetMetaData(AUDIOSIGNAL_Metadata(s.get()), "libmirva.metafield.title"),
                 "Song");
    const int64_t stamp = AUDIOSIGNAL_GetTimeStamp(s.get(), 0);
    EXPECT_EQ(AUDIOSIGNAL_RemoveMetadata(s.get()), 1);
    EXPECT_EQ(AUDIOSIGNAL_Metadata(s.get()), nullptr);
    EXPECT_GT(AUDIOSIGNAL_GetTimeStamp(s.get(), 0), stamp);
}

TEST(SignalConvert, SampleConversions) {
    const float ieee[] = {1.0f, -1.0f, 0.5f, -0.00002f, 2.0f};
    const int16_t ieeeWords[] = {32767, -32768, 16384, 0, 32767};
    int16_t w[5];
    ASSERT_EQ(AUDIO_IEEEFloatToWord16(ieee, w, 5), 1);
    EXPECT_TRUE(std::equal(w, w + 5, ieeeWords));
    const float ranged[] = {40000.0f, -32768.5f, 100.9f, -100.9f};
    const int16_t rangedWords[] = {32767, -32768, 100, -100};
    ASSERT_EQ(AUDIO_FloatToWord16(ranged, w, 4), 1);
    EXPECT_TRUE(std::equal(w, w + 4, rangedWords));
    const int16_t low = -32768;
    float f;
    AUDIO_Word16ToFloat(&low, &f, 1);
    EXPECT_EQ(f, -32768.0f);
    AUDIO_Word16ToFloatIEEE(&low, &f, 1);
    EXPECT_EQ(f, -1.0f);
    EXPECT_EQ(AUDIO_IEEEFloatToWord16(nullptr, w, 1), 0);

    float frames[6] = {1, 1, 1, 1, 1, 1};
    const double target[2] = {1.0, 0.5};
    double current[2] = {0.0, 0.5};
    ASSERT_EQ(AUDIO_ChangeGainsWidthFade(frames, 3, target, current, 2), 1);
    EXPECT_FLOAT_EQ(frames[0], 0.0f);
    EXPECT_FLOAT_EQ(frames[2], 0.01f);
    EXPECT_FLOAT_EQ(frames[4], 0.0199f);
    EXPECT_FLOAT_EQ(frames[5], 0.5f);
    EXPECT_NEAR(current[0], 0.029701, 1e-12);
    const double gains[2] = {2.0, -1.0};
    AUDIO_ChangeGains(frames, 3, gains, 2);
    EXPECT_FLOAT_EQ(frames[2], 0.02f);
    EXPECT_FLOAT_EQ(frames[3], -0.5f);

    const float inter[6] = {0, 10, 1, 11, 2, 12};
    float right[3], back[6] = {};
    AUDIO_DeInterleaveBuffer(inter, right, 3, 1, 2);
    EXPECT_EQ(right[2], 12.0f);
    AUDIO_InterleaveBuffer(right, back, 3, 1, 2);
    EXPECT_EQ(back[5], 12.0f);
    EXPECT_EQ(back[4], 0.0f);
}

TEST(SignalConvert, NotifyStepAndSelections) {
    const std::pair<int64_t, int64_t> steps[] = {
        {999, 0}, {50000000, 50000}, {100000999, 100000}, {100001000, 100000}, {200000000, 100000}};
    for (auto [total, step] : steps)
        EXPECT_EQ(AUDIO_EvalIdealNotifyStep(total), step) << total;

    _audio_selection s;
    const _audio_selection n = AUDIOSELECTION_Null(&s);
    EXPECT_EQ(s.disabledChannelMask, 0xffffffffull);
    EXPECT_EQ(n.begin, 0.0);
    AUDIOSELECTION_Define(&s, 0x2, 1.5, 4.0);
    EXPECT_DOUBLE_EQ(AUDIOSELECTION_Duration(&s), 2.5);
    EXPECT_EQ(s.disabledChannelMask, 0x2u);
    EXPECT_EQ(AUDIOSELECTION_Duration(nullptr), -1.0);
}
