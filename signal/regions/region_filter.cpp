// The region filter registry: built-in descriptors, added descriptors and the lookups, and the
// naming and discovery of region files beside an audio file.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "regions/region_filter_internal.h"
#include "regions/region_labels.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_dictwrite.h"
#include "zavokit/zk_settings.h"
#include "zavosignal/audio_param.h"

// Descriptors of formats whose readers and writers live in their own files; until those exist
// they carry only their names and flags, and the access tests pass them over.
namespace {

_AUDIOREGIONFILTER makeDescriptor(int16_t tag, const char* name, const char* description, const char* label,
                                  const char* longDescription, const char* dialog, const char* extensions,
                                  int32_t fileType, uint32_t flags, uint32_t selection) {
    _AUDIOREGIONFILTER f{};
    f.containerTag = tag;
    std::strncpy(f.name, name, sizeof f.name - 1);
    f.description = description;
    f.fileTypeLabel = label;
    f.longDescription = longDescription;
    f.dialogFilter = dialog;
    f.extensions = extensions;
    f.fileType = fileType;
    f.flags = flags;
    f.writeSelection = selection;
    return f;
}

_AUDIOREGIONFILTER FLACRegionFilter =
    makeDescriptor(19, "FLAC", "Flac Chapters", "FLAC", "Read/Write chapters from flac files", nullptr,
                   nullptr, 0, 0xC400, 0x100001);
_AUDIOREGIONFILTER FLACOGGRegionFilter =
    makeDescriptor(16, "FLAC", "Ogg Flac Chapters", "FLAC", "Read chapters from ogg flac files", nullptr,
                   nullptr, 0, 0x4400, 0x100001);
_AUDIOREGIONFILTER OggRegionFilter =
    makeDescriptor(14, "VORBISOGG", "Vorbis/Ogg Chapters", "VORBISOGG",
                   "Read/Write chapters from vorbis/ogg files", nullptr, nullptr, 0, 0xC400, 0x100001);

// Label and subtitle files, defined beside their readers and writers.
using zavo::regions::CSVRegionFilter;
using zavo::regions::CueSheetRegionFilter;
using zavo::regions::PraatTextGridFilter;
using zavo::regions::RttmRegionFilter;
using zavo::regions::SrtRegionFilter;
using zavo::regions::VrdDocRegionFilter;
using zavo::regions::ZAVORECOVERYRegionFilter;
using zavo::regions::ZAVORegionFilter;

// Built-in descriptors in search order.
_AUDIOREGIONFILTER* const kBuiltIn[] = {&W64RegionFilter,     &WaveRegionFilter,         &CafRegionFilter,
                                        &AIFFRegionFilter,    &MP4RegionFilter,          &VrdDocRegionFilter,
                                        &JSonRegionFilter,    &PraatTextGridFilter,      &ZAVORegionFilter,
                                        &DDPRegionFilter,     &ZAVORECOVERYRegionFilter, &SrtRegionFilter,
                                        &CSVRegionFilter,     &CueSheetRegionFilter,     &ASIGRegionFilter,
                                        &WVPACKRegionFilter,  &MP3RegionFilter,          &FLACRegionFilter,
                                        &FLACOGGRegionFilter, &OggRegionFilter,          &RttmRegionFilter};

// Added descriptors in insertion order. Changed only while the library starts and ends.
_AUDIOREGIONFILTER* gAdded[AUDIOREGIONFILTER_MAX_ADDED];
int gAddedCount = 0;

bool sameName(const _AUDIOREGIONFILTER* f, const char* name) {
    return name && std::strncmp(f->name, name, sizeof f->name) == 0;
}

bool hasTag(const _AUDIOREGIONFILTER* f, int tag) {
    if (f->containerTag == tag) return true;
    if (f->moreContainerTags)
        for (const int16_t* t = f->moreContainerTags; *t; ++t)
            if (*t == tag) return true;
    return false;
}

bool hasExtension(const char* name) {
    if (!name) return false;
    const char* slash = std::strrchr(name, '/');
    const char* dot = std::strrchr(name, '.');
    return dot && (!slash || dot > slash) && dot[1] != '\0';
}

std::vector<std::string> splitExtensions(const char* list) {
    std::vector<std::string> out;
    if (!list) return out;
    std::string cur;
    for (const char* p = list;; ++p) {
        if (*p == '|' || *p == '\0') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
            if (!*p) break;
        } else {
            cur += *p;
        }
    }
    return out;
}

bool copyOut(const std::string& text, char* out, int size) {
    if (!out || size <= 0 || text.size() >= static_cast<size_t>(size)) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

} // namespace

namespace zavo::regions {

bool filterSupports(const _AUDIOREGIONFILTER* f, uint32_t kind) {
    if (!f) return false;
    const bool reads = f->readRegion && f->closeReader;
    const bool writes = f->writeRegion && f->closeWriter;
    switch (kind) {
    case AUDIOREGIONFILTER_READ_FILE:
        return (f->flags & kind) && f->openFile && reads;
    case AUDIOREGIONFILTER_READ_STREAM:
        return (f->flags & kind) && f->openStream && reads;
    case AUDIOREGIONFILTER_READ_OTHER:
        return (f->flags & kind) && f->openOther && reads;
    case AUDIOREGIONFILTER_WRITE_FILE:
        return (f->flags & kind) && f->createFile && writes;
    case AUDIOREGIONFILTER_WRITE_STREAM:
        return (f->flags & kind) && f->createInStream && writes;
    case AUDIOREGIONFILTER_WRITE_OTHER:
        return (f->flags & kind) && f->createOther && writes;
    case AUDIOREGIONFILTER_READ_CHAPTERS:
    case AUDIOREGIONFILTER_WRITE_CHAPTERS:
        return (f->flags & kind) != 0;
    default:
        return false;
    }
}

std::vector<_AUDIOREGIONFILTER*> filtersInOrder() {
    std::vector<_AUDIOREGIONFILTER*> all(gAdded, gAdded + gAddedCount);
    all.insert(all.end(), std::begin(kBuiltIn), std::end(kBuiltIn));
    return all;
}

bool decodeFormat(const char* format, std::string& name, std::string& params) {
    name.clear();
    params.clear();
    if (!format || !*format) return true;
    const size_t size = std::strlen(format) + 1;
    std::vector<char> nameBuf(AUDIO_PARAM_NAME_SIZE, '\0');
    std::vector<char> paramBuf(size, '\0');
    AUDIO_DecodeParameter(format, nameBuf.data(), paramBuf.data(), static_cast<int>(size));
    name = nameBuf.data();
    params = paramBuf.data();
    return !name.empty();
}

std::string replaceExtension(const std::string& name, const std::string& ext) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasDot ? name.substr(0, dot) : name) + "." + ext;
}

} // namespace zavo::regions

using namespace zavo::regions;

extern "C" {

AUDIO_API ReturnStatus AUDIO_LoadRegionFilters(void) {
    return 1;
}

AUDIO_API ReturnStatus AUDIO_InitializeRegionFilters(void) {
    for (_AUDIOREGIONFILTER* f : kBuiltIn)
        if (f->initialize) f->initialize();
    return 1;
}

AUDIO_API ReturnStatus AUDIO_FinalizeRegionFilters(void) {
    for (int i = 0; i < gAddedCount; ++i)
        if (gAdded[i]->finalize) gAdded[i]->finalize();
    for (_AUDIOREGIONFILTER* f : kBuiltIn)
        if (f->finalize) f->finalize();
    return 1;
}

AUDIO_API int AUDIO_AddRegionFilter(_AUDIOREGIONFILTER* filter) {
    if (!filter || gAddedCount >= AUDIOREGIONFILTER_MAX_ADDED) return 0;
    for (_AUDIOREGIONFILTER* f : filtersInOrder())
        if (sameName(f, filter->name)) return 0;
    gAdded[gAddedCount++] = filter;
    return filter->initialize ? filter->initialize() : 1;
}

AUDIO_API int AUDIO_DelRegionFilter(_AUDIOREGIONFILTER* filter) {
    if (!filter) return 0;
    for (int i = 0; i < gAddedCount; ++i) {
        if (gAdded[i] != filter) continue;
        gAdded[i] = gAdded[gAddedCount - 1];
        --gAddedCount;
        return filter->finalize ? filter->finalize() : 1;
    }
    return 0;
}

AUDIO_API _AUDIOREGIONFILTER* AUDIO_FindRegionFilter(uint32_t kind, const char* name) {
    if (!name) return nullptr;
    for (_AUDIOREGIONFILTER* f : filtersInOrder())
        if (sameName(f, name) && filterSupports(f, kind)) return f;
    return nullptr;
}

AUDIO_API _AUDIOREGIONFILTER* AUDIO_FindRegionFilterContainer(uint32_t kind, int containerTag) {
    for (_AUDIOREGIONFILTER* f : filtersInOrder())
        if (filterSupports(f, kind) && hasTag(f, containerTag)) return f;
    return nullptr;
}

AUDIO_API int AUDIO_FindRegionFiltersByContainer(uint32_t kind, int containerTag, _AUDIOREGIONFILTER** out,
                                                 int max) {
    int n = 0;
    for (_AUDIOREGIONFILTER* f : filtersInOrder()) {
        if (n >= max) break;
        if (!filterSupports(f, kind) || !hasTag(f, containerTag)) continue;
        if (out) out[n] = f;
        ++n;
    }
    return n;
}

AUDIO_API int AUDIO_ContainerSupportRegions(int containerTag) {
    for (_AUDIOREGIONFILTER* f : filtersInOrder())
        if (f->containerTag == containerTag) return 1;
    return 0;
}

AUDIO_API _AUDIOREGIONFILTER* AUDIO_SelectRegionFilter(uint32_t kind, _HFile* stream, const char* name) {
    if (!name) return nullptr;
    const bool automatic = std::strcmp(name, "AUTO") == 0;
    for (_AUDIOREGIONFILTER* f : filtersInOrder()) {
        if ((!automatic && !sameName(f, name)) || !filterSupports(f, kind)) continue;
        const uint32_t probed = AUDIOREGIONFILTER_READ_STREAM | AUDIOREGIONFILTER_PROBE;
        if ((f->flags & probed) != probed) return f;
        if (!stream || !f->probe || !ZKIO_Seek(stream, 0, SEEK_SET)) continue;
        if (f->probe(stream)) return f;
    }
    return nullptr;
}

AUDIO_API int AUDIO_GetExternalRegionFilters(_AUDIOREGIONFILTER** out, int max) {
    if (!out || max <= 0) return 0;
    int n = 0;
    for (_AUDIOREGIONFILTER* f : filtersInOrder())
        if ((f->flags & AUDIOREGIONFILTER_EXTERNAL) && n < max) out[n++] = f;
    return n;
}

AUDIO_API const char* AUDIO_GetRegionTrackFileTypeLabel(int fileType) {
    for (_AUDIOREGIONFILTER* f : filtersInOrder())
        if (f->fileType == fileType) return f->fileTypeLabel;
    return nullptr;
}

AUDIO_API int AUDIO_GetRegionFileDescription(const char* audioFile, int fileType, char* outFile,
                                             int outFileSize, char* outFilterName, int outFilterNameSize) {
    if (!audioFile || !outFile || !outFilterName || ZKIO_FileKind(audioFile) != ZKIO_KIND_FILE) return 0;
    for (_AUDIOREGIONFILTER* f : filtersInOrder()) {
        if (f->fileType != fileType) continue;
        if (!(f->flags & AUDIOREGIONFILTER_EXTERNAL) || !f->extensions) return 0;
        if (f->makeFileName) {
            if (!f->makeFileName(audioFile, outFile, outFileSize)) return 0;
        } else {
            const auto exts = splitExtensions(f->extensions);
            if (exts.empty() || !copyOut(replaceExtension(audioFile, exts.front()), outFile, outFileSize))
                return 0;
        }
        return copyOut(std::string(f->name, strnlen(f->name, sizeof f->name)), outFilterName,
                       outFilterNameSize)
                   ? 1
                   : 0;
    }
    return 0;
}

AUDIO_API int AUDIO_DefaultExternalRegionFile(_AUDIOREGIONFILTER* filter, const char* audioFile, char* out,
                                              int size) {
    if (!filter || !audioFile || !out || !filter->extensions) return 0;
    if (std::strncmp(audioFile, "stream://", 9) == 0 || std::strncmp(audioFile, "ddp://", 6) == 0) return 0;
    for (const std::string& ext : splitExtensions(filter->extensions)) {
        const std::string candidate = replaceExtension(audioFile, ext);
        if (ZKIO_FileExists(candidate.c_str()) == 1) return copyOut(candidate, out, size) ? 1 : 0;
    }
    return 0;
}

AUDIO_API int AUDIO_HasExternalRegionFile(const char* audioFile, int fileType, char* outFile, int outFileSize,
                                          char* outFilterName, int outFilterNameSize) {
    if (!audioFile) return 0;
    const int kind = ZKIO_FileKind(audioFile);
    const bool remoteOk = kind == ZKIO_KIND_REMOTE && hasExtension(audioFile) &&
                          ZKSETTINGS_GetBoolEx(nullptr, "libmirva.accept_remote_external_regions=[0]");
    if (kind != ZKIO_KIND_FILE && !remoteOk) return 0;
    for (_AUDIOREGIONFILTER* f : filtersInOrder()) {
        if (f->fileType != fileType || !(f->flags & AUDIOREGIONFILTER_EXTERNAL) || !f->extensions ||
            !f->probe)
            continue;
        if (!ZKIO_ShouldProbeSidecars(audioFile)) continue;
        const size_t room = std::strlen(audioFile) + std::strlen(f->extensions) + 2;
        std::vector<char> candidate(room, '\0');
        const int size = static_cast<int>(room);
        const int made = f->makeFileName
                             ? f->makeFileName(audioFile, candidate.data(), size)
                             : AUDIO_DefaultExternalRegionFile(f, audioFile, candidate.data(), size);
        if (!made || !candidate[0]) continue;
        _HFile* stream = ZKIO_Open(candidate.data(), "r");
        if (!stream) continue;
        const int accepted = f->probe(stream);
        ZKIO_CloseFile(stream);
        if (!accepted) continue;
        if (outFile && !copyOut(candidate.data(), outFile, outFileSize)) return 0;
        if (outFilterName && !copyOut(std::string(f->name, strnlen(f->name, sizeof f->name)), outFilterName,
                                      outFilterNameSize))
            return 0;
        return 1;
    }
    return 0;
}

} // extern "C"
