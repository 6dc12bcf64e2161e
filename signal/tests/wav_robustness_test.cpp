// WAVE files that are cut short or carry impossible sizes, layouts and widths kept on save, and
// open failures that explain themselves in the log and never on stdout.
#include "support/file_fixtures.h"
#include "support/le_bytes.h"
#include "support/log_capture.h"
#include "support/tool_commands.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_signal.h"
#include "zavosignal/audio_signalio.h"
#include "zavosignal/audio_wav.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using sigtest::put16;
using sigtest::put32;
using sigtest::put64;
using sigtest::putId;

struct SignalDeleter {
    void operator()(_AUDIOSIGNAL* s) const { AUDIOSIGNAL_Destroy(s); }
};
using SignalPtr = std::unique_ptr<_AUDIOSIGNAL, SignalDeleter>;

void putFmt(std::vector<uint8_t>& v, int tag, int channels, int rate, int bits) {
    const int blockAlign = bits / 8 * channels;
    putId(v, "fmt ");
    put32(v, 16);
    put16(v, uint16_t(tag));
    put16(v, uint16_t(channels));
    put32(v, uint32_t(rate));
    put32(v, uint32_t(rate * blockAlign));
    put16(v, uint16_t(blockAlign));
    put16(v, uint16_t(bits));
}

void putPayload(std::vector<uint8_t>& v, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        v.push_back(uint8_t(i * 37 + 11));
}

// 16-bit mono RIFF WAVE whose data chunk declares dataSize and holds payload bytes.
std::vector<uint8_t> riffBytes(uint32_t dataSize, size_t payload) {
    std::vector<uint8_t> v;
    putId(v, "RIFF");
    put32(v, uint32_t(36 + payload));
    putId(v, "WAVE");
    putFmt(v, 1, 1, 8000, 16);
    putId(v, "data");
    put32(v, dataSize);
    putPayload(v, payload);
    return v;
}

// 16-bit stereo RF64 file: the data chunk's 32-bit size defers to ds64's dataSize.
std::vector<uint8_t> rf64Bytes(uint64_t ds64DataSize, size_t payload, uint32_t ds64ChunkSize = 28) {
    std::vector<uint8_t> v;
    putId(v, "RF64");
    put32(v, 0xFFFFFFFFu);
    putId(v, "WAVE");
    putId(v, "ds64");
    put32(v, ds64ChunkSize);
    put64(v, 64 + payload);
    put64(v, ds64DataSize);
    put64(v, ds64DataSize / 4);
    put32(v, 0);
    putFmt(v, 1, 2, 48000, 16);
    putId(v, "data");
    put32(v, 0xFFFFFFFFu);
    putPayload(v, payload);
    return v;
}

// The payload of the first chunk with this identifier after the 12-byte file header.
std::vector<uint8_t> chunk(const std::vector<uint8_t>& file, const char* id) {
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size = 0;
        std::memcpy(&size, file.data() + at + 4, 4);
        if (std::memcmp(file.data() + at, id, 4) == 0)
            return {file.begin() + long(at + 8), file.begin() + long(std::min(file.size(), at + 8 + size))};
        at += 8 + size + (size & 1);
    }
    return {};
}

int le16(const std::vector<uint8_t>& v, size_t at) {
    return v.size() < at + 2 ? -1 : v[at] | v[at + 1] << 8;
}
uint32_t le32(const std::vector<uint8_t>& v, size_t at) {
    uint32_t x = 0;
    if (v.size() >= at + 4) std::memcpy(&x, v.data() + at, 4);
    return x;
}

std::string captureChecked(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char piece[4096];
        for (size_t n; (n = fread(piece, 1, sizeof piece, p)) > 0;)
            out.append(piece, n);
        if (pclose(p) != 0) out += "(command failed)";
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

SignalPtr open(const std::string& name, const char* formatText = "AUTO", int* error = nullptr) {
    return SignalPtr(AUDIOSIGNAL_OpenEx(name.c_str(), formatText, 0, nullptr, nullptr, error));
}

std::vector<float> samplesOf(_AUDIOSIGNAL* s) {
    const int channels = AUDIOSIGNAL_GetFormatRef(s)->numChannels;
    std::vector<float> out(size_t(AUDIOSIGNAL_NumFrames(s) * channels));
    AUDIOSIGNAL_GetSamplesEx(s, 0, out.data(), AUDIOSIGNAL_NumFrames(s), true);
    return out;
}

// Everything written to file descriptor 1 while fn runs.
std::string stdoutOf(const std::function<void()>& fn) {
    std::fflush(stdout);
    char name[] = "/tmp/zavostdoutXXXXXX";
    const int target = mkstemp(name);
    if (target < 0) return "(no capture file)";
    const int saved = dup(1);
    dup2(target, 1);
    fn();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string out;
    char piece[4096];
    lseek(target, 0, SEEK_SET);
    for (ssize_t n; (n = read(target, piece, sizeof piece)) > 0;)
        out.append(piece, size_t(n));
    close(target);
    unlink(name);
    return out;
}

class WavRobustness : public testing::Test {
  protected:
    ScratchDir dir;
};

// Sizes read from a header are unsigned and bounded by the file: an impossible size is cut to
// what the file holds, never taken as a negative length.
TEST_F(WavRobustness, DataSizesAreBoundedByTheFile) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int64_t frames;   // -1: refused
        uint64_t declared; // frames the header declares when the log names missing ones, else 0
    } cases[] = {
        {"ds64 size with the top bit set", rf64Bytes(0xFFFFFFFFFFFFFFF8ull, 400), 100, 0x3FFFFFFFFFFFFFFEull},
        {"ds64 size of 2^63", rf64Bytes(0x8000000000000000ull, 400), 100, 0x2000000000000000ull},
        {"ds64 size beyond the file", rf64Bytes(1000, 400), 100, 250},
        {"ds64 size exact", rf64Bytes(400, 400), 100, 0},
        {"ds64 size short of the file", rf64Bytes(40, 400), 10, 0},
        {"ds64 chunk too small for its sizes", rf64Bytes(400, 400, 20), -1, 0},
        {"RIFF data size beyond the file", riffBytes(1000, 600), 300, 500},
        {"RIFF data size 0xFFFFFFFF (never filled in)", riffBytes(0xFFFFFFFFu, 600), 300, 0},
        {"RIFF data size exact", riffBytes(600, 600), 300, 0},
    };
    const std::string name = dir.path("sized.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFileBytes(name, c.bytes);
        _audio_format f{};
        int64_t length = -7;
        int error = 0;
        const int probed = AUDIOSIGNAL_ProbeFileEx(name.c_str(), "AUTO", &f, &length, &error);
        if (c.frames < 0) {
            EXPECT_EQ(probed, 0);
            EXPECT_EQ(open(name).get(), nullptr);
            continue;
        }
        ASSERT_EQ(probed, 1);
        EXPECT_EQ(length, c.frames);
        LogCapture log;
        SignalPtr s = open(name);
        ASSERT_TRUE(s);
        EXPECT_EQ(AUDIOSIGNAL_NumFrames(s.get()), c.frames);
        const std::string line = "Wav 'data' chunk ends early: " +
                                 std::to_string(c.declared - uint64_t(c.frames)) + " of " +
                                 std::to_string(c.declared) + " frames missing";
        EXPECT_EQ(logHas(log.lines(), "ends early"), c.declared > 0);
        if (c.declared > 0) {
            EXPECT_TRUE(log.contains(line)) << line;
        }
    }
}

// A file cut short opens with what it holds; the frames it lacks are named in one log line.
TEST_F(WavRobustness, TruncatedFileKeepsWhatItHolds) {
    const std::string name = dir.path("cut.wav");
    std::vector<uint8_t> whole = riffBytes(2000, 2000);
    writeFileBytes(name, whole);
    SignalPtr full = open(name);
    ASSERT_TRUE(full);
    whole.resize(whole.size() - 700);
    writeFileBytes(name, whole);
    LogCapture log;
    SignalPtr cut = open(name);
    ASSERT_TRUE(cut);
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(cut.get()), 650);
    std::vector<float> head = samplesOf(full.get());
    head.resize(650);
    EXPECT_EQ(samplesOf(cut.get()), head);
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("frames missing") != std::string::npos; }),
              1);
    EXPECT_TRUE(log.contains("Wav 'data' chunk ends early: 350 of 1000 frames missing"));
}

// Layouts, more than two channels and wide samples are written in the extensible form, which
// ffprobe reads as the same layout that a reopen here finds.
TEST_F(WavRobustness, SavedLayoutsMatchFfprobeAndReopen) {
    struct Case {
        const char* what;
        const char* format;
        int channels;
        int bits;           // of the source
        uint64_t mask;      // of the source
        int fmtSize;        // of the written fmt chunk
        int tag;            // plain tag or sub-format
        uint32_t waveMask;  // written speaker mask
        const char* layout; // ffprobe's channel layout ("" = not asked)
    } cases[] = {
        {"5.1 from sox", "WAV", 6, 16, 0, 40, 1, 0x3F, "5.1"},
        {"5.1 with side speakers", "WAV[nbits=16]", 6, 16, 0x60Full << 32, 40, 1, 0x60F, "5.1(side)"},
        {"quad layout, 24 bits", "WAV[nbits=24]", 4, 24, 0x33ull << 32, 40, 1, 0x33, "quad"},
        {"stereo, 24 bits", "WAV[nbits=24]", 2, 24, 0, 40, 1, 0x3, "stereo"},
        {"mono float", "WAVFLT", 1, 32, 0, 40, 3, 0x4, "mono"},
        {"stereo float in RF64", "WAVRF64FLT", 2, 32, 0, 40, 3, 0x3, "stereo"},
        {"three channels without layout", "WAV[nbits=16]", 3, 16, 0, 40, 1, 0, ""},
        {"stereo, 16 bits", "WAV[nbits=16]", 2, 16, 0, 16, 1, 0, ""},
    };
    const std::string source = dir.path("source.wav");
    const std::string saved = dir.path("saved.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SignalPtr s;
        if (std::string(c.what) == "5.1 from sox") {
            // sox writes FL FR FC LFE BL BR for six channels.
            run("sox -R -n -r 8000 -c 6 -b 16 -e signed-integer " + source +
                " synth 0.05 sine 440 sine 1234 sine 97 sine 5000 sine 300 sine 777 gain -3");
            s = open(source);
            ASSERT_TRUE(s);
            ASSERT_EQ(AUDIOSIGNAL_GetFormatRef(s.get())->channelMask, 0x3Full << 32);
        } else {
            _audio_format f{};
            AUDIO_FormatEx(&f, 8000, c.channels, c.bits);
            f.coderTag = c.bits == 32 ? 6 : 1;
            f.channelMask = c.mask;
            s.reset(AUDIOSIGNAL_NewEx(f));
            ASSERT_TRUE(s);
            std::vector<float> v(size_t(400 * c.channels));
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = float(int(i % 97) - 48) / 128.0f;
            AUDIOSIGNAL_GetWriteAccess(s.get());
            _AUDIOSIGNAL_AppendInterleaved(s.get(), v.data(), 400);
            AUDIOSIGNAL_ReleaseWriteAccess(s.get());
        }
        const uint64_t sourceMask = AUDIOSIGNAL_GetFormatRef(s.get())->channelMask;
        int error = 0;
        ASSERT_EQ(AUDIOSIGNAL_SaveEx(s.get(), saved.c_str(), c.format, 0, &error), 1) << error;
        const std::vector<uint8_t> bytes = readFileBytes(saved);
        const std::vector<uint8_t> fmt = chunk(bytes, "fmt ");
        ASSERT_EQ(fmt.size(), size_t(c.fmtSize));
        if (c.fmtSize == 40) {
            EXPECT_EQ(le16(fmt, 0), 0xFFFE);
            EXPECT_EQ(le16(fmt, 16), 22);
            EXPECT_EQ(le16(fmt, 18), le16(fmt, 14)); // valid bits
            EXPECT_EQ(le32(fmt, 20), c.waveMask);
            EXPECT_EQ(le16(fmt, 24), c.tag);
            const uint8_t tail[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
            EXPECT_EQ(std::memcmp(fmt.data() + 26, tail, sizeof tail), 0);
            EXPECT_EQ(chunk(bytes, "fact").size(), 4u);
        } else {
            EXPECT_EQ(le16(fmt, 0), c.tag);
        }
        if (*c.layout) {
            EXPECT_EQ(captureChecked("ffprobe -v error -show_entries stream=channel_layout -of default=nw=1:nk=1 " +
                              saved),
                      c.layout);
        }
        SignalPtr back = open(saved);
        ASSERT_TRUE(back);
        const _audio_format* g = AUDIOSIGNAL_GetFormatRef(back.get());
        EXPECT_EQ(g->numChannels, c.channels);
        // Without speakers the channels are only numbered (the low bits).
        EXPECT_EQ(g->channelMask, c.waveMask ? uint64_t(c.waveMask) << 32 : (1ull << c.channels) - 1);
        if ((sourceMask >> 32) != 0) {
            EXPECT_EQ(g->channelMask, sourceMask);
        }
        EXPECT_EQ(samplesOf(back.get()), samplesOf(s.get()));
    }
}

// A float tag writes its own width; 64 bits only where the format text asks for them.
TEST_F(WavRobustness, FloatTagsWriteTheirOwnWidth) {
    struct Case {
        int sourceBits;
        const char* format;
        int bits;
    } cases[] = {
        {64, "WAVFLT", 32},          {64, "WAVRF64FLT", 32}, {64, "WAV[float=1]", 32},
        {64, "WAVFLT[nbits=64]", 64}, {32, "WAVFLT", 32},     {32, "WAVFLT[nbits=64]", 64},
        {64, "WAVFLT[nbits=24]", 32},
    };
    const std::string source = dir.path("source.wav");
    const std::string saved = dir.path("saved.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sourceBits) + " bits to " + c.format);
        // A float file of the source width, written byte by byte.
        std::vector<uint8_t> v;
        putId(v, "RIFF");
        put32(v, 0);
        putId(v, "WAVE");
        putFmt(v, 3, 1, 8000, c.sourceBits);
        putId(v, "data");
        put32(v, uint32_t(100 * c.sourceBits / 8));
        std::vector<float> expected;
        for (int i = 0; i < 100; ++i) {
            const double x = std::sin(i * 0.1) * 0.7;
            expected.push_back(float(x));
            if (c.sourceBits == 64) {
                const double d = double(float(x));
                uint64_t w;
                std::memcpy(&w, &d, 8);
                put64(v, w);
            } else {
                const float f = float(x);
                uint32_t w;
                std::memcpy(&w, &f, 4);
                put32(v, w);
            }
        }
        writeFileBytes(source, v);
        SignalPtr s = open(source);
        ASSERT_TRUE(s);
        EXPECT_EQ(AUDIOSIGNAL_GetFormatRef(s.get())->bitsPerSample, c.sourceBits);
        int error = 0;
        ASSERT_EQ(AUDIOSIGNAL_SaveEx(s.get(), saved.c_str(), c.format, 0, &error), 1) << error;
        const std::vector<uint8_t> bytes = readFileBytes(saved);
        const std::vector<uint8_t> fmt = chunk(bytes, "fmt ");
        EXPECT_EQ(le16(fmt, 14), c.bits);
        EXPECT_EQ(le16(fmt, 12), c.bits / 8);
        EXPECT_EQ(chunk(bytes, "data").size(), size_t(100 * c.bits / 8));
        SignalPtr back = open(saved);
        ASSERT_TRUE(back);
        EXPECT_EQ(samplesOf(back.get()), expected);
    }
}

// Reasons for a refused open go to the log; the caller's stdout may be carrying data.
TEST_F(WavRobustness, FailedOpensWriteNothingToStdout) {
    // The capture itself sees what reaches file descriptor 1.
    EXPECT_EQ(stdoutOf([] {
                  std::printf("seen");
                  std::fflush(stdout);
              }),
              "seen");
    std::vector<uint8_t> zeroChannels;
    putId(zeroChannels, "RIFF");
    put32(zeroChannels, 36);
    putId(zeroChannels, "WAVE");
    putFmt(zeroChannels, 1, 0, 8000, 16);
    putId(zeroChannels, "data");
    put32(zeroChannels, 0);
    // A 60-byte fmt payload, of which 40 are kept: read on after a repair line.
    std::vector<uint8_t> bigFmt = riffBytes(8, 8);
    bigFmt[16] = 60;
    bigFmt.insert(bigFmt.begin() + 36, 44, 0);
    // A block align that does not fit the samples: repaired.
    std::vector<uint8_t> badAlign = riffBytes(8, 8);
    badAlign[32] = 7;
    struct Case {
        const char* what;
        const char* file;
        std::vector<uint8_t> bytes;
        const char* format;
        const char* logLine; // one of the reasons, now in the log
    } cases[] = {
        {"zero channels", "a.wav", zeroChannels, "WAVPCM", "Invalid channel count (0)"},
        {"ds64 too small", "b.wav", rf64Bytes(400, 400, 20), "WAVRF64", "ds64 chunk NOT FOUND"},
        {"fmt larger than kept", "c.wav", bigFmt, "AUTO", "WAVPCM FORMAT SIZE IS BIGGER THAN EXPECTED"},
        {"block align", "d.wav", badAlign, "AUTO", "BLOCKALIGN VALUE FIXED"},
        {"empty headerless", "e.pcm", {}, "PCM16[sr=8000,nc=1,io-checkhfile=0]", "EMPTY PCM FILE"},
        {"bad headerless layout", "f.raw", riffBytes(4, 4), "PCM16[sr=8000,nc=1,nbits=12]",
         "UNSUPPORTED PCM FORMAT"},
        {"not a sound file", "g.wav", std::vector<uint8_t>(64, 'x'), "AUTO", "Unable to find correct format filter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = dir.path(c.file);
        writeFileBytes(name, c.bytes);
        LogCapture log;
        const std::string out = stdoutOf([&] {
            int error = 0;
            _AUDIOSIGNAL* s = AUDIOSIGNAL_OpenEx(name.c_str(), c.format, 0, nullptr, nullptr, &error);
            if (s) AUDIOSIGNAL_Destroy(s);
            AUDIOSIGNAL_CanOpenEx(name.c_str(), c.format, &error);
        });
        EXPECT_EQ(out, "");
        EXPECT_TRUE(logHas(log.lines(), c.logLine));
    }
}

// Headerless files are never detected; the refusal says how to name their layout.
TEST_F(WavRobustness, HeaderlessFilesNeedAFormatString) {
    const std::vector<uint8_t> bytes = riffBytes(4, 400);
    for (const char* ext : {"pcm", "raw", "alw", "ulw", "flt"}) {
        SCOPED_TRACE(ext);
        const std::string name = dir.path(std::string("take.") + ext);
        std::vector<uint8_t> body(bytes.begin() + 44, bytes.end());
        writeFileBytes(name, body);
        LogCapture log;
        int error = 0;
        EXPECT_EQ(open(name, "AUTO", &error).get(), nullptr);
        EXPECT_EQ(error, AUDIOFILE_ERROR_NO_FILTER);
        EXPECT_TRUE(log.contains(std::string("LoadAudioFile: .") + ext +
                                 " files have no header to recognise; open them with a format string such "
                                 "as PCM16[sr=44100,nc=2]"));
        // Named, the same file opens.
        SignalPtr s = open(name, std::string(ext) == "alw"   ? "ALAW[sr=8000,nc=1]"
                                 : std::string(ext) == "ulw" ? "ULAW[sr=8000,nc=1]"
                                                             : "PCM16[sr=8000,nc=1]");
        ASSERT_TRUE(s);
        EXPECT_GT(AUDIOSIGNAL_NumFrames(s.get()), 0);
    }
    const std::string unknown = dir.path("take.xyz");
    writeFileBytes(unknown, std::vector<uint8_t>(64, 'x'));
    LogCapture log;
    EXPECT_EQ(open(unknown).get(), nullptr);
    EXPECT_TRUE(logHas(log.lines(), "LoadAudioFile: a headerless file needs a format "
                                    "string such as PCM16[sr=44100,nc=2]"));
}

} // namespace
