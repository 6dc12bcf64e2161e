// ID3 tags and MP3 chapters: reading and rendering a tag with a 5 MB picture and 40 text frames
// (beside TagLib), updating the tags of a 200 MB MP3 (beside cp), a WAV tag into a reused chunk
// of a 1 GB file, and 500 chapters written and read back (beside ffprobe -show_chapters).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zavokit/zk_io.h"
#include "zavosignal/audio_id3.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"

namespace {

std::string tempPath(const char* name) {
    const char* t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp") + "/zavo-id3bench-" + std::to_string(getpid()) + "-" + name;
}

_AUDIOMETADATA* bigMetadata() {
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    std::vector<uint8_t> jpeg(5 << 20, 0x5A);
    jpeg[0] = 0xFF, jpeg[1] = 0xD8;
    AUDIOMETADATA_SetArtwork(m, jpeg.data(), int64_t(jpeg.size()), AUDIOMETADATA_ARTWORK_JPG);
    static const char* const keys[] = {"artist", "title", "grouping", "album_name", "album_artist", "composer",
                                       "lyricist", "conductor", "remixer", "publisher", "subtitle", "media",
                                       "language", "copyright", "owner", "isrc", "encodedby", "encodersettings",
                                       "originalartist", "initialkey", "work", "originalyear"};
    for (const char* k : keys)
        AUDIOMETADATA_SetMetaData(m, (std::string(AUDIOMETADATA_FIELD_PREFIX) + k).c_str(), "Some text value");
    for (int i = 0; i < 18; ++i)
        AUDIOMETADATA_SetExtra(m, ("EXTRA" + std::to_string(i)).c_str(), "Extra value");
    return m;
}

// A file of silent MPEG frames (layer III, 128 kbit/s, 44.1 kHz) of about bytes.
void writeMp3(const std::string& path, int64_t bytes, _AUDIOMETADATA* tags) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (tags) {
        _HFile* s = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
        ID3Tag_WriteV2ToHFile(tags, s);
        int64_t n = 0;
        const void* p = ZKIO_GetMemoryStreamData(s, &n);
        std::fwrite(p, 1, size_t(n), f);
        ZKIO_CloseFile(s);
    }
    std::vector<uint8_t> frame(417, 0);
    frame[0] = 0xFF, frame[1] = 0xFB, frame[2] = 0x90, frame[3] = 0x64;
    std::vector<uint8_t> block;
    for (int i = 0; i < 2400; ++i)
        block.insert(block.end(), frame.begin(), frame.end());
    for (int64_t w = 0; w < bytes; w += int64_t(block.size()))
        std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
}

void BM_ReadTag(benchmark::State& state) {
    _AUDIOMETADATA* m = bigMetadata();
    const std::string path = tempPath("read.mp3");
    writeMp3(path, 1 << 20, m);
    for (auto _ : state) {
        _AUDIOMETADATA* r = ID3Tag_LoadFromFile(path.c_str());
        benchmark::DoNotOptimize(r);
        AUDIOMETADATA_Destroy(r);
    }
    std::remove(path.c_str());
    AUDIOMETADATA_Destroy(m);
}
BENCHMARK(BM_ReadTag)->Unit(benchmark::kMillisecond);

void BM_ReadTag_TagLibPeer(benchmark::State& state) {
    _AUDIOMETADATA* m = bigMetadata();
    const std::string path = tempPath("readtl.mp3");
    writeMp3(path, 1 << 20, m);
    for (auto _ : state) {
        TagLib::FileStream io(path.c_str(), true);
        TagLib::MPEG::File f(&io, TagLib::ID3v2::FrameFactory::instance(), false);
        benchmark::DoNotOptimize(f.ID3v2Tag()->frameList().size());
    }
    std::remove(path.c_str());
    AUDIOMETADATA_Destroy(m);
}
BENCHMARK(BM_ReadTag_TagLibPeer)->Unit(benchmark::kMillisecond);

void BM_RenderTag(benchmark::State& state) {
    _AUDIOMETADATA* m = bigMetadata();
    for (auto _ : state) {
        _HFile* s = ZKIO_CreateMemoryStream(nullptr, nullptr, 0);
        benchmark::DoNotOptimize(ID3Tag_WriteV2ToHFile(m, s));
        ZKIO_CloseFile(s);
    }
    AUDIOMETADATA_Destroy(m);
}
BENCHMARK(BM_RenderTag)->Unit(benchmark::kMillisecond);

void BM_RenderTag_TagLibPeer(benchmark::State& state) {
    _AUDIOMETADATA* m = bigMetadata();
    const std::string path = tempPath("rendertl.mp3");
    writeMp3(path, 1 << 16, m);
    TagLib::FileStream io(path.c_str(), true);
    TagLib::MPEG::File f(&io, TagLib::ID3v2::FrameFactory::instance(), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.ID3v2Tag()->render(TagLib::ID3v2::v3).size());
    std::remove(path.c_str());
    AUDIOMETADATA_Destroy(m);
}
BENCHMARK(BM_RenderTag_TagLibPeer)->Unit(benchmark::kMillisecond);

void BM_UpdateMp3_200MB(benchmark::State& state) {
    const std::string path = tempPath("big.mp3");
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(m, "Title");
    writeMp3(path, 200ll << 20, m);
    int n = 0;
    for (auto _ : state) {
        AUDIOMETADATA_SetArtist(m, ("Artist " + std::to_string(++n)).c_str());
        if (!AUDIOMETADATA_UpdateFile(m, path.c_str(), 13, nullptr)) state.SkipWithError("update failed");
    }
    std::remove(path.c_str());
    AUDIOMETADATA_Destroy(m);
}
BENCHMARK(BM_UpdateMp3_200MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The filter's rewrite alone: the driver then syncs the new file to disk before it takes the
// old one's name, which cp does not do.
void BM_UpdateMp3_200MB_RewriteOnly(benchmark::State& state) {
    const std::string path = tempPath("bigrw.mp3");
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(m, "Title");
    writeMp3(path, 200ll << 20, m);
    AUDIOMETADATA_SetArtist(m, "Artist");
    for (auto _ : state) {
        if (MP3MetaFilter.updateFile(m, path.c_str(), (path + ".new").c_str()) != 1)
            state.SkipWithError("update failed");
    }
    std::remove(path.c_str());
    std::remove((path + ".new").c_str());
    AUDIOMETADATA_Destroy(m);
}
BENCHMARK(BM_UpdateMp3_200MB_RewriteOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UpdateMp3_200MB_CpPeer(benchmark::State& state) {
    const std::string path = tempPath("bigcp.mp3");
    writeMp3(path, 200ll << 20, nullptr);
    for (auto _ : state) {
        if (std::system(("cp " + path + " " + path + ".copy").c_str()) != 0) state.SkipWithError("cp failed");
    }
    std::remove(path.c_str());
    std::remove((path + ".copy").c_str());
}
BENCHMARK(BM_UpdateMp3_200MB_CpPeer)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WavTagIntoReusedChunk_1GB(benchmark::State& state) {
    const std::string path = tempPath("big.wav");
    // A sparse 1 GB data chunk followed by a 64 KiB "id3 " chunk.
    const int64_t data = 1ll << 30;
    std::vector<uint8_t> h = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                              1,   0,   2,   0,   0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0,
                              'd', 'a', 't', 'a'};
    auto put32 = [&](uint32_t x) {
        for (int i = 0; i < 4; ++i)
            h.push_back(uint8_t(x >> (8 * i)));
    };
    put32(uint32_t(data));
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(h.data(), 1, h.size(), f);
    std::fseek(f, long(h.size() + data), SEEK_SET);
    std::vector<uint8_t> chunk = {'i', 'd', '3', ' ', 0, 0, 1, 0};
    chunk.resize(8 + 65536, 0);
    std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fclose(f);
    const uint32_t riff = uint32_t(h.size() + data + chunk.size() - 8);
    f = std::fopen(path.c_str(), "r+b");
    std::fseek(f, 4, SEEK_SET);
    std::fwrite(&riff, 4, 1, f);
    std::fclose(f);
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(m, "Title");
    const _AUDIOMETAFILTER* filter = &WAVID3MetaFilter;
    for (auto _ : state) {
        _HFile* s = ZKIO_Open(path.c_str(), "u");
        if (!filter->writeToHandle(m, s)) state.SkipWithError("write failed");
        ZKIO_CloseFile(s);
    }
    std::remove(path.c_str());
    AUDIOMETADATA_Destroy(m);
}
BENCHMARK(BM_WavTagIntoReusedChunk_1GB)->Unit(benchmark::kMillisecond);

void BM_Chapters500(benchmark::State& state) {
    const std::string path = tempPath("chap.mp3");
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(m, "Title");
    writeMp3(path, 4 << 20, m);
    _TAGLIB_CHAPTERS* c = TAGLIB_MPEG_AllocChapters(500);
    for (int i = 0; i < 500; ++i) {
        c->entries[i].start = i;
        c->entries[i].end = i + 1;
        c->entries[i].title = strdup(("Chapter " + std::to_string(i)).c_str());
    }
    c->count = 500;
    for (auto _ : state) {
        _HFile* s = ZKIO_Open(path.c_str(), "u");
        if (!TAGLIB_MPEG_WriteChaptersToHFile(s, c)) state.SkipWithError("write failed");
        ZKIO_Seek(s, 0, 0);
        _TAGLIB_CHAPTERS* back = TAGLIB_MPEG_ReadChaptersFromHFile(s);
        if (!back || back->count != 500) state.SkipWithError("read failed");
        TAGLIB_MPEG_FreeChapters(back);
        ZKIO_CloseFile(s);
    }
    TAGLIB_MPEG_FreeChapters(c);
    std::remove(path.c_str());
    AUDIOMETADATA_Destroy(m);
}
BENCHMARK(BM_Chapters500)->Unit(benchmark::kMillisecond);

void BM_Chapters500_FfprobePeer(benchmark::State& state) {
    const std::string path = tempPath("chap-peer.mp3");
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    AUDIOMETADATA_SetTitle(m, "Title");
    writeMp3(path, 4 << 20, m);
    _TAGLIB_CHAPTERS* c = TAGLIB_MPEG_AllocChapters(500);
    for (int i = 0; i < 500; ++i) {
        c->entries[i].start = i;
        c->entries[i].end = i + 1;
        c->entries[i].title = strdup(("Chapter " + std::to_string(i)).c_str());
    }
    c->count = 500;
    _HFile* s = ZKIO_Open(path.c_str(), "u");
    TAGLIB_MPEG_WriteChaptersToHFile(s, c);
    ZKIO_CloseFile(s);
    TAGLIB_MPEG_FreeChapters(c);
    for (auto _ : state) {
        if (std::system(("ffprobe -v error -show_chapters " + path + " >/dev/null").c_str()) != 0)
            state.SkipWithError("ffprobe failed");
    }
    std::remove(path.c_str());
    AUDIOMETADATA_Destroy(m);
}
BENCHMARK(BM_Chapters500_FfprobePeer)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
