// Tags of iOS application packages (".ipa", ZIP archives): the artwork member and the keys of the
// metadata property list, read through the kit's read-only "archive://" scheme.
#include "zavokit/zk_dict.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr int64_t kAppMaxArtwork = 64ll << 20;

_AUDIOMETADATA* appReadArchive(const std::string& archive) {
    if (archive.rfind("stream://", 0) == 0 || archive.rfind("ddp://", 0) == 0) return nullptr;
    _AUDIOMETADATA* m = nullptr;
    const std::string artwork = archive + "|iTunesArtwork";
    if (ZKIO_FileExists(artwork.c_str())) {
        if (_HFile* s = ZKIO_Open(artwork.c_str(), "r[suppress_messages=1]")) {
            const int64_t size = ZKIO_FileSize(s);
            if (size > 0 && size <= kAppMaxArtwork) {
                std::vector<uint8_t> bytes(static_cast<size_t>(size));
                if (ZKIO_ReadData(s, bytes.data(), size) == size) {
                    m = AUDIOMETADATA_Create();
                    // The package does not say what the picture is: it is taken as JPEG.
                    if (m) AUDIOMETADATA_SetArtwork(m, bytes.data(), size, AUDIOMETADATA_ARTWORK_JPG);
                }
            }
            ZKIO_CloseFile(s);
        }
    }
    const std::string plist = archive + "|iTunesMetadata.plist";
    _ZKDICT* d = ZKIO_FileExists(plist.c_str()) ? ZKDICT_ReadFromPList(plist.c_str()) : nullptr;
    if (d) {
        if (!m) m = AUDIOMETADATA_Create();
        static const struct {
            const char* plistKey;
            const char* key;
        } kKeys[] = {{"artistName", AUDIOMETADATA_KEY_ARTIST},
                     {"itemName", AUDIOMETADATA_KEY_TITLE},
                     {"genre", AUDIOMETADATA_KEY_GENRE},
                     {"playlistName", AUDIOMETADATA_KEY_ALBUM_NAME},
                     {"copyright", "libmirva.metafield.copyright"},
                     {"bundleShortVersionString", "libmirva.metafield.version"}};
        for (const auto& k : kKeys) {
            const char* text = ZKDICT_GetString(d, k.plistKey);
            if (m && text) AUDIOMETADATA_SetMetaData(m, k.key, text);
        }
        int year = 0;
        if (m && ZKDICT_GetDate(d, "releaseDate", &year, nullptr, nullptr) && year > 0)
            AUDIOMETADATA_SetYear(m, unsigned(year));
        ZKDICT_Destroy(d);
    }
    return m;
}

_AUDIOMETADATA* appReadPath(const char* path, const char*) {
    if (!path) return nullptr;
    std::string name(path, strnlen(path, 2047));
    const size_t bar = name.rfind('|');
    if (bar != std::string::npos) {
        // A member's name: the package is the archive it lies in.
        name.resize(bar);
    } else {
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos || name.compare(dot, std::string::npos, ".ipa") != 0) return nullptr;
        name = "archive://" + name;
    }
    try {
        return appReadArchive(name);
    } catch (...) {
        return nullptr;
    }
}

_AUDIOMETADATA* appReadHandle(_HFile* stream, const char* parameters) {
    const char* name = stream ? ZKIO_GetFileName(stream) : nullptr;
    return name ? appReadPath(name, parameters) : nullptr;
}

} // namespace

extern "C" {

const _AUDIOMETAFILTER iTunesAppMetaFilter = {0,       0x1,     "iTunes application package metadata filter",
                                              "iTunesApp", appReadPath, appReadHandle,
                                              nullptr, nullptr, nullptr,
                                              nullptr};

} // extern "C"
