// Reading regions from region files, from the region chunks of an audio file, from an audio
// file handle and from metadata chapters, into a signal or a plain list.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/object/signal_regions_access.h"
#include "regions/region_filter_internal.h"
#include "regions/region_internal.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_notify.h"
#include "zavokit/zk_text.h"
#include "zavosignal/audio_customtrack.h"
#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionfilter.h"
#include "zavosignal/audio_regionquery.h"

using namespace zavo::regions;
using zavo::signal::regions_access::noticeParent;
using zavo::signal::regions_access::sendNotice;
using zavo::signal::regions_access::signalFormat;

namespace {

const char* describe(const _AUDIOREGIONFILTER* f) {
    return f && f->description ? f->description : "unknown";
}

struct TrackMaps {
    int32_t track[AUDIOREGION_MAX_TRACKS];
    int32_t parent[AUDIOREGION_MAX_TRACKS];
    TrackMaps() {
        for (int i = 0; i < AUDIOREGION_MAX_TRACKS; ++i)
            track[i] = parent[i] = -1;
    }
};

bool property(const _AUDIOREGIONFILTER* f, void* reader, int track, int number, char* buffer) {
    buffer[0] = '\0';
    return f->getTrackProperty(reader, track, number, buffer, AUDIOREGIONFILTER_PROP_SIZE) == 1;
}

// Carries the file's track table into the signal (when there is one); false when the reader
// cannot give it. Track indexes of the file never exceed the maps: more than 24 tracks fail.
bool readTrackTable(_AUDIOSIGNAL* signal, const _AUDIOREGIONFILTER* f, void* reader, TrackMaps& maps,
                    int32_t flags) {
    int32_t options = flags;
    if (!(f->flags & AUDIOREGIONFILTER_MULTITRACK)) {
        if (f->getTrackOptions) f->getTrackOptions(reader, 0, &options);
        if (signal) {
            _AUDIOREGIONTRACK* t0 = AUDIOSIGNAL_GetRegionTrack(signal, 0);
            if (t0)
                AUDIOSIGNAL_SetRegionTrackOptions(signal, t0, t0->options | static_cast<uint32_t>(options));
        }
        return true;
    }
    if (!f->countTracks || !f->getTrackProperty) return false;
    const int count = f->countTracks(reader);
    if (count < 0 || count > AUDIOREGION_MAX_TRACKS) {
        ZKDEBUG_Log(4, "AUDIORGN: filter \"%s\" gives %d region tracks (at most %d)", describe(f), count,
                    AUDIOREGION_MAX_TRACKS);
        return false;
    }
    _ZKtime fileTime{};
    if (!f->fileTime || !f->fileTime(&fileTime, reader)) ZKUTILS_GetZKtime(&fileTime);

    char uniqId[AUDIOREGIONFILTER_PROP_SIZE], label[AUDIOREGIONFILTER_PROP_SIZE];
    char text[AUDIOREGIONFILTER_PROP_SIZE];
    for (int i = 0; i < count; ++i) {
        if (!property(f, reader, i, AUDIOREGIONFILTER_PROP_UNIQID, uniqId) ||
            !property(f, reader, i, AUDIOREGIONFILTER_PROP_LABEL, label))
            return false;
        if (f->getTrackOptions) f->getTrackOptions(reader, i, &options);
        if (!signal) continue;
        const int index =
            AUDIOSIGNAL_AddRegionTrackEx(signal, uniqId, label, f->fileType, static_cast<uint32_t>(options));
        if (index < 0) continue;
        _AUDIOREGIONTRACK* track = AUDIOSIGNAL_GetRegionTrack(signal, index);
        _ZKtime now{};
        ZKUTILS_GetZKtime(&now);
        AUDIOSIGNAL_SetRegionTrackTimestamps(signal, track, fileTime, now);
        if (property(f, reader, i, AUDIOREGIONFILTER_PROP_COLOR, text))
            AUDIOCUSTOMTRACK_AdoptColorHint(uniqId, static_cast<uint32_t>(ZKSTRING_toDouble(text)));
        if (property(f, reader, i, AUDIOREGIONFILTER_PROP_TEXTCOLOR, text))
            AUDIOCUSTOMTRACK_AdoptTextColorHint(uniqId, static_cast<uint32_t>(ZKSTRING_toDouble(text)));
        if (property(f, reader, i, AUDIOREGIONFILTER_PROP_FILETYPE, text)) {
            const int type = AUDIOCUSTOMTRACK_FileTypeFromString(text);
            if (type >= 0 && type <= 6) AUDIOSIGNAL_SetRegionTrackFileType(signal, track, type);
        }
        AUDIOCUSTOMTRACK_SetUseAsGlobalDefault(uniqId, true);
        if (property(f, reader, i, AUDIOREGIONFILTER_PROP_LINKEDTO, text) && text[0]) {
            const int above = AUDIOSIGNAL_FindRegionTrackIndex(signal, text);
            // A track named as linked to itself is left unlinked.
            if (above >= 0 && above != index) {
                _AUDIOREGIONTRACK* aboveTrack = AUDIOSIGNAL_GetRegionTrack(signal, above);
                if (AUDIOSIGNAL_GetLinkedToIndex(signal, track) == above ||
                    AUDIOSIGNAL_LinkRegionTrack(signal, track, aboveTrack))
                    maps.parent[i] = above;
            }
        }
        maps.track[i] = index;
    }
    return true;
}

// The read into a signal. The reader is closed in every case.
int coreRead(_AUDIOSIGNAL* signal, const _AUDIOREGIONFILTER* f, void* reader, uint64_t id, int32_t flags) {
    if (!reader) return 0;
    const bool keepChanges = flags & AUDIOREGION_READ_KEEPCHANGES;
    const bool external = flags & AUDIOREGION_READ_EXTERNAL;
    if (!keepChanges && AUDIOSIGNAL_HasChangesEx(signal, 7)) {
        ZKDEBUG_Error(-1, "AUDIOSIGNAL_ReadRegions: Trying to read regions in a modified AUDIOSIGNAL.");
        f->closeReader(reader);
        return 0;
    }
    TrackMaps maps;
    if (!readTrackTable(signal, f, reader, maps, flags)) {
        f->closeReader(reader);
        return 0;
    }
    const int64_t estimate = f->countRegions ? f->countRegions(reader) : -1;
    ZKDEBUG_Log(8, "AUDIORGN: reading regions with filter \"%s\" (estimated regions: %d)", describe(f),
                static_cast<int>(estimate));

    const double end = AUDIOSIGNAL_Length(signal);
    const bool noDuplicates = f->flags & AUDIOREGIONFILTER_NODUPLICATES;
    EmbeddedReadState embedded;
    int64_t parsed = 0;
    double lastPercent = 0.0;
    int rs = 1;
    bool aborted = false, interrupted = false;
    for (;;) {
        _AUDIOREGION* region = nullptr;
        rs = f->readRegion(reader, &region);
        if (rs != 1) {
            if (region) AUDIOREGION_Dispose(&region);
            aborted = true;
            break;
        }
        if (!region) break;
        ++parsed;
        if (AUDIOREGION_End(region) > end) AUDIOREGION_SetEnd(region, end);
        if (extractEmbedded(signal, region, embedded, flags)) {
            AUDIOREGION_Dispose(&region);
        } else {
            const int fileTrack = AUDIOREGION_GetTrackIndex(region);
            int track = fileTrack, parent = -1;
            if (fileTrack >= 0 && fileTrack < AUDIOREGION_MAX_TRACKS && maps.track[fileTrack] >= 0) {
                track = maps.track[fileTrack];
                parent = maps.parent[fileTrack];
            }
            if (AUDIOSIGNAL_InsertRegionEx(signal, region, track, parent, noDuplicates, -1.0)) {
                AUDIOREGION_SetSaved(region, true);
                AUDIOREGION_SetChanged(region, false);
            } else {
                AUDIOREGION_Dispose(&region);
            }
        }
        if (estimate > 0) {
            const double percent = static_cast<double>(parsed) * 100.0 / static_cast<double>(estimate);
            if (percent - lastPercent > 0.1) {
                lastPercent = percent;
                int64_t done = parsed, total = estimate;
                if (sendNotice(signal, id, AUDIOSIGNAL_READREGION_PROGRESS, &done, &total) != 1) {
                    interrupted = aborted = true;
                    break;
                }
            }
        }
    }
    ZKDICT_Destroy(embedded.tracks);
    embedded.tracks = nullptr;
    if (f->getMetadata) {
        _AUDIOMETADATA* metadata = f->getMetadata(reader);
        if (metadata) {
            if (!AUDIOSIGNAL_Metadata(signal)) AUDIOSIGNAL_CreateMetadata(signal);
            AUDIOMETADATA_Merge(AUDIOSIGNAL_Metadata(signal), metadata);
        }
    }
    if (aborted) {
        ZKDEBUG_Log(
            4, "AUDIORGN: filter \"%s\" aborted while reading regions (interrupted=%d, rs=%d, parsed=%u)",
            describe(f), interrupted ? 1 : 0, rs, static_cast<unsigned>(parsed));
        f->closeReader(reader);
        if (!keepChanges) AUDIOSIGNAL_ResetChanges(signal);
        if (external) AUDIOSIGNAL_ResetRegionsChanges(signal);
        if (interrupted) sendNotice(signal, id, AUDIOSIGNAL_READREGION_INTERRUPT);
        return 0;
    }
    if (f->closeReader(reader) != 1) {
        ZKDEBUG_Log(4, "AUDIORGN: filter \"%s\" failed while closing input after reading %u regions",
                    describe(f), static_cast<unsigned>(parsed));
        return 0;
    }
    ZKDEBUG_Log(8, "AUDIORGN: filter \"%s\" finished reading %u regions", describe(f),
                static_cast<unsigned>(parsed));
    if (!keepChanges) AUDIOSIGNAL_ResetChanges(signal);
    if (external) AUDIOSIGNAL_ResetRegionsChanges(signal);
    return 1;
}

_ZKLIST* listRead(_ZKLIST* list, const _AUDIOREGIONFILTER* f, void* reader, int32_t flags) {
    TrackMaps maps;
    if (!readTrackTable(nullptr, f, reader, maps, flags)) {
        f->closeReader(reader);
        return list;
    }
    for (;;) {
        _AUDIOREGION* region = nullptr;
        if (f->readRegion(reader, &region) != 1 || !region) {
            if (region) AUDIOREGION_Dispose(&region);
            break;
        }
        const int fileTrack = AUDIOREGION_GetTrackIndex(region);
        if (fileTrack >= 0 && fileTrack < AUDIOREGION_MAX_TRACKS && maps.track[fileTrack] >= 0)
            AUDIOREGION_SetTrackIndex(region, maps.track[fileTrack]);
        if (!list) list = ZKLIST_Create();
        if (!list || !ZKLIST_Append(list, region)) {
            AUDIOREGION_Dispose(&region);
            break;
        }
    }
    f->closeReader(reader);
    return list;
}

// Filter and reader for a region file by name: read by name, else from another source.
void* openByName(const char* fileName, const char* format, const _AUDIOREGIONFILTER** filter) {
    std::string name, params;
    decodeFormat(format, name, params);
    *filter = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_READ_FILE, name.c_str());
    if (*filter) return (*filter)->openFile(fileName, params.c_str());
    *filter = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_READ_OTHER, name.c_str());
    if (*filter) return (*filter)->openOther(fileName, params.c_str());
    return nullptr;
}

} // namespace

extern "C" {

AUDIO_API int AUDIOSIGNAL_ReadRegionsEx(_AUDIOSIGNAL* signal, const char* fileName, const char* regionFormat,
                                        int32_t flags) {
    if (!signal) return 0;
    const uint64_t id = ZKNOTIFY_GetUniqID();
    if (sendNotice(signal, id, AUDIOSIGNAL_READREGION_START, noticeParent(signal)) != 1) return 0;
    const _AUDIOREGIONFILTER* filter = nullptr;
    void* reader = fileName ? openByName(fileName, regionFormat, &filter) : nullptr;
    if (reader && coreRead(signal, filter, reader, id, flags | AUDIOREGION_READ_EXTERNAL) == 1)
        return sendNotice(signal, id, AUDIOSIGNAL_READREGION_END) ? 1 : 0;
    sendNotice(signal, id, AUDIOSIGNAL_READREGION_FAIL);
    return 0;
}

AUDIO_API int AUDIOSIGNAL_ReadRegionsFromHFileEx(_AUDIOSIGNAL* signal, _HFile* stream,
                                                 const char* regionFormat, int32_t flags) {
    if (!signal) return 0;
    const uint64_t id = ZKNOTIFY_GetUniqID();
    if (sendNotice(signal, id, AUDIOSIGNAL_READREGION_START, noticeParent(signal)) != 1) return 0;
    std::string name, params;
    decodeFormat(regionFormat, name, params);
    _AUDIOREGIONFILTER* candidates[8];
    int count = 0;
    if (!name.empty() && name != "AUTO") {
        candidates[0] = AUDIO_SelectRegionFilter(AUDIOREGIONFILTER_READ_STREAM, stream, name.c_str());
        if (candidates[0]) count = 1;
    }
    if (count == 0)
        count = AUDIO_FindRegionFiltersByContainer(AUDIOREGIONFILTER_READ_STREAM,
                                                   signalFormat(signal).containerTag, candidates, 8);
    if (count == 0) {
        sendNotice(signal, id, AUDIOSIGNAL_READREGION_END);
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        const _AUDIOREGIONFILTER* f = candidates[i];
        ZKDEBUG_Log(8, "AUDIORGN: trying embedded region filter \"%s\" on container %u", describe(f),
                    static_cast<unsigned>(signalFormat(signal).containerTag));
        void* reader = f->openStream(stream, params.c_str());
        if (!reader) {
            ZKDEBUG_Log(8, "AUDIORGN: embedded region filter \"%s\" did not open handle", describe(f));
            continue;
        }
        if (coreRead(signal, f, reader, id, flags) != 1) {
            ZKDEBUG_Log(4, "AUDIORGN: embedded region read failed on filter \"%s\"", describe(f));
            sendNotice(signal, id, AUDIOSIGNAL_READREGION_FAIL);
            return 0;
        }
    }
    return sendNotice(signal, id, AUDIOSIGNAL_READREGION_END) ? 1 : 0;
}

AUDIO_API int AUDIOSIGNAL_ReadRegionsFromHAFileEx(_AUDIOSIGNAL* signal, _AUDIOFILE* audioFile,
                                                  int32_t flags) {
    if (!signal || !audioFile) return 0;
    while (_AUDIOREGION* region = AUDIO_GetRegion(audioFile)) {
        if (AUDIOSIGNAL_InsertRegionEx(signal, region, 0, -1, false, -1.0)) {
            AUDIOREGION_SetSaved(region, true);
            AUDIOREGION_SetChanged(region, false);
        } else {
            AUDIOREGION_Dispose(&region);
        }
    }
    if (!(flags & AUDIOREGION_READ_KEEPCHANGES)) AUDIOSIGNAL_ResetChanges(signal);
    return 1;
}

AUDIO_API _ZKLIST* AUDIO_ReadRegionsEx(_ZKLIST* list, const char* fileName, const char* regionFormat,
                                       int32_t flags) {
    if (!fileName) return nullptr;
    const _AUDIOREGIONFILTER* filter = nullptr;
    void* reader = openByName(fileName, regionFormat, &filter);
    if (!reader) return nullptr;
    return listRead(list, filter, reader, flags);
}

AUDIO_API _ZKLIST* AUDIO_ReadRegionsFromHFileEx(_ZKLIST* list, _HFile* stream, const char* regionFormat,
                                                int32_t flags) {
    if (!stream) return list;
    std::string name, params;
    decodeFormat(regionFormat, name, params);
    const _AUDIOREGIONFILTER* f =
        AUDIO_SelectRegionFilter(AUDIOREGIONFILTER_READ_STREAM, stream, name.c_str());
    if (!f) return list;
    void* reader = f->openStream(stream, params.c_str());
    if (!reader) return list;
    return listRead(list, f, reader, flags);
}

AUDIO_API _ZKLIST* AUDIO_ReadRegionsFromHAudioFileEx(_ZKLIST* list, _AUDIOFILE* audioFile,
                                                     int32_t /*ignored*/) {
    if (!audioFile) return list;
    while (_AUDIOREGION* region = AUDIO_GetRegion(audioFile)) {
        if (!list) list = ZKLIST_Create();
        if (!list || !ZKLIST_Append(list, region)) {
            AUDIOREGION_Dispose(&region);
            break;
        }
    }
    return list;
}

AUDIO_API _ZKLIST* AUDIO_GetRegionsFromMetadataChaptersEx(_ZKLIST* list, _AUDIOMETADATA* metadata,
                                                          int32_t /*ignored*/) {
    if (!metadata) return list;
    const unsigned last = AUDIOMETADATA_GetChaperLastIndex(metadata);
    for (unsigned i = 1; i <= last; ++i) {
        double seconds = 0.0;
        const char* title = AUDIOMETADATA_GetChapter(metadata, i, &seconds);
        if (!title) continue;
        _AUDIOREGION* marker = AUDIOREGION_CreateEx2(title, nullptr, nullptr, AUDIOREGION_KIND_MARKER, 0.0);
        if (!marker) break;
        AUDIOREGION_SetBegin(marker, seconds);
        if (!list) list = ZKLIST_Create();
        if (!list || !ZKLIST_Append(list, marker)) {
            AUDIOREGION_Dispose(&marker);
            break;
        }
    }
    return list;
}

AUDIO_API int AUDIO_DeleteRegionsList(_ZKLIST* list) {
    if (!list) return 0;
    bool ok = true;
    while (ZKLIST_Count(list) > 0) {
        auto* region = static_cast<_AUDIOREGION*>(ZKLIST_Pop(list));
        if (!region || !AUDIOREGION_Dispose(&region)) ok = false;
    }
    if (!ZKLIST_DestroyEx(list)) ok = false;
    return ok ? 1 : 0;
}

} // extern "C"
