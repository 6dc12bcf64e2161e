// Praat TextGrid files: each item (tier) a region track, each interval a region.
#include <cstring>
#include <new>
#include <string>

#include "regions/region_labels.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_string.h"
#include "zavokit/zk_tgrid.h"
#include "zavosignal/audio_customtrack.h"
#include "zavosignal/audio_region.h"

namespace {

constexpr int kWriterItems = 24;

struct TgridReader {
    _ZKTGRID* grid = nullptr;
    int kind = 0;
    int item = 0;
    int interval = 0;
    std::string fileName;
    _ZKtime fileTime{};
    bool hierarchical = false;
    ~TgridReader() { ZKTGRID_Destroy(grid); }
};

struct TgridWriter {
    _ZKTGRID* grid = nullptr;
    int kind = ZKTGRID_KIND_LONG;
    std::string fileName;
    ~TgridWriter() { ZKTGRID_Destroy(grid); }
};

TgridReader* readGrid(_HFile* stream, const char* params) {
    auto* r = new (std::nothrow) TgridReader;
    if (!r) return nullptr;
    r->grid = ZKTGRID_Create();
    if (!r->grid || ZKTGRID_ReadFromHFile(r->grid, stream) != 1) {
        delete r;
        return nullptr;
    }
    r->kind = ZKTGRID_GetKind(r->grid);
    r->hierarchical = params && ZKSTRING_GetBooleanValueFromString(params, "tgrid-hierarchical-items", false);
    ZKUTILS_GetZKtime(&r->fileTime);
    const char* name = ZKIO_GetFileName(stream);
    try {
        r->fileName = name ? std::string(name).substr(0, 511) : std::string();
    } catch (...) {
        delete r;
        return nullptr;
    }
    return r;
}

void* tgOpenStream(_HFile* stream, const char* params) {
    return stream ? readGrid(stream, params) : nullptr;
}

void* tgOpenFile(const char* name, const char* params) {
    _HFile* stream = name ? ZKIO_Open(name, "r") : nullptr;
    if (!stream) return nullptr;
    TgridReader* r = nullptr;
    if (ZKTGRID_GetKindFromHFile(stream) != -1 && ZKIO_Seek(stream, 0, 0)) r = readGrid(stream, params);
    ZKIO_CloseFile(stream);
    if (r) {
        r->fileTime = ZKIO_GetFileTime(name, 2);
        r->fileName = std::string(name).substr(0, 511);
    }
    return r;
}

int tgProbe(_HFile* stream) {
    return ZKTGRID_GetKindFromHFile(stream) != -1 ? 1 : 0;
}

int64_t tgCountRegions(void* reader) {
    auto* r = static_cast<TgridReader*>(reader);
    if (!r) return 0;
    int64_t n = 0;
    for (int i = 0; i < ZKTGRID_CountItems(r->grid); ++i)
        n += ZKTGRIDITEM_CountIntervals(ZKTGRID_GetItemAtIndex(r->grid, i));
    return n;
}

int tgFileTime(_ZKtime* out, void* reader) {
    auto* r = static_cast<TgridReader*>(reader);
    if (!out) return 0;
    if (!r) return ZKUTILS_GetZKtime(out);
    *out = r->fileTime;
    return 1;
}

int tgCountTracks(void* reader) {
    auto* r = static_cast<TgridReader*>(reader);
    return r ? ZKTGRID_CountItems(r->grid) : 0;
}

int tgGetTrackProperty(void* reader, int index, int property, char* buffer, int size) {
    auto* r = static_cast<TgridReader*>(reader);
    if (!r || !buffer || size <= 0) return 0;
    _ZKTGRIDITEM* item = ZKTGRID_GetItemAtIndex(r->grid, index);
    if (!item) return 0;
    switch (property) {
    case AUDIOREGIONFILTER_PROP_LABEL:
        return zavo::regions::copyLabelText(buffer, size, ZKTGRIDITEM_GetName(item));
    case AUDIOREGIONFILTER_PROP_UNIQID:
        return AUDIOCUSTOMTRACK_MakeUniqIdFromLabel(ZKTGRIDITEM_GetName(item), buffer, size) ? 1 : 0;
    case AUDIOREGIONFILTER_PROP_LINKEDTO:
        if (!r->hierarchical || index < 1) return 0;
        return AUDIOCUSTOMTRACK_MakeUniqIdFromLabel(ZKTGRIDITEM_GetName(ZKTGRID_GetItemAtIndex(r->grid, index - 1)),
                                                    buffer, size)
                   ? 1
                   : 0;
    default:
        return 0;
    }
}

int tgReadRegion(void* reader, _AUDIOREGION** out) {
    auto* r = static_cast<TgridReader*>(reader);
    if (!out) return 1;
    *out = nullptr;
    if (!r) return 1;
    const int items = ZKTGRID_CountItems(r->grid);
    while (r->item < items) {
        _ZKTGRIDITEM* item = ZKTGRID_GetItemAtIndex(r->grid, r->item);
        double b = 0, e = 0;
        const char* text = nullptr;
        if (!ZKTGRIDITEM_GetInterval(item, r->interval, &b, &e, &text)) {
            ++r->item;
            r->interval = 0;
            continue;
        }
        ++r->interval;
        _AUDIOREGION* region = AUDIOREGION_CreateEx2("", text, nullptr, 0, e - b);
        if (!region) return 1;
        AUDIOREGION_SetBegin(region, b);
        const int index = ZKTGRIDITEM_GetIndex(item);
        AUDIOREGION_SetTrackIndex(region, index);
        if (index > 0 && r->hierarchical) AUDIOREGION_SetHasParent(region, true);
        *out = region;
        return 1;
    }
    return 1;
}

int tgCloseReader(void* reader) {
    delete static_cast<TgridReader*>(reader);
    return 1;
}

void* tgCreateFile(const char* name, const char* params) {
    if (!name) return nullptr;
    auto* w = new (std::nothrow) TgridWriter;
    if (!w) return nullptr;
    w->grid = ZKTGRID_Create();
    if (!w->grid) {
        delete w;
        return nullptr;
    }
    char kind[64] = {};
    if (params) ZKSTRING_GetStringValueFromString(params, "kind", "long", kind, sizeof kind);
    const int k = ZKTGRID_TranslateToKind(kind[0] ? kind : "long");
    w->kind = k > 0 ? k : ZKTGRID_KIND_LONG;
    try {
        w->fileName = std::string(name).substr(0, 511);
        for (int i = 0; i < kWriterItems; ++i) {
            char label[32];
            std::snprintf(label, sizeof label, "track_%d", i);
            if (!ZKTGRID_AddItem(w->grid, label)) throw std::bad_alloc();
        }
    } catch (...) {
        delete w;
        return nullptr;
    }
    return w;
}

int tgSetTrackProperty(void* writer, int index, int property, const char* text) {
    auto* w = static_cast<TgridWriter*>(writer);
    if (!w || index < 0 || index >= kWriterItems) return 0;
    if (property == AUDIOREGIONFILTER_PROP_LABEL) return ZKTGRID_ChangeItemName(w->grid, index, text);
    return 1;
}

int tgWriteRegion(void* writer, int index, _AUDIOREGION* region) {
    auto* w = static_cast<TgridWriter*>(writer);
    if (!w || !region) return 0;
    const char* text = AUDIOREGION_HasComment(region) ? AUDIOREGION_GetComment(region) : nullptr;
    return ZKTGRID_AddInterval(w->grid, index, AUDIOREGION_Begin(region), AUDIOREGION_End(region), text);
}

int tgCloseWriter(void* writer) {
    auto* w = static_cast<TgridWriter*>(writer);
    if (!w) return 0;
    const int ok = ZKTGRID_Write(w->grid, w->fileName.c_str(), w->kind);
    if (!ok) ZKDEBUG_Log(4, "AUDIORGN: TextGrid %s could not be written", w->fileName.c_str());
    delete w;
    return ok ? 1 : 0;
}

int answerOne() {
    return 1;
}

_AUDIOREGIONFILTER makeTgrid() {
    _AUDIOREGIONFILTER f = zavo::regions::labelDescriptor("TGRID", "Praat TextGrid", "TextGrid", "Text grid do praat",
                                                          "Praat TextGrid (*.TextGrid)", "TextGrid|textgrid|tgrid", 2,
                                                          0x01CB, 0x1FFFFE);
    f.initialize = answerOne;
    f.finalize = answerOne;
    f.openFile = tgOpenFile;
    f.openStream = tgOpenStream;
    f.probe = tgProbe;
    f.countRegions = tgCountRegions;
    f.fileTime = tgFileTime;
    f.countTracks = tgCountTracks;
    f.getTrackProperty = tgGetTrackProperty;
    f.readRegion = tgReadRegion;
    f.closeReader = tgCloseReader;
    f.createFile = tgCreateFile;
    f.writeRegion = tgWriteRegion;
    f.setTrackProperty = tgSetTrackProperty;
    f.closeWriter = tgCloseWriter;
    return f;
}

} // namespace

namespace zavo::regions {
_AUDIOREGIONFILTER PraatTextGridFilter = makeTgrid();
}
