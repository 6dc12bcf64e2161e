// Writing a signal's regions (or a plain list of regions) into region files, into the audio
// file being saved and into metadata chapters.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/object/signal_regions_access.h"
#include "regions/region_filter_internal.h"
#include "regions/region_internal.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_dictwrite.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_catalog.h"
#include "zavosignal/audio_customtrack.h"
#include "zavosignal/audio_regionfilter.h"
#include "zavosignal/audio_regionquery.h"

using namespace zavo::regions;

namespace {

struct WriteMap {
    int32_t entry[AUDIOREGION_MAX_TRACKS];
    _ZKARRAY* embedded = nullptr;
    WriteMap() { std::fill(std::begin(entry), std::end(entry), -1); }
    ~WriteMap() { ZKARRAY_Destroy(embedded); }
    WriteMap(const WriteMap&) = delete;
    WriteMap& operator=(const WriteMap&) = delete;
};

bool isEmbeddedEntry(int32_t e) {
    return e >= 0 && (e & AUDIOREGION_EMBEDDED_ENTRY);
}

bool fileTypeMatches(_AUDIOSIGNAL* s, _AUDIOREGIONTRACK* t, int fileType) {
    const int type = AUDIOSIGNAL_GetRegionTrackFileType(s, t);
    return fileType == AUDIOREGION_ALL_FILETYPES ? type >= 0 : type == fileType;
}

std::string numberText(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Adds one track with its properties; answers the writer's index for it.
int addTrack(_AUDIOSIGNAL* s, const _AUDIOREGIONFILTER* f, void* writer, int trackIndex, int hint) {
    _AUDIOREGIONTRACK* t = AUDIOSIGNAL_GetRegionTrack(s, trackIndex);
    const char* uniqId = AUDIOREGIONTRACK_GetUniqId(t);
    if (!uniqId) return -1;
    const int index = f->addTrack ? f->addTrack(writer, uniqId) : hint;
    if (!f->setTrackProperty || index < 0) return index;
    const char* label = AUDIOREGIONTRACK_GetLabel(t);
    f->setTrackProperty(writer, index, AUDIOREGIONFILTER_PROP_UNIQID, uniqId);
    f->setTrackProperty(writer, index, AUDIOREGIONFILTER_PROP_LABEL, label ? label : uniqId);
    if (const char* linked = AUDIOSIGNAL_GetLinkedToUniqId(s, t))
        f->setTrackProperty(writer, index, AUDIOREGIONFILTER_PROP_LINKEDTO, linked);
    char text[32];
    if (const uint32_t c = AUDIOCUSTOMTRACK_RegionColor(uniqId)) {
        std::snprintf(text, sizeof text, "%u", c);
        f->setTrackProperty(writer, index, AUDIOREGIONFILTER_PROP_COLOR, text);
    }
    if (const uint32_t c = AUDIOCUSTOMTRACK_RegionTextColor(uniqId)) {
        std::snprintf(text, sizeof text, "%u", c);
        f->setTrackProperty(writer, index, AUDIOREGIONFILTER_PROP_TEXTCOLOR, text);
    }
    if (AUDIOSIGNAL_GetRegionTrackUseAsGlobalDefaultEx(s, t, true)) return index;
    if (AUDIOSIGNAL_GetRegionMasterTrackIndex(s) == trackIndex)
        f->setTrackProperty(writer, index, AUDIOREGIONFILTER_PROP_MASTER, "1");
    if (AUDIOSIGNAL_GetRegionTrackUseAsLinkedDefault(s, t))
        f->setTrackProperty(writer, index, AUDIOREGIONFILTER_PROP_LINKEDDEFAULT, "1");
    else if (AUDIOSIGNAL_GetRegionTrackUseAsLinkedDefaultEx(s, t, true))
        return index;
    f->setTrackProperty(writer, index, AUDIOREGIONFILTER_PROP_FONTSIZE,
                        numberText(AUDIOSIGNAL_GetRegionTrackFontSize(s, t)).c_str());
    f->setTrackProperty(writer, index, AUDIOREGIONFILTER_PROP_NUMLINES,
                        std::to_string(AUDIOSIGNAL_GetRegionTrackNumberOfLines(s, t)).c_str());
    return index;
}

// Fills the write map (writer null: only estimating).
void writeTrackTable(_AUDIOSIGNAL* s, const _AUDIOREGIONFILTER* f, void* writer, int fileType,
                     WriteMap& map) {
    int next = 0;
    const int n = std::min(AUDIOSIGNAL_NumRegionTracks(s), AUDIOREGION_MAX_TRACKS);
    for (int j = 0; j < n; ++j) {
        _AUDIOREGIONTRACK* t = AUDIOSIGNAL_GetRegionTrack(s, j);
        if (AUDIOREGIONTRACK_IsDeleted(t) || !fileTypeMatches(s, t, fileType)) continue;
        if (!(f->writeSelection & (1u << j))) {
            map.entry[j] = AUDIOSIGNAL_CollectEmbeddedTracks(s, t, &map.embedded);
        } else if (writer) {
            map.entry[j] = addTrack(s, f, writer, j, next);
            if (map.entry[j] >= 0) next = map.entry[j] + 1;
        } else {
            map.entry[j] = next++;
        }
    }
}

bool selected(uint32_t word, _AUDIOREGION* r) {
    if (AUDIOREGION_IsDeleted(r) && AUDIOREGION_HasChanges(r))
        return AUDIOREGION_IsSaved(r) && (word & AUDIOREGIONFILTER_SELECT_DELETED);
    return (word & AUDIOREGIONFILTER_SELECT_ALL) ||
           ((word & AUDIOREGIONFILTER_SELECT_CHANGED) && AUDIOREGION_HasChanges(r)) ||
           ((word & AUDIOREGIONFILTER_SELECT_SELECTED) && AUDIOREGION_IsSelected(r));
}

bool kindWanted(int32_t flags, _AUDIOREGION* r) {
    const int32_t kinds =
        flags & (AUDIOREGION_WRITE_REGIONS | AUDIOREGION_WRITE_MARKERS | AUDIOREGION_WRITE_LOOPS);
    if (!kinds) return true;
    if (AUDIOREGION_IsMarker(r)) return kinds & AUDIOREGION_WRITE_MARKERS;
    if (AUDIOREGION_IsLoop(r)) return kinds & AUDIOREGION_WRITE_LOOPS;
    return kinds & AUDIOREGION_WRITE_REGIONS;
}

std::vector<_AUDIOREGION*> listRegions(_AUDIOSIGNAL* s, bool topLevelOnly, bool sorted) {
    const int64_t last = std::numeric_limits<int64_t>::max();
    std::vector<_AUDIOREGION*> out;
    const int n = AUDIOSIGNAL_CountRegionsEx(s, nullptr, 0, last, topLevelOnly);
    if (n > 0) {
        out.resize(static_cast<size_t>(n));
        out.resize(static_cast<size_t>(
            std::max(0, AUDIOSIGNAL_GetRegionsEx(s, out.data(), n, nullptr, 0, last, topLevelOnly))));
    }
    if (sorted)
        std::stable_sort(out.begin(), out.end(), [](_AUDIOREGION* a, _AUDIOREGION* b) {
            return AUDIOREGION_Begin(a) < AUDIOREGION_Begin(b);
        });
    return out;
}

// The signal write. The writer is closed in every case.
int signalWrite(_AUDIOSIGNAL* s, _AUDIOREGIONFILTER* f, void* writer, const std::string& params,
                int32_t flags, bool lock, int fileType, int single) {
    if (!writer) return 0;
    WriteMap map;
    uint32_t word = f->writeSelection;
    if (single < 0) {
        writeTrackTable(s, f, writer, fileType, map);
    } else {
        if (!AUDIOSIGNAL_HasRegions(s)) {
            f->closeWriter(writer);
            return 1;
        }
        std::vector<int> group;
        const bool linked = ZKSTRING_GetIntegerValueFromString(params.c_str(), "linked", 0) != 0;
        if (linked) {
            if (_AUDIOLINKEDTRACKS* chain =
                    AUDIOSIGNAL_GetLinkedTracks(s, AUDIOSIGNAL_GetRegionTrack(s, single))) {
                if (chain->count >= 2) group.assign(chain->indexes, chain->indexes + chain->count);
                free(chain);
            }
        }
        if (group.empty()) group.push_back(single);
        word &= 0xFFF00000u;
        for (size_t k = 0; k < group.size(); ++k) {
            const int j = group[k];
            if (j < 0 || j >= AUDIOREGION_MAX_TRACKS) continue;
            const int index = addTrack(s, f, writer, j, static_cast<int>(k));
            if (index < 0) {
                f->closeWriter(writer);
                return 0;
            }
            map.entry[j] = index;
            word |= 1u << j;
        }
    }
    zavo::signal::regions_access::ReadAccess access(s, lock);
    const std::vector<_AUDIOREGION*> regions =
        listRegions(s, fileType == 0, (f->flags & AUDIOREGIONFILTER_SORTED) != 0);
    if (f->setMetadata) f->setMetadata(writer, AUDIOSIGNAL_Metadata(s));
    char filterText[1024] = {0};
    ZKSTRING_GetStringValueFromString(params.c_str(), "filter_text", "", filterText, sizeof filterText);

    std::vector<_AUDIOREGION*> written;
    for (_AUDIOREGION* r : regions) {
        if (!kindWanted(flags, r) || !selected(word, r)) continue;
        const int track = AUDIOREGION_GetTrackIndex(r);
        if (track < 0 || track >= AUDIOREGION_MAX_TRACKS || map.entry[track] < 0) continue;
        if (filterText[0]) {
            const char* comment = AUDIOREGION_GetComment(r);
            const char* label = AUDIOREGION_GetLabel(r);
            if (!(comment && std::strstr(comment, filterText)) && !(label && std::strstr(label, filterText)))
                continue;
        }
        const int32_t e = map.entry[track];
        const int rs = isEmbeddedEntry(e)
                           ? AUDIOSIGNAL_WriteEmbeddedRegion(s, f, writer, r, map.entry, map.embedded)
                           : f->writeRegion(writer, e, r);
        if (rs == 1 && !(flags & AUDIOREGION_WRITE_EXPORT)) {
            written.push_back(r);
            AUDIOREGION_SetChanged(r, false);
        }
    }
    int answer = f->closeWriter(writer) == 1 ? 1 : 0;
    if (answer && !(flags & AUDIOREGION_WRITE_EXPORT)) {
        for (_AUDIOREGION* r : written) {
            AUDIOREGION_SetSaved(r, true);
            if (AUDIOREGION_HasChanges(r)) answer = 0;
        }
    }
    const int n = std::min(AUDIOSIGNAL_NumRegionTracks(s), AUDIOREGION_MAX_TRACKS);
    for (int j = 0; j < n; ++j) {
        _AUDIOREGIONTRACK* t = AUDIOSIGNAL_GetRegionTrack(s, j);
        if (!AUDIOREGIONTRACK_IsDeleted(t) && AUDIOREGIONTRACK_IsExternal(t) &&
            fileTypeMatches(s, t, fileType))
            AUDIOSIGNAL_ResetRegionsTrackChanges(s, t);
    }
    return answer;
}

std::string withHints(const std::string& params, _AUDIOSIGNAL* s) {
    std::vector<char> buf(params.size() + 256, '\0');
    std::memcpy(buf.data(), params.data(), params.size());
    const int size = static_cast<int>(buf.size());
    ZKSTRING_AddIntegerValueToString(buf.data(), size, "numregionshint", AUDIOSIGNAL_NumEmbeddedRegions(s));
    char frames[32];
    std::snprintf(frames, sizeof frames, "%lld", static_cast<long long>(AUDIOSIGNAL_NumFrames(s)));
    ZKSTRING_AddStringValueToString(buf.data(), size, "numsampleshint", frames);
    ZKSTRING_AddIntegerValueToString(buf.data(), size, "sampleratehint", AUDIOSIGNAL_SampleRate(s));
    return buf.data();
}

int listWrite(_ZKLIST* list, _AUDIOREGIONFILTER* f, void* writer) {
    if (!writer) return 0;
    std::vector<_AUDIOREGION*> regions;
    _ZKLISTITERATOR* it = list ? ZKLIST_IteratorStart(list) : nullptr;
    if (!it) {
        f->closeWriter(writer);
        return 0;
    }
    while (void* d = ZKLIST_IteratorNextData(it))
        regions.push_back(static_cast<_AUDIOREGION*>(d));
    ZKLIST_IteratorEnd(it);
    if (f->flags & AUDIOREGIONFILTER_SORTED)
        std::stable_sort(regions.begin(), regions.end(), [](_AUDIOREGION* a, _AUDIOREGION* b) {
            return AUDIOREGION_Begin(a) < AUDIOREGION_Begin(b);
        });
    bool ok = true;
    for (_AUDIOREGION* r : regions) {
        if (!selected(f->writeSelection, r)) continue;
        if (f->writeRegion(writer, AUDIOREGION_GetTrackIndex(r), r) == 0) {
            ok = false;
            break;
        }
    }
    if (f->closeWriter(writer) != 1) ok = false;
    return ok ? 1 : 0;
}

} // namespace

extern "C" {

AUDIO_API int AUDIOSIGNAL_WriteRegions(_AUDIOSIGNAL* signal, int fileType, const char* fileName,
                                       const char* regionFormat, int32_t flags) {
    if (!signal || !fileName || !regionFormat) return 0;
    std::string name, params;
    decodeFormat(regionFormat, name, params);
    const auto accepted = [&](const _AUDIOREGIONFILTER* f) {
        return f && (f->fileType == fileType || (fileType == AUDIOREGION_ALL_FILETYPES && f->fileType >= 0) ||
                     (flags & AUDIOREGION_WRITE_EXPORT));
    };
    int single = -1;
    char trackId[AUDIOREGIONFILTER_PROP_SIZE] = {0};
    if (ZKSTRING_GetStringValueFromString(params.c_str(), "track", "", trackId, sizeof trackId) == 1 &&
        trackId[0])
        single = AUDIOSIGNAL_FindRegionTrackIndex(signal, trackId);
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_FILE, name.c_str());
    const bool byFile = accepted(f);
    if (!byFile) {
        f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_OTHER, name.c_str());
        if (!accepted(f)) return 0;
    }
    // A single-track write of a signal without regions writes nothing.
    if (single >= 0 && !AUDIOSIGNAL_HasRegions(signal)) return 1;
    void* writer =
        byFile ? f->createFile(fileName, params.c_str()) : f->createOther(fileName, params.c_str());
    return signalWrite(signal, f, writer, params, flags, true, fileType, single);
}

AUDIO_API int AUDIOSIGNAL_WriteRegionsToAudioFile(_AUDIOSIGNAL* signal, _HFile* stream, int containerTag,
                                                  const char* regionFormat, int32_t flags) {
    if (!signal || (!containerTag && (!regionFormat || !*regionFormat))) return 0;
    if (!AUDIOSIGNAL_HasRegions(signal)) return 1;
    std::string name, params;
    decodeFormat(regionFormat, name, params);
    const std::string hinted = withHints(params, signal);
    if (containerTag) {
        _AUDIOREGIONFILTER* filters[8];
        const int n =
            AUDIO_FindRegionFiltersByContainer(AUDIOREGIONFILTER_WRITE_STREAM, containerTag, filters, 8);
        int ok = 1;
        for (int i = 0; i < n; ++i) {
            void* writer = filters[i]->createInStream(stream, hinted.c_str());
            if (!signalWrite(signal, filters[i], writer, hinted, flags, false, 0, -1)) ok = 0;
        }
        return ok;
    }
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_STREAM, name.c_str());
    if (!f) return 0;
    return signalWrite(signal, f, f->createInStream(stream, hinted.c_str()), hinted, flags, false, 0, -1);
}

AUDIO_API _AUDIOMETADATA* AUDIOSIGNAL_WriteRegionsToChaptersMetadata(_AUDIOSIGNAL* signal, int containerTag,
                                                                     int32_t flags) {
    if (!signal) return nullptr;
    _AUDIOMETADATA* own = AUDIOSIGNAL_Metadata(signal);
    if (!containerTag || !AUDIOSIGNAL_HasRegions(signal)) return own;
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilterContainer(AUDIOREGIONFILTER_WRITE_CHAPTERS, containerTag);
    const int n = f ? AUDIOSIGNAL_CountValidRegions(signal, 0) : 0;
    if (n <= 0) return own;
    std::vector<_AUDIOREGION*> regions(static_cast<size_t>(n));
    regions.resize(
        static_cast<size_t>(std::max(0, AUDIOSIGNAL_GetValidRegions(signal, regions.data(), n, 0))));
    if (regions.empty()) return own;
    if (f->flags & AUDIOREGIONFILTER_SORTED)
        std::stable_sort(regions.begin(), regions.end(), [](_AUDIOREGION* a, _AUDIOREGION* b) {
            return AUDIOREGION_Begin(a) < AUDIOREGION_Begin(b);
        });
    _AUDIOMETADATA* copy = own ? AUDIOMETADATA_DuplicateEx(own, true) : AUDIOMETADATA_Create();
    if (!copy) return own;
    bool all = true;
    unsigned index = 1;
    for (_AUDIOREGION* r : regions) {
        const bool stored =
            AUDIOMETADATA_SetChapter(copy, index++, AUDIOREGION_GetLabel(r), AUDIOREGION_Begin(r));
        if (!stored) all = false;
    }
    if (!(flags & AUDIOREGION_WRITE_EXPORT)) {
        for (_AUDIOREGION* r : regions) {
            AUDIOREGION_SetChanged(r, false);
            if (all) AUDIOREGION_SetSaved(r, true);
        }
    }
    return copy;
}

AUDIO_API int AUDIOSIGNAL_EstimateRegionsSize(_AUDIOSIGNAL* signal, int containerTag, int fileType) {
    if (!signal || !containerTag || !AUDIOSIGNAL_HasRegions(signal)) return 0;
    _AUDIOREGIONFILTER* f = AUDIO_FindRegionFilterContainer(AUDIOREGIONFILTER_WRITE_STREAM, containerTag);
    if (!f || !f->regionSize) return 0;
    WriteMap map;
    writeTrackTable(signal, f, nullptr, fileType, map);
    int64_t sum = 0;
    for (_AUDIOREGION* r : listRegions(signal, fileType == 0, false)) {
        if (!selected(f->writeSelection, r)) continue;
        const int track = AUDIOREGION_GetTrackIndex(r);
        if (track < 0 || track >= AUDIOREGION_MAX_TRACKS || map.entry[track] < 0) continue;
        sum += isEmbeddedEntry(map.entry[track])
                   ? AUDIOSIGNAL_EstimateEmbeddedRegionSize(signal, f, r, map.entry, map.embedded)
                   : f->regionSize(r);
    }
    if (sum > 0) sum += f->regionSize(nullptr);
    return static_cast<int>(std::min<int64_t>(sum, std::numeric_limits<int>::max()));
}

AUDIO_API int AUDIOSIGNAL_FormatConfigSupportRegion(const char* formatString) {
    if (!formatString || !*formatString) return 0;
    const int tag = AUDIO_ContainerTagFromFormatTag(AUDIO_GetFormatTag(formatString));
    return AUDIO_FindRegionFilterContainer(AUDIOREGIONFILTER_WRITE_STREAM, tag) ||
                   AUDIO_FindRegionFilterContainer(AUDIOREGIONFILTER_WRITE_CHAPTERS, tag)
               ? 1
               : 0;
}

AUDIO_API bool AUDIOSIGNAL_FormatSupportRegion(_AUDIOSIGNAL* signal, const char* formatString,
                                               uint32_t mask) {
    if (!signal) return false;
    _AUDIOREGIONFILTER* f = nullptr;
    const int tag = zavo::signal::regions_access::signalFormat(signal).containerTag;
    if (tag) {
        f = AUDIO_FindRegionFilterContainer(AUDIOREGIONFILTER_WRITE_STREAM, tag);
        if (!f) f = AUDIO_FindRegionFilterContainer(AUDIOREGIONFILTER_WRITE_CHAPTERS, tag);
    } else {
        if (!formatString || !*formatString) return true;
        std::string name, params;
        decodeFormat(formatString, name, params);
        f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_STREAM, name.c_str());
        if (!f) f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_CHAPTERS, name.c_str());
    }
    return f && (f->flags & mask) == mask;
}

AUDIO_API int AUDIO_WriteRegions(_ZKLIST* list, const char* fileName, const char* regionFormat) {
    if (!list || !fileName || !regionFormat) return 0;
    std::string name, params;
    decodeFormat(regionFormat, name, params);
    if (_AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_FILE, name.c_str()))
        return listWrite(list, f, f->createFile(fileName, params.c_str()));
    if (_AUDIOREGIONFILTER* f = AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_OTHER, name.c_str()))
        return listWrite(list, f, f->createOther(fileName, params.c_str()));
    return 0;
}

AUDIO_API int AUDIO_WriteRegionsToHFile(_ZKLIST* list, _HFile* stream, int containerTag,
                                        const char* regionFormat, int32_t /*ignored*/) {
    if (!list || (!containerTag && (!regionFormat || !*regionFormat))) return 0;
    if (ZKLIST_Count(list) == 0) return 1;
    std::string name, params;
    decodeFormat(regionFormat, name, params);
    std::vector<char> buf(params.size() + 64, '\0');
    std::memcpy(buf.data(), params.data(), params.size());
    ZKSTRING_AddIntegerValueToString(buf.data(), static_cast<int>(buf.size()), "numregionshint",
                                     static_cast<int>(ZKLIST_Count(list)));
    _AUDIOREGIONFILTER* f =
        containerTag ? AUDIO_FindRegionFilterContainer(AUDIOREGIONFILTER_WRITE_STREAM, containerTag)
                     : AUDIO_FindRegionFilter(AUDIOREGIONFILTER_WRITE_STREAM, name.c_str());
    if (!f) return 0;
    return listWrite(list, f, f->createInStream(stream, buf.data()));
}

} // extern "C"
