// Arbitrary recovery bundles: the first two bytes give the manifest's length, the manifest
// follows, the rest is channel 0's block list. The bundle is opened as audio, regions and metadata.
#include "zavokit/zk_debug.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"
#include "zavosignal/audio_regionfilter.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
std::string session, bundle;

void writeFile(const std::string& path, const void* data, size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ZKLOG_SetDefaultLogger(ZKLOG_CreateLogger([](void*, int, const char*) {}, nullptr));
    session = "/tmp/zavo-bundlefuzz-" + std::to_string(::getpid());
    bundle = session + "/manifests/audio_doc.1";
    std::filesystem::create_directories(bundle);
    std::filesystem::create_directories(session + "/blocks");
    std::atexit([] { std::filesystem::remove_all(session); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 16384) return 0;
    const size_t manifestSize = std::min<size_t>(size_t(data[0] | data[1] << 8), size - 2);
    const std::string manifest = bundle + "/manifest.json";
    writeFile(manifest, data + 2, manifestSize);
    writeFile(bundle + "/channel0.blklist", data + 2 + manifestSize, size - 2 - manifestSize);
    const std::string format = "ZAVORECOVERY[cache_dir=" + session + ",uuid=fuzz,io-readahead=0]";
    if (_AUDIOFILE* f = AUDIO_LoadFileEx(manifest.c_str(), format.c_str(), nullptr)) {
        float buffer[4096];
        for (int i = 0; i < 64 && AUDIO_ReadIEEEFloat(f, buffer, 128) > 0; ++i) {
        }
        AUDIO_CloseFile(f);
    }
    if (_ZKLIST* regions = AUDIO_ReadRegionsEx(nullptr, manifest.c_str(), "ZAVORECOVERY", 0))
        AUDIO_DeleteRegionsList(regions);
    if (_AUDIOMETADATA* m = AUDIOMETADATA_Read(manifest.c_str(), 51, format.c_str())) AUDIOMETADATA_Destroy(m);
    return 0;
}
