// Tags of CD master filesets: the album's CD-TEXT and identifiers, and a track's CD-TEXT and ISRC.
#include "zavosignal/audio_ddp.h"

#include "zavokit/zk_io.h"
#include "zavosignal/audio_metadata.h"

namespace zavo::ddpmeta {

namespace {

constexpr const char* kArranger = "libmirva.metafield.arranger";

void setText(_AUDIOMETADATA* m, ReturnStatus (*setter)(_AUDIOMETADATA*, const char*), const char* text) {
    if (text && *text) setter(m, text);
}

void setExtra(_AUDIOMETADATA* m, const char* name, const char* text) {
    if (text && *text) AUDIOMETADATA_SetExtra(m, name, text);
}

void addTrackFields(_AUDIOMETADATA* m, const char* name) {
    char text[1024];
    if (AUDIODDP_GetTrackTitle(name, text, int(sizeof text))) setText(m, AUDIOMETADATA_SetTitle, text);
    if (AUDIODDP_GetTrackPerformer(name, text, int(sizeof text))) setText(m, AUDIOMETADATA_SetArtist, text);
    if (AUDIODDP_GetTrackComposer(name, text, int(sizeof text))) setText(m, AUDIOMETADATA_SetComposer, text);
    if (AUDIODDP_GetTrackArranger(name, text, int(sizeof text))) setExtra(m, kArranger, text);
    if (AUDIODDP_GetTrackMessage(name, text, int(sizeof text))) setText(m, AUDIOMETADATA_SetComments, text);
    if (AUDIODDP_GetTrackISRC(name, text, int(sizeof text))) setExtra(m, "libmirva.metafield.isrc", text);
}

_AUDIOMETADATA* ddpReadFromPath(const char* path, const char* /*parameters*/) {
    _AUDIOMETADATA* m = AUDIOMETAddp_ReadFromPath(path);
    if (m && AUDIODDP_IsTrackUrl(path)) addTrackFields(m, path);
    return m;
}

_AUDIOMETADATA* ddpReadFromHandle(_HFile* stream, const char* /*parameters*/) {
    const char* name = ZKIO_GetFileName(stream);
    char folder[AUDIODDP_PATH_SIZE];
    if (!name || !AUDIODDP_ResolveDirectory(name, folder, int(sizeof folder))) return nullptr;
    _AUDIOMETADATA* m = AUDIOMETAddp_ReadFromPath(folder);
    if (m && AUDIODDP_IsTrackUrl(name)) addTrackFields(m, name);
    return m;
}

} // namespace

} // namespace zavo::ddpmeta

extern "C" {

_AUDIOMETADATA* AUDIOMETAddp_ReadFromPath(const char* path) {
    using namespace zavo::ddpmeta;
    _AUDIODDPIMAGE image;
    if (!path || AUDIODDP_Resolve(path, &image) != AUDIODDP_OK) return nullptr;
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    if (!m) return nullptr;
    if (image.cdTextPath[0]) {
        if (_AUDIOCDTEXT* cd = AUDIOCDTEXT_OpenFile(image.cdTextPath)) {
            setText(m, AUDIOMETADATA_SetAlbumName, AUDIOCDTEXT_AlbumTitle(cd));
            setText(m, AUDIOMETADATA_SetAlbumArtist, AUDIOCDTEXT_AlbumPerformer(cd));
            const char* composer = AUDIOCDTEXT_AlbumComposer(cd);
            setText(m, AUDIOMETADATA_SetComposer, *composer ? composer : AUDIOCDTEXT_AlbumSongwriter(cd));
            setExtra(m, kArranger, AUDIOCDTEXT_AlbumArranger(cd));
            setText(m, AUDIOMETADATA_SetComments, AUDIOCDTEXT_AlbumMessage(cd));
            setText(m, AUDIOMETADATA_SetGenre, AUDIOCDTEXT_AlbumGenre(cd));
            AUDIOCDTEXT_Destroy(cd);
        }
    }
    setExtra(m, "DDP_UPC", image.upc);
    setExtra(m, "DDP_MasterID", image.masterId);
    return m;
}

const _AUDIOMETAFILTER DDP_MetaFilter = {
    .containerTag = 52,
    .flags = AUDIOMETAFILTER_READ,
    .description = "DDP meta filter",
    .name = "DDP",
    .readFromPath = zavo::ddpmeta::ddpReadFromPath,
    .readFromHandle = zavo::ddpmeta::ddpReadFromHandle,
    .writeToPath = nullptr,
    .writeToHandle = nullptr,
    .updateFile = nullptr,
    .estimateLength = nullptr,
};

} // extern "C"
