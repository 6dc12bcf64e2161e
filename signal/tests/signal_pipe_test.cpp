// Pipes: reserving, appending, overwriting, closing, bit streams, refusals, a reader thread during
// appends, and a duplicate that waits for the pipe.
#include "support/log_capture.h"
#include "support/signal_fixture.h"
#include "support/test_codecs.h"

#include "zavosignal/audio_g711.h"
#include "zavosignal/audio_pipe.h"
#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionquery.h"
#include "zavosignal/audio_signaledit.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <thread>
#include <vector>

// Block creation that a test can make fail; otherwise the library's own.
namespace {
std::atomic<bool> gFailNewBlock{false};
}
extern "C" _AUDIOBLOCK* AUDIOBLOCKS_NewBlock(void) {
    using Fn = _AUDIOBLOCK* (*)();
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "AUDIOBLOCKS_NewBlock"));
    if (gFailNewBlock.load()) return nullptr;
    return real ? real() : nullptr;
}

namespace {

using sigtest::makeSignal;
using sigtest::ramp;
using sigtest::SignalPtr;

struct PipeCloser {
    void operator()(_AUDIOPIPE* p) const { AUDIOSIGNAL_ClosePipe(p); }
};
using PipePtr = std::unique_ptr<_AUDIOPIPE, PipeCloser>;

std::vector<float> interleave(const std::vector<float>& a, const std::vector<float>& b) {
    std::vector<float> v;
    for (size_t i = 0; i < a.size(); ++i)
        v.push_back(a[i]), v.push_back(b[i]);
    return v;
}

std::vector<float> channel(_AUDIOSIGNAL* s, int c) {
    std::vector<float> v(size_t(AUDIOSIGNAL_NumFrames(s)));
    AUDIOBLOCKSLIST_GetSamplesEx(s->channelBlocks[c], v.data(), 0, int64_t(v.size()), 0);
    return v;
}

// Entries and the list summary agree: positions run on without gaps, lengths add up.
void expectConsistent(_AUDIOSIGNAL* s) {
    for (int c = 0; c < s->format.numChannels; ++c) {
        _AUDIOBLOCKSLIST* l = s->channelBlocks[c];
        int64_t at = 0;
        for (int64_t i = 0; i < l->count; ++i) {
            EXPECT_EQ(l->entries[i].position, at) << "channel " << c << " entry " << i;
            at += l->entries[i].length;
        }
        EXPECT_EQ(at, l->numSamples);
    }
}

} // namespace

TEST(SignalPipe, OneSignalOnePipe) {
    SignalPtr s = makeSignal(8000, {ramp(100)});
    PipePtr p(AUDIOSIGNAL_CreatePipeEx(s.get(), 100, nullptr));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(AUDIOSIGNAL_Pipe(s.get()), p.get());
    EXPECT_EQ(AUDIOSIGNAL_PipeActive(s.get()), 1);
    {
        LogCapture log;
        EXPECT_EQ(AUDIOSIGNAL_CreatePipeEx(s.get(), 0, nullptr), nullptr);
        EXPECT_TRUE(log.contains("AUDIOSIGNAL_CreatePipe: AudioSignal already have one pipe!"));
    }
    const std::vector<float> more = ramp(10, 100.0f);
    EXPECT_EQ(AUDIOSIGNAL_AppendToPipe(p.get(), more.data(), 10), 10);
    EXPECT_EQ(AUDIOSIGNAL_PipeDuration(p.get()), 10);
    EXPECT_EQ(AUDIOSIGNAL_PipeStartPosition(p.get()), 100);
    EXPECT_EQ(AUDIOSIGNAL_PipePosition(p.get()), 110);
    EXPECT_EQ(channel(s.get(), 0), ramp(110));
    EXPECT_EQ(AUDIOSIGNAL_CreatePipeEx(s.get(), 0, nullptr), nullptr);
}

TEST(SignalPipe, RefusedArguments) {
    SignalPtr s = makeSignal(8000, {ramp(100)});
    EXPECT_EQ(AUDIOSIGNAL_CreatePipeEx(nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(AUDIOSIGNAL_CreatePipeEx(s.get(), -1, nullptr), nullptr);
    EXPECT_EQ(AUDIOSIGNAL_CreatePipeEx(s.get(), 101, nullptr), nullptr);
    // A decoder of another rate (this one always decodes 8000 Hz).
    SignalPtr wide = makeSignal(16000, {ramp(10)});
    _audio_format f;
    AUDIO_FormatEx(&f, 8000, 1, 16);
    _AUDIOCODER* decoder = AUDIODECOD_Create(&f, "G721");
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(AUDIOSIGNAL_CreatePipeEx(wide.get(), 0, decoder), nullptr);
    AUDIODECOD_Destroy(decoder);
    EXPECT_EQ(AUDIOSIGNAL_Pipe(wide.get()), nullptr);
    // A pipe of another signal, and a pipe without decoder fed bytes.
    SignalPtr other = makeSignal(8000, {ramp(10)});
    PipePtr p(AUDIOSIGNAL_CreatePipeEx(other.get(), 0, nullptr));
    ASSERT_NE(p, nullptr);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(AUDIOSIGNAL_AppendBitStreamToPipe(p.get(), bytes, 4), 0);
    EXPECT_EQ(AUDIOSIGNAL_AppendToPipe(nullptr, nullptr, 4), 0);
    EXPECT_EQ(AUDIOSIGNAL_PipePosition(nullptr), -1);
    EXPECT_EQ(AUDIOSIGNAL_ClosePipe(nullptr), 0);
    EXPECT_EQ(AUDIOSIGNAL_WaitUntilPipeClose(s.get()), 1);
}

TEST(SignalPipe, APipeMovesToAnotherSignal) {
    SignalPtr a = makeSignal(8000, {ramp(10)});
    SignalPtr b = makeSignal(8000, {ramp(20)});
    PipePtr p(AUDIOSIGNAL_CreatePipeEx(a.get(), 10, nullptr));
    ASSERT_NE(p, nullptr);
    const std::vector<float> more = ramp(5, 10.0f);
    ASSERT_EQ(AUDIOSIGNAL_AppendToPipe(p.get(), more.data(), 5), 5);
    ASSERT_EQ(AUDIOSIGNAL_ReplaceSignalToPipe(p.get(), b.get(), 0), 1);
    EXPECT_EQ(AUDIOSIGNAL_Pipe(a.get()), nullptr);
    EXPECT_EQ(AUDIOSIGNAL_Pipe(b.get()), p.get());
    EXPECT_EQ(AUDIOSIGNAL_PipeStartPosition(p.get()), 0);
    const std::vector<float> front(3, -1.0f);
    ASSERT_EQ(AUDIOSIGNAL_AppendToPipe(p.get(), front.data(), 3), 3);
    p.reset();
    expectConsistent(a.get());
    expectConsistent(b.get());
    EXPECT_EQ(channel(a.get(), 0), ramp(15));
    std::vector<float> expected = front;
    const std::vector<float> rest = ramp(20);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(channel(b.get(), 0), expected);
}

TEST(SignalPipe, ALargeAppendReservesMoreEntries) {
    SignalPtr s = makeSignal(48000, {{}, {}});
    PipePtr p(AUDIOSIGNAL_CreatePipeEx(s.get(), 0, nullptr));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(s->channelBlocks[0]->count, 16);
    const std::vector<float> a = ramp(200000), b = ramp(200000, -5.0f);
    const std::vector<float> frames = interleave(a, b);
    EXPECT_EQ(AUDIOSIGNAL_AppendToPipe(p.get(), frames.data(), 200000), 200000);
    EXPECT_EQ(s->channelBlocks[0]->count, 32);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(s.get()), 200000);
    expectConsistent(s.get());
    EXPECT_EQ(channel(s.get(), 0), a);
    EXPECT_EQ(channel(s.get(), 1), b);
    p.reset();
    expectConsistent(s.get());
    EXPECT_EQ(s->channelBlocks[0]->count, (200000 + 8191) / 8192);
    EXPECT_EQ(channel(s.get(), 1), b);
}

TEST(SignalPipe, AppendingInTheMiddleMovesTheRestAndTheRegions) {
    SignalPtr s = makeSignal(8000, {ramp(20000)});
    ASSERT_NE(AUDIOSIGNAL_AddRegion(s.get(), "later", nullptr, 2.0, 2.25), nullptr); // frames 16000..18000
    PipePtr p(AUDIOSIGNAL_CreatePipeEx(s.get(), 10000, nullptr));
    ASSERT_NE(p, nullptr);
    const std::vector<float> in(3000, -1.0f);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(AUDIOSIGNAL_AppendToPipe(p.get(), in.data() + 1000 * k, 1000), 1000);
    p.reset();
    expectConsistent(s.get());
    std::vector<float> expected = ramp(10000);
    expected.insert(expected.end(), in.begin(), in.end());
    const std::vector<float> tail = ramp(10000, 10000.0f);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(channel(s.get(), 0), expected);
    _AUDIOREGION* r[1] = {};
    ASSERT_EQ(AUDIOSIGNAL_GetRegions(s.get(), r, 1, 0, 3), 1);
    EXPECT_DOUBLE_EQ(AUDIOREGION_Begin(r[0]), 19000.0 / 8000.0);
}

TEST(SignalPipe, OverwritingKeepsTheLengthAndShortensTheEntry) {
    SignalPtr s = makeSignal(8000, {ramp(20000)});
    PipePtr p(AUDIOSIGNAL_CreatePipeEx(s.get(), 0, nullptr));
    ASSERT_NE(p, nullptr);
    const std::vector<float> in(10000, 0.5f);
    EXPECT_EQ(AUDIOSIGNAL_OverlapToPipe(p.get(), in.data(), 10000), 10000);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(s.get()), 20000);
    EXPECT_EQ(s->channelBlocks[0]->numSamples, 20000);
    expectConsistent(s.get());
    std::vector<float> expected(10000, 0.5f);
    const std::vector<float> rest = ramp(10000, 10000.0f);
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(channel(s.get(), 0), expected);
    // Past the end the signal grows.
    const std::vector<float> more(15000, -0.5f);
    EXPECT_EQ(AUDIOSIGNAL_OverlapToPipe(p.get(), more.data(), 15000), 15000);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(s.get()), 25000);
    p.reset();
    expectConsistent(s.get());
    expected.resize(10000);
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(channel(s.get(), 0), expected);
}

TEST(SignalPipe, ClosingAtOnceLeavesTheListsAsTheyWere) {
    SignalPtr s = makeSignal(8000, {ramp(20000), ramp(20000, 1.0f)});
    const int64_t count = s->channelBlocks[0]->count;
    PipePtr p(AUDIOSIGNAL_CreatePipeEx(s.get(), 8192, nullptr));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(s->channelBlocks[0]->count, count + 16);
    p.reset();
    EXPECT_EQ(s->channelBlocks[0]->count, count);
    EXPECT_EQ(s->channelBlocks[1]->count, count);
    expectConsistent(s.get());
    EXPECT_EQ(channel(s.get(), 1), ramp(20000, 1.0f));
}

TEST(SignalPipe, AChannelWithoutABlockRefusesTheWholeAppend) {
    SignalPtr s = makeSignal(8000, {{}, {}});
    PipePtr p(AUDIOSIGNAL_CreatePipeEx(s.get(), 0, nullptr));
    ASSERT_NE(p, nullptr);
    const std::vector<float> frames = interleave(ramp(100), ramp(100, 1.0f));
    ASSERT_EQ(AUDIOSIGNAL_AppendToPipe(p.get(), frames.data(), 100), 100);
    // The next append needs a new block in each channel.
    const std::vector<float> big = interleave(ramp(9000), ramp(9000, 1.0f));
    {
        LogCapture log;
        gFailNewBlock = true;
        EXPECT_EQ(AUDIOSIGNAL_AppendToPipe(p.get(), big.data(), 9000), 0);
        gFailNewBlock = false;
        EXPECT_TRUE(log.contains("AUDIOSIGNAL_AppendToPipe: out of memory, 9000 captured frames refused"));
    }
    EXPECT_EQ(s->channelBlocks[0]->numSamples, 100);
    EXPECT_EQ(s->channelBlocks[1]->numSamples, 100);
    EXPECT_EQ(AUDIOSIGNAL_AppendToPipe(p.get(), big.data(), 9000), 9000);
    p.reset();
    expectConsistent(s.get());
    std::vector<float> a = ramp(100), b = ramp(9000);
    a.insert(a.end(), b.begin(), b.end());
    EXPECT_EQ(channel(s.get(), 0), a);
}

TEST(SignalPipe, ABitStreamFedInOddPiecesEqualsOneFeed) {
    std::vector<uint8_t> bytes(200001);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 131 + 7);
    auto decodeThrough = [&](const std::vector<size_t>& pieces) {
        SignalPtr s = makeSignal(8000, {{}});
        _audio_format f;
        AUDIO_FormatEx(&f, 8000, 1, 16);
        _AUDIOCODER* decoder = AUDIODECOD_Create(&f, "ALAW");
        EXPECT_NE(decoder, nullptr);
        _AUDIOPIPE* p = AUDIOSIGNAL_CreatePipeEx(s.get(), 0, decoder);
        EXPECT_NE(p, nullptr);
        size_t at = 0, k = 0;
        while (at < bytes.size()) {
            const size_t n = std::min(pieces[k++ % pieces.size()], bytes.size() - at);
            AUDIOSIGNAL_AppendBitStreamToPipe(p, bytes.data() + at, int64_t(n));
            at += n;
        }
        AUDIOSIGNAL_ClosePipe(p);
        AUDIODECOD_Destroy(decoder);
        return channel(s.get(), 0);
    };
    const std::vector<float> once = decodeThrough({bytes.size()});
    EXPECT_EQ(decodeThrough({1, 3, 7, 13, 333, 4097}), once);
    ASSERT_GT(once.size(), 100000u);
    ASSERT_LE(once.size(), bytes.size());
    for (size_t i = 0; i < once.size(); ++i)
        ASSERT_EQ(once[i], alaw_to_ieeefloat(bytes[i])) << i;
}

TEST(SignalPipe, AReaderDuringAppendsSeesConsistentLists) {
    for (int run = 0; run < 3; ++run) {
        SignalPtr s = makeSignal(96000, std::vector<std::vector<float>>(8));
        PipePtr p(AUDIOSIGNAL_CreatePipeEx(s.get(), 0, nullptr));
        ASSERT_NE(p, nullptr);
        std::atomic<bool> done{false};
        std::atomic<int> bad{0};
        std::thread reader([&]() {
            std::vector<float> buf(960 * 8);
            while (!done.load()) {
                AUDIOSIGNAL_GetReadAccess(s.get());
                const int64_t n = s->numFrames;
                for (int c = 0; c < 8; ++c) {
                    _AUDIOBLOCKSLIST* l = s->channelBlocks[c];
                    int64_t at = 0;
                    for (int64_t i = 0; i < l->count; ++i) {
                        if (l->entries[i].position != at) bad++;
                        at += l->entries[i].length;
                    }
                    if (at != l->numSamples || l->numSamples != n) bad++;
                }
                AUDIOSIGNAL_ReleaseReadAccess(s.get());
                if (n >= 960) AUDIOSIGNAL_GetSamplesEx(s.get(), n - 960, buf.data(), 960, false);
            }
        });
        std::vector<float> chunk(960 * 8);
        for (int k = 0; k < 400; ++k) {
            for (size_t i = 0; i < chunk.size(); ++i)
                chunk[i] = float(k);
            ASSERT_EQ(AUDIOSIGNAL_AppendToPipe(p.get(), chunk.data(), 960), 960);
        }
        done = true;
        reader.join();
        EXPECT_EQ(bad.load(), 0);
        p.reset();
        expectConsistent(s.get());
        EXPECT_EQ(AUDIOSIGNAL_NumFrames(s.get()), 400 * 960);
    }
}

TEST(SignalPipe, EditsRefuseAndADuplicateWaitsForThePipe) {
    SignalPtr s = makeSignal(8000, {ramp(1000)});
    _AUDIOPIPE* p = AUDIOSIGNAL_CreatePipeEx(s.get(), 1000, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(AUDIOSIGNAL_ClearEx(s.get(), 0, 0, 10, 0.0), 0);
    std::thread closer([p]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const std::vector<float> more = ramp(10, 1000.0f);
        AUDIOSIGNAL_AppendToPipe(p, more.data(), 10);
        AUDIOSIGNAL_ClosePipe(p);
    });
    SignalPtr copy(AUDIOSIGNAL_DuplicateEx(s.get(), 0));
    closer.join();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(channel(copy.get(), 0), ramp(1010));
}

// Frames of 4 samples; a frame whose first byte is 0xEE does not decode.
int failingDecode(void* state, const uint8_t* in, int* bytes, float* out, int* samples, int side, bool end) {
    if (*bytes >= 1 && in[0] == 0xEE) return 0;
    const _AUDIOCODEC* c = static_cast<const _AUDIOCODEC*>(state);
    const int frame = c->minSamplesPerFrame;
    const int n = std::min(*bytes / 2, std::min(*samples, frame)) / frame * frame;
    (void)side, (void)end;
    for (int i = 0; i < n; ++i) {
        int16_t w;
        std::memcpy(&w, in + 2 * i, 2);
        out[i] = float(w) / 32768.0f;
    }
    *bytes = 2 * n;
    *samples = n;
    return 1;
}

TEST(SignalPipe, AnUndecodableStreamStopsWhereItBreaks) {
    static _AUDIOCODEC codec = [] {
        _AUDIOCODEC c = makeFrameCodec("PIPETESTFRAMES", "PIPETESTFRAMES", 4, 0x7e01);
        c.decode = failingDecode;
        return c;
    }();
    ASSERT_EQ(AUDIO_AddCodec(&codec), 1);
    SignalPtr s = makeSignal(8000, {{}});
    _audio_format f;
    AUDIO_FormatEx(&f, 8000, 1, 16);
    _AUDIOCODER* decoder = AUDIODECOD_Create(&f, "PIPETESTFRAMES");
    ASSERT_NE(decoder, nullptr);
    _AUDIOPIPE* p = AUDIOSIGNAL_CreatePipeEx(s.get(), 0, decoder);
    ASSERT_NE(p, nullptr);
    std::vector<uint8_t> bytes(8 * 40, 0x10);
    bytes[8 * 20] = 0xEE; // frame 20 is broken
    const int64_t got = AUDIOSIGNAL_AppendBitStreamToPipe(p, bytes.data(), int64_t(bytes.size()));
    EXPECT_EQ(got, 4 * 20);
    // Later bytes wait behind the broken frame; nothing hangs.
    EXPECT_EQ(AUDIOSIGNAL_AppendBitStreamToPipe(p, bytes.data(), 64), 0);
    AUDIOSIGNAL_ClosePipe(p);
    AUDIODECOD_Destroy(decoder);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(s.get()), 80);
    AUDIO_DelCodec(&codec);
}
