// Arbitrary bytes as a CD master fileset: the input is cut at "@@@@" into DDPID, DDPMS, PQDESCR,
// CDTEXT.BIN and IMAGE.DAT of a fresh folder, which is then resolved, read as audio (image and
// tracks), turned into regions and read for metadata.
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_ddp.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionfilter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

void save(const std::string& path, std::string_view bytes) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

void readAudio(const std::string& name) {
    _AUDIOFILE* file = AUDIO_LoadFileEx(name.c_str(), "AUTO[io-readahead=0]", nullptr);
    if (!file) return;
    std::vector<float> buffer(4096 * 2);
    int64_t total = 0;
    for (int64_t n; (n = AUDIO_ReadIEEEFloat(file, buffer.data(), 4096)) > 0;)
        total += n;
    if (AUDIO_Length(file) > 0 && total > AUDIO_Length(file)) __builtin_trap();
    AUDIO_CloseFile(file);
}

void readRegions(const std::string& name) {
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_READ_STREAM, "DDP");
    _HFile* stream = ZKIO_Open(name.c_str(), "r[suppress_messages=1]");
    if (!f || !stream) return ZKIO_CloseFile(stream), void();
    if (void* reader = f->openStream(stream, "")) {
        const int64_t announced = f->countRegions(reader);
        int64_t got = 0;
        _AUDIOREGION* r = nullptr;
        while (f->readRegion(reader, &r) == 1 && r) {
            if (AUDIOREGION_Length(r) < 0) __builtin_trap();
            AUDIOREGION_Dispose(&r);
            ++got;
        }
        if (got != announced) __builtin_trap();
        f->closeReader(reader);
    }
    ZKIO_CloseFile(stream);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZKLOG_SetDefaultLogger(ZKLOG_CreateLogger([](void*, int, const char*) {}, nullptr));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 262144) return 0;
    static const std::filesystem::path root = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "zavoddpfuzzXXXXXX").string();
        return std::filesystem::path(mkdtemp(templ.data()));
    }();
    static unsigned long run = 0;
    std::error_code ec;
    std::filesystem::remove_all(root / std::to_string(run), ec);
    // A fresh folder each run, so no cached record of an earlier input answers.
    const std::string dir = (root / std::to_string(++run)).string();
    std::filesystem::create_directory(dir, ec);
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const char* names[] = {"DDPID", "DDPMS", "PQDESCR", "CDTEXT.BIN", "IMAGE.DAT"};
    for (const char* name : names) {
        const size_t cut = rest.find("@@@@");
        save(dir + "/" + name, rest.substr(0, cut));
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 4);
    }
    _AUDIODDPIMAGE image;
    AUDIODDP_Resolve(dir.c_str(), &image);
    AUDIODDP_IsDDP(dir.c_str());
    const std::string url = "ddp://" + dir;
    readAudio(url);
    readRegions(url);
    char text[256];
    AUDIODDP_GetAlbumTitle(url.c_str(), text, sizeof text);
    double seconds = 0;
    AUDIODDP_GetProgramStart(url.c_str(), &seconds);
    for (int track = 1; track <= 3; ++track) {
        const std::string name = url + "|track=" + std::to_string(track);
        AUDIODDP_GetTrackOffset(name.c_str(), &seconds);
        readAudio(name);
        if (_AUDIOMETADATA* m = DDP_MetaFilter.readFromPath(name.c_str(), "")) AUDIOMETADATA_Destroy(m);
    }
    return 0;
}
