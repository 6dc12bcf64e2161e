// The WMA readers: ASF files made by ffmpeg compared with ffmpeg's own decoding (whole, in odd
// request sizes, after a seek), and WAVE files carrying WMA 2 with patched headers: the total
// from fact or data, sizes of 0, short and long fmt chunks, a cut last block, seeking by blocks.
#include "support/log_capture.h"
#include "support/tool_files.h"
#include "support/tool_commands.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_ffextras.h"
#include "zavosignal/audio_ffmpeg.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_init.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<float> reference(const std::string& name) {
    const std::string raw = captureStdout("ffmpeg -v error -i '" + name + "' -map 0:a:0 -f f32le -");
    std::vector<float> out(raw.size() / 4);
    std::memcpy(out.data(), raw.data(), out.size() * 4);
    return out;
}

// The ASF filter's slots straight over a file.
struct AsfDirect {
    _AUDIOFILE* file = nullptr;
    void* reader = nullptr;
    _audio_format format{};
    _HFile* stream = nullptr;
    explicit AsfDirect(const std::string& name) {
        file = AUDIO_LoadFileEx(name.c_str(), "AUTO", nullptr);
        if (!file) return;
        AUDIO_ReadFinished(file);
        stream = AUDIO_GetFileHandle(file);
        reader = WMAFormatFilter.openRead(&WMAFormatFilter, file, &format, nullptr, nullptr);
    }
    ~AsfDirect() {
        if (reader) WMAFormatFilter.closeRead(reader);
        if (file) AUDIO_CloseFile(file);
    }
    std::vector<float> readAll(int chunk) {
        std::vector<float> out, piece(size_t(chunk) * size_t(format.numChannels));
        for (int64_t n; (n = WMAFormatFilter.read(reader, piece.data(), chunk)) > 0;)
            out.insert(out.end(), piece.begin(), piece.begin() + n * format.numChannels);
        return out;
    }
};

void expectSame(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
    ASSERT_FALSE(want.empty()) << what;
    ASSERT_EQ(got.size(), want.size()) << what;
    size_t bad = 0;
    for (size_t i = 0; i < got.size(); ++i)
        bad += got[i] != want[i];
    EXPECT_EQ(bad, 0u) << what;
}

uint32_t rd32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
void wr32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A WAVE image cut into its chunks (identifier and payload), and put back together.
struct Chunks {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> list;
    explicit Chunks(const std::vector<uint8_t>& b) {
        for (size_t at = 12; at + 8 <= b.size();) {
            const uint32_t size = rd32(b, at + 4);
            const size_t end = std::min(b.size(), at + 8 + size);
            list.emplace_back(std::string(reinterpret_cast<const char*>(&b[at]), 4),
                              std::vector<uint8_t>(b.begin() + long(at + 8), b.begin() + long(end)));
            at = at + 8 + size + (size & 1);
        }
    }
    std::vector<uint8_t>* find(const std::string& id) {
        for (auto& c : list)
            if (c.first == id) return &c.second;
        return nullptr;
    }
    std::vector<uint8_t> build(bool riffZero = false, bool dataZero = false) const {
        std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
        for (const auto& c : list) {
            out.insert(out.end(), c.first.begin(), c.first.end());
            const size_t at = out.size();
            out.resize(at + 4);
            wr32(out, at, (dataZero && c.first == "data") ? 0 : uint32_t(c.second.size()));
            out.insert(out.end(), c.second.begin(), c.second.end());
            if (c.second.size() & 1) out.push_back(0);
        }
        wr32(out, 4, riffZero ? 0 : uint32_t(out.size() - 8));
        return out;
    }
};

class WmaFiles : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        AUDIO_Initialize();
        AUDIO_AddFormatFilter(&WMAFormatFilter);
        AUDIO_AddFormatFilter(&WaveWMAFormatFilter);
        dir = new sigtest::ToolDir("wma");
        dir->run("ffmpeg -v error -y -f lavfi -i 'aevalsrc=0.5*sin(440*2*PI*t)|0.3*sin(555*2*PI*t)+0.1*random(0):s=44100:d=3' "
                 "-c:a pcm_s16le " + path("src.wav"));
        dir->run("ffmpeg -v error -y -i " + path("src.wav") + " -c:a wmav2 -b:a 128k " + path("v2.wma"));
        dir->run("ffmpeg -v error -y -i " + path("src.wav") + " -c:a wmav1 -b:a 128k " + path("v1.wma"));
        dir->run("ffmpeg -v error -y -f lavfi -i 'testsrc=size=64x48:rate=10:duration=3' -i " + path("src.wav") +
                 " -c:v wmv2 -c:a wmav2 " + path("video.wmv"));
        dir->run("ffmpeg -v error -y -i " + path("src.wav") + " -c:a wmav2 -b:a 128k -f wav " + path("wavwma.wav"));
        dir->run("ffmpeg -v error -y -i " + path("src.wav") + " -c:a wmav1 -b:a 128k -f wav " + path("wavwma1.wav"));
    }
    static void TearDownTestSuite() {
        AUDIO_DelFormatFilter(&WaveWMAFormatFilter);
        AUDIO_DelFormatFilter(&WMAFormatFilter);
        delete dir;
        dir = nullptr;
    }
    static std::string path(const std::string& name) { return dir->path(name); }
    static inline sigtest::ToolDir* dir = nullptr;

    struct Loaded {
        std::vector<float> samples;
        _audio_format format{};
        int64_t length = 0;
        int error = 0;
        bool opened = false;
    };
    // Through the core with the WAVE filter chosen by its tag.
    static Loaded loadWave(const std::string& name, const std::string& extra = "") {
        Loaded out;
        _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), ("WAVWMA" + extra).c_str(), &out.error);
        if (!file) return out;
        out.opened = true;
        AUDIO_GetAudioDiskFileFormat(file, &out.format);
        out.length = AUDIO_Length(file);
        const int ch = std::max<int>(1, out.format.numChannels);
        std::vector<float> piece(4096 * size_t(ch));
        for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, piece.data(), 4096)) > 0;)
            out.samples.insert(out.samples.end(), piece.begin(), piece.begin() + n * ch);
        AUDIO_CloseFile(file);
        return out;
    }
    static std::vector<uint8_t> wave() { return dir->read("wavwma.wav"); }
};

TEST_F(WmaFiles, AsfMatchesFfmpegForBothVersions) {
    for (const auto& [name, coder] : {std::pair<std::string, int>{"v1.wma", 69}, {"v2.wma", 70}}) {
        AsfDirect d(path(name));
        ASSERT_NE(d.reader, nullptr) << name;
        EXPECT_EQ(d.format.coderTag, coder) << name;
        EXPECT_EQ(d.format.containerTag, 17);
        EXPECT_EQ(d.format.numChannels, 2);
        EXPECT_EQ(d.format.sampleRate, 44100);
        const std::vector<float> want = reference(path(name));
        // Requests of 1000 frames split the 2048-frame frames: the rest waits for the next call.
        for (int chunk : {1000, 4096}) {
            AsfDirect again(path(name));
            expectSame(again.readAll(chunk), want, name + " chunk " + std::to_string(chunk));
        }
    }
}

TEST_F(WmaFiles, ProbeTellsAsfFromOthers) {
    for (const auto& [name, want] : {std::pair<std::string, bool>{"v2.wma", true}, {"video.wmv", true},
                                     {"src.wav", false}, {"wavwma.wav", false}}) {
        _HFile* s = ZKIO_Open(path(name).c_str(), "r");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(WMAFormatFilter.probe(s), want) << name;
        ZKIO_Seek(s, 0, 0);
        EXPECT_EQ(WaveWMAFormatFilter.probe(s), name == "wavwma.wav") << name;
        ZKIO_CloseFile(s);
    }
}

TEST_F(WmaFiles, VideoMakesTheFileReadOnly) {
    AsfDirect v(path("video.wmv"));
    ASSERT_NE(v.reader, nullptr);
    EXPECT_EQ(v.format.coderTag, 70);
    EXPECT_TRUE(AUDIO_IsReadOnly(v.file));
    expectSame(v.readAll(4096), reference(path("video.wmv")), "wmv");
}

TEST_F(WmaFiles, SeekThenReadMatchesAfterTheFirstBlock) {
    const std::vector<float> want = reference(path("v2.wma"));
    for (int64_t target : {int64_t(0), int64_t(5000), int64_t(44100), int64_t(100000)}) {
        AsfDirect d(path("v2.wma"));
        ASSERT_NE(d.reader, nullptr);
        ASSERT_EQ(WMAFormatFilter.seekRead(d.reader, target), 1) << target;
        const std::vector<float> got = d.readAll(4096);
        ASSERT_EQ(got.size(), want.size() - size_t(target) * 2) << target;
        // The decoder's overlap is rebuilt after one block; from there on the values are equal.
        size_t bad = 0;
        for (size_t i = 2 * 2048; i < got.size(); ++i)
            bad += got[i] != want[size_t(target) * 2 + i];
        EXPECT_EQ(bad, 0u) << target;
    }
    AsfDirect d(path("v2.wma"));
    EXPECT_EQ(WMAFormatFilter.seekRead(d.reader, -1), 0);
    EXPECT_EQ(WMAFormatFilter.seekRead(d.reader, WMAFormatFilter.numSamples(d.reader)), 0);
    EXPECT_EQ(WMAFormatFilter.openWrite(&WMAFormatFilter, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(WmaFiles, WaveReadsLikeFfmpeg) {
    const Loaded w = loadWave(path("wavwma.wav"));
    ASSERT_TRUE(w.opened) << w.error;
    EXPECT_EQ(w.format.coderTag, 70);
    EXPECT_EQ(w.format.containerTag, 3);
    // The total counts every block; the decoder's delay may leave a frame of it out. What is read
    // is ffmpeg's decoding (which may leave out one more frame at the end).
    const std::vector<float> want = reference(path("wavwma.wav"));
    EXPECT_LE(w.samples.size(), size_t(w.length) * 2);
    EXPECT_GE(w.samples.size() + 2048 * 2, size_t(w.length) * 2);
    ASSERT_GE(w.samples.size(), want.size());
    expectSame(std::vector<float>(w.samples.begin(), w.samples.begin() + long(want.size())), want, "wave");
    // WMA 1 with its natural 22-byte fmt chunk.
    const Loaded v1 = loadWave(path("wavwma1.wav"));
    ASSERT_TRUE(v1.opened) << v1.error;
    EXPECT_EQ(v1.format.coderTag, 69);
    const std::vector<float> want1 = reference(path("wavwma1.wav"));
    ASSERT_GE(v1.samples.size(), want1.size());
    expectSame(std::vector<float>(v1.samples.begin(), v1.samples.begin() + long(want1.size())), want1, "wave v1");
}

TEST_F(WmaFiles, WaveTotalFromFactOrData) {
    Chunks c(wave());
    ASSERT_NE(c.find("fmt "), nullptr);
    ASSERT_NE(c.find("data"), nullptr);
    const uint16_t align = uint16_t((*c.find("fmt "))[12] | (*c.find("fmt "))[13] << 8);
    const int64_t computed = int64_t(c.find("data")->size() / align) * 2048;
    const int64_t decoded = int64_t(loadWave(path("wavwma.wav")).samples.size() / 2);
    struct Case {
        int64_t fact;
        int64_t want;
    };
    for (const Case& k : {Case{computed - 4, computed - 4}, Case{computed - 10, computed}, Case{computed + 1, computed},
                          Case{computed, computed}}) {
        Chunks p(wave());
        std::vector<uint8_t>* fact = p.find("fact");
        ASSERT_NE(fact, nullptr);
        wr32(*fact, 0, uint32_t(k.fact));
        dir->write("fact.wav", p.build());
        const Loaded w = loadWave(path("fact.wav"));
        ASSERT_TRUE(w.opened);
        EXPECT_EQ(w.length, k.want) << k.fact;
        EXPECT_EQ(int64_t(w.samples.size() / 2), std::min(k.want, decoded)) << k.fact;
    }
}

TEST_F(WmaFiles, WaveSizesOfZeroAndEmptyFiles) {
    Chunks c(wave());
    dir->write("zero.wav", c.build(true, true));
    const Loaded z = loadWave(path("zero.wav"));
    ASSERT_TRUE(z.opened) << z.error;
    EXPECT_GT(z.samples.size(), 44100u * 2);

    // Nothing after the data header.
    c.find("data")->clear();
    dir->write("empty.wav", c.build(true, true));
    LogCapture log;
    const Loaded e = loadWave(path("empty.wav"));
    EXPECT_FALSE(e.opened);
    EXPECT_EQ(e.error, 64);
    bool said = false;
    for (const std::string& line : log.lines())
        said = said || line.find("File is Empty") != std::string::npos;
    EXPECT_TRUE(said);
}

TEST_F(WmaFiles, WaveDataBeforeFactWarns) {
    Chunks c(wave());
    auto& l = c.list;
    auto fact = std::find_if(l.begin(), l.end(), [](const auto& x) { return x.first == "fact"; });
    ASSERT_NE(fact, l.end());
    auto moved = *fact;
    l.erase(fact);
    l.push_back(moved);
    dir->write("late.wav", c.build());
    LogCapture log;
    const Loaded w = loadWave(path("late.wav"));
    ASSERT_TRUE(w.opened);
    bool warned = false;
    for (const std::string& line : log.lines())
        warned = warned || line.find("WAVEWMA: The fact chunk is invalid or missing!") != std::string::npos;
    EXPECT_TRUE(warned);
    const uint16_t align = uint16_t((*c.find("fmt "))[12] | (*c.find("fmt "))[13] << 8);
    EXPECT_EQ(w.length, int64_t(c.find("data")->size() / align) * 2048);
}

TEST_F(WmaFiles, WaveFmtChunkSizes) {
    const Loaded base = loadWave(path("wavwma.wav"));
    ASSERT_TRUE(base.opened);
    // 30 bytes (2 more after 28): the walk resumes at the chunk's end.
    for (size_t size : {size_t(30), size_t(32), size_t(40)}) {
        Chunks c(wave());
        std::vector<uint8_t>& fmt = *c.find("fmt ");
        fmt.resize(size, 0);
        fmt[16] = uint8_t(size - 18);
        fmt[17] = 0;
        dir->write("fmt.wav", c.build());
        const Loaded w = loadWave(path("fmt.wav"));
        ASSERT_TRUE(w.opened) << size;
        EXPECT_EQ(w.samples.size(), base.samples.size()) << size;
    }
    // Sizes 0 to 64 and broken fields: an error or a read, never a crash.
    for (size_t size = 0; size <= 64; ++size) {
        Chunks c(wave());
        c.find("fmt ")->resize(size, 0);
        dir->write("bad.wav", c.build());
        loadWave(path("bad.wav"));
    }
    struct Patch {
        size_t at;
        uint8_t value;
    };
    for (const Patch& p : {Patch{12, 0}, Patch{2, 0}, Patch{2, 3}}) {
        Chunks c(wave());
        std::vector<uint8_t>& fmt = *c.find("fmt ");
        fmt[p.at] = p.value;
        if (p.at == 12) fmt[13] = 0;
        dir->write("field.wav", c.build());
        const Loaded w = loadWave(path("field.wav"));
        EXPECT_FALSE(w.opened) << p.at;
        EXPECT_EQ(w.error, 4) << p.at;
    }
}

TEST_F(WmaFiles, WaveCutLastBlockAndDataPastTheEnd) {
    std::vector<uint8_t> b = wave();
    b.resize(b.size() - 1000);
    dir->write("cut.wav", b);
    const Loaded w = loadWave(path("cut.wav"));
    ASSERT_TRUE(w.opened);
    EXPECT_GT(w.samples.size(), 0u);
    EXPECT_LE(int64_t(w.samples.size() / 2), w.length);
}

TEST_F(WmaFiles, WaveSeekDropsWithinTheBlock) {
    const Loaded whole = loadWave(path("wavwma.wav"));
    const Loaded from = loadWave(path("wavwma.wav"), "[audio-samples-offset=5000]");
    ASSERT_TRUE(from.opened) << from.error;
    ASSERT_EQ(from.samples.size() + 5000 * 2, whole.samples.size());
    // Frame 5000 at 2048 per block: block 2 is decoded alone and its first 904 frames dropped, so
    // the block after it matches the continuous decode.
    size_t bad = 0;
    const size_t skip = size_t(2048 - 904) * 2 + 2048 * 2;
    for (size_t i = skip; i < from.samples.size(); ++i)
        bad += from.samples[i] != whole.samples[5000 * 2 + i];
    EXPECT_EQ(bad, 0u);
}

} // namespace
