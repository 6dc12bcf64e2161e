// Tags, pictures and chapters of FLAC files: the VORBIS_COMMENT and PICTURE blocks, read and
// written through libFLAC's metadata chain over our streams.
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_flac.h"
#include "zavosignal/audio_ogg.h"

#include <FLAC/metadata.h>

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

size_t fmRead(void* ptr, size_t size, size_t count, FLAC__IOHandle handle) {
    if (size == 0 || count == 0) return 0;
    const int64_t n = ZKIO_ReadData(static_cast<_HFile*>(handle), ptr, int64_t(size * count));
    return n > 0 ? size_t(n) / size : 0;
}

size_t fmWrite(const void* ptr, size_t size, size_t count, FLAC__IOHandle handle) {
    if (size == 0 || count == 0) return 0;
    const int64_t n = ZKIO_WriteData(static_cast<_HFile*>(handle), ptr, int64_t(size * count));
    return n > 0 ? size_t(n) / size : 0;
}

int fmSeek(FLAC__IOHandle handle, FLAC__int64 offset, int whence) {
    return ZKIO_Seek(static_cast<_HFile*>(handle), int64_t(offset), whence) ? 0 : -1;
}

FLAC__int64 fmTell(FLAC__IOHandle handle) {
    return FLAC__int64(ZKIO_FilePosition(static_cast<_HFile*>(handle)));
}

int fmEof(FLAC__IOHandle handle) {
    return ZKIO_IsEndOfFile(static_cast<_HFile*>(handle)) ? 1 : 0;
}

int fmClose(FLAC__IOHandle) {
    return 0;
}

const FLAC__IOCallbacks kReadCallbacks = {fmRead, nullptr, fmSeek, fmTell, fmEof, fmClose};
const FLAC__IOCallbacks kWriteCallbacks = {fmRead, fmWrite, fmSeek, fmTell, fmEof, fmClose};

int kindOfMime(const char* mime) {
    if (!mime) return -1;
    if (!std::strcmp(mime, "image/jpeg") || !std::strcmp(mime, "image/jpg")) return AUDIOMETADATA_ARTWORK_JPG;
    if (!std::strcmp(mime, "image/png")) return AUDIOMETADATA_ARTWORK_PNG;
    if (!std::strcmp(mime, "image/gif")) return AUDIOMETADATA_ARTWORK_GIF;
    if (!std::strcmp(mime, "image/bmp")) return AUDIOMETADATA_ARTWORK_BMP;
    return -1;
}

const char* mimeOfKind(int kind) {
    switch (kind) {
    case AUDIOMETADATA_ARTWORK_PNG: return "image/png";
    case AUDIOMETADATA_ARTWORK_JPG: return "image/jpeg";
    case AUDIOMETADATA_ARTWORK_BMP: return "image/bmp";
    case AUDIOMETADATA_ARTWORK_GIF: return "image/gif";
    default: return nullptr;
    }
}

// The image type its first bytes announce, or -1.
int kindOfBytes(const uint8_t* b, int64_t n) {
    if (n >= 8 && !std::memcmp(b, "\x89PNG\r\n\x1a\n", 8)) return AUDIOMETADATA_ARTWORK_PNG;
    if (n >= 3 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff) return AUDIOMETADATA_ARTWORK_JPG;
    if (n >= 6 && (!std::memcmp(b, "GIF87a", 6) || !std::memcmp(b, "GIF89a", 6))) return AUDIOMETADATA_ARTWORK_GIF;
    if (n >= 2 && b[0] == 'B' && b[1] == 'M') return AUDIOMETADATA_ARTWORK_BMP;
    return -1;
}

_AUDIOMETADATA* readBlocks(FLAC__Metadata_Chain* chain) {
    FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
    if (!it) return nullptr;
    FLAC__metadata_iterator_init(it, chain);
    _AUDIOMETADATA* m = nullptr;
    do {
        FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(it);
        if (!block) continue;
        if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            if (!m) m = AUDIOMETADATA_Create();
            if (!m) break;
            const FLAC__StreamMetadata_VorbisComment& vc = block->data.vorbis_comment;
            for (FLAC__uint32 i = 0; i < vc.num_comments; ++i) {
                char* name = nullptr;
                char* value = nullptr;
                if (!FLAC__metadata_object_vorbiscomment_entry_to_name_value_pair(vc.comments[i], &name, &value))
                    continue;
                if (!AUDIOMETADATA_AddVorbisComment(m, name, value))
                    ZKDEBUG_Warning(-1, "Unsupported Vorbis Comment Tag: %s = %s", name, value);
                free(name);
                free(value);
            }
        } else if (block->type == FLAC__METADATA_TYPE_PICTURE) {
            const FLAC__StreamMetadata_Picture& pic = block->data.picture;
            const int kind = kindOfMime(pic.mime_type);
            if (pic.data_length > 0 && pic.data && kind >= 0) {
                if (!m) m = AUDIOMETADATA_Create();
                if (!m) break;
                AUDIOMETADATA_SetArtwork(m, pic.data, int64_t(pic.data_length), kind);
            }
        }
    } while (FLAC__metadata_iterator_next(it));
    FLAC__metadata_iterator_delete(it);
    if (m && !AUDIOMETADATA_HasChanges(m)) {
        AUDIOMETADATA_Destroy(m);
        m = nullptr;
    }
    return m;
}

_AUDIOMETADATA* readHandle(_HFile* stream, bool ogg) {
    if (!stream || !ZKIO_Seek(stream, 0, SEEK_SET)) return nullptr;
    FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
    if (!chain) return nullptr;
    const bool ok = ogg ? FLAC__metadata_chain_read_ogg_with_callbacks(chain, stream, kReadCallbacks)
                        : FLAC__metadata_chain_read_with_callbacks(chain, stream, kReadCallbacks);
    _AUDIOMETADATA* m = ok ? readBlocks(chain) : nullptr;
    FLAC__metadata_chain_delete(chain);
    return m;
}

_AUDIOMETADATA* flacReadHandle(_HFile* stream, const char*) {
    return readHandle(stream, false);
}

_AUDIOMETADATA* oggFlacReadHandle(_HFile* stream, const char*) {
    return readHandle(stream, true);
}

_AUDIOMETADATA* readPath(const char* path, bool ogg) {
    _HFile* s = path ? ZKIO_Open(path, "r") : nullptr;
    if (!s) return nullptr;
    _AUDIOMETADATA* m = readHandle(s, ogg);
    ZKIO_CloseFile(s);
    return m;
}

_AUDIOMETADATA* flacReadPath(const char* path, const char*) {
    return readPath(path, false);
}

_AUDIOMETADATA* oggFlacReadPath(const char* path, const char*) {
    return readPath(path, true);
}

int addBlockEntry(void* user, const char* name, const char* value) {
    auto* block = static_cast<FLAC__StreamMetadata*>(user);
    if (!value) return 1;
    if (!name) return 0;
    // The picture goes into its own block, not into a comment.
    if (!strcasecmp(name, "METADATA_BLOCK_PICTURE")) return 1;
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name, value)) return 0;
    if (!FLAC__metadata_object_vorbiscomment_append_comment(block, entry, false)) {
        free(entry.entry);
        return 0;
    }
    return 1;
}

// Moves the iterator onto block, or onto the last block for null.
void seekBlock(FLAC__Metadata_Iterator* it, FLAC__Metadata_Chain* chain, const FLAC__StreamMetadata* block) {
    FLAC__metadata_iterator_init(it, chain);
    while (FLAC__metadata_iterator_get_block(it) != block && FLAC__metadata_iterator_next(it)) {
    }
}

// Puts the metadata into the chain's blocks; replacing drops what the blocks held.
bool applyBlocks(FLAC__Metadata_Chain* chain, _AUDIOMETADATA* m, bool replacing) {
    FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
    if (!it) return false;
    bool ok = true;
    bool hadComments = false;
    const FLAC__StreamMetadata* shown = nullptr; // the picture the reader shows
    int index = 0;
    FLAC__metadata_iterator_init(it, chain);
    do {
        FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(it);
        if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            hadComments = true;
            if (replacing) ok = FLAC__metadata_object_vorbiscomment_resize_comments(block, 0) && ok;
            ok = ok && AUDIOVORBIS_EmitCommonFields(m, addBlockEntry, block);
        } else if (block->type == FLAC__METADATA_TYPE_PICTURE) {
            if (block->data.picture.data_length > 0 && kindOfMime(block->data.picture.mime_type) >= 0)
                shown = block;
        }
        ++index;
    } while (ok && FLAC__metadata_iterator_next(it));
    // The iterator now stands on the last block.
    if (ok && replacing && !hadComments) {
        FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
        const bool beforePadding =
            FLAC__metadata_iterator_get_block_type(it) == FLAC__METADATA_TYPE_PADDING && index > 1;
        ok = block && AUDIOVORBIS_EmitCommonFields(m, addBlockEntry, block);
        ok = ok && (beforePadding ? FLAC__metadata_iterator_insert_block_before(it, block)
                                  : FLAC__metadata_iterator_insert_block_after(it, block));
        if (!ok && block) FLAC__metadata_object_delete(block);
    }
    int64_t length = 0;
    int kind = -1;
    const void* art = ok && AUDIOMETADATA_HasArtwork(m) ? AUDIOMETADATA_GetArtwork(m, &length, &kind) : nullptr;
    if (ok && art && length > 0 && length < (1 << 24) - 64) {
        const char* mime = mimeOfKind(kind);
        if (!mime) mime = mimeOfKind(kindOfBytes(static_cast<const uint8_t*>(art), length));
        if (!mime) {
            ZKDEBUG_Warning(-1, "applyBlocks: artwork of an unknown image type left out");
        } else {
            FLAC__StreamMetadata* target = nullptr;
            if (shown) {
                seekBlock(it, chain, shown);
                target = FLAC__metadata_iterator_get_block(it);
            } else {
                seekBlock(it, chain, nullptr);
                target = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
                if (target) target->data.picture.type = FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER;
                if (target && !FLAC__metadata_iterator_insert_block_before(it, target) &&
                    !FLAC__metadata_iterator_insert_block_after(it, target)) {
                    FLAC__metadata_object_delete(target);
                    target = nullptr;
                }
            }
            ok = target && FLAC__metadata_object_picture_set_mime_type(target, const_cast<char*>(mime), true) &&
                 FLAC__metadata_object_picture_set_data(
                     target, const_cast<FLAC__byte*>(static_cast<const FLAC__byte*>(art)), FLAC__uint32(length), true);
        }
    } else if (ok && !art && replacing && shown) {
        seekBlock(it, chain, shown);
        ok = FLAC__metadata_iterator_delete_block(it, false);
    }
    FLAC__metadata_iterator_delete(it);
    return ok;
}

// Reads the chain of stream, applies the metadata and writes it back through stream (a whole
// new file through a temporary when the blocks outgrow the room).
int writeHandle(_AUDIOMETADATA* m, _HFile* stream, bool replacing) {
    if (!m || !stream || !ZKIO_Seek(stream, 0, SEEK_SET)) return 0;
    FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
    if (!chain) return 0;
    bool ok = FLAC__metadata_chain_read_with_callbacks(chain, stream, kReadCallbacks);
    ok = ok && ZKIO_Seek(stream, 0, SEEK_SET) && applyBlocks(chain, m, replacing);
    if (ok) {
        if (!FLAC__metadata_chain_check_if_tempfile_needed(chain, true)) {
            ok = FLAC__metadata_chain_write_with_callbacks(chain, true, stream, kWriteCallbacks);
        } else {
            _HFile* temp = ZKIO_CreateTempFileEx(".flac");
            ok = temp && FLAC__metadata_chain_write_with_callbacks_and_tempfile(chain, true, stream, kWriteCallbacks,
                                                                                 temp, kWriteCallbacks);
            if (ok) {
                const int64_t size = ZKIO_FileSize(temp);
                ok = size > 0 && ZKIO_Seek(stream, 0, SEEK_SET) &&
                     ZKIO_CopyHFileToHFileEx(temp, stream, 0, size) == size && ZKIO_Truncate(stream, size);
            }
            if (temp) ZKIO_CloseFile(temp);
        }
        if (!ok) ZKDEBUG_Error(-1, "writeHandle: %s", FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status(chain)]);
    }
    FLAC__metadata_chain_delete(chain);
    return ok ? 1 : 0;
}

int flacWriteHandle(_AUDIOMETADATA* m, _HFile* stream) {
    return writeHandle(m, stream, false);
}

int flacWritePath(_AUDIOMETADATA* m, const char* path) {
    // Without truncation: the chain is read from what the file holds.
    _HFile* s = path ? ZKIO_Open(path, "u") : nullptr;
    if (!s) return 0;
    const int ok = writeHandle(m, s, false);
    const int closed = ZKIO_CloseFile(s);
    return ok && closed ? 1 : 0;
}

int64_t flacEstimate(_AUDIOMETADATA* m) {
    if (!m) return 0;
    int64_t size = 64 * int64_t(std::max(0, AUDIOMETADATA_NumFields(m)));
    int64_t length = 0;
    int kind = -1;
    if (AUDIOMETADATA_HasArtwork(m) && AUDIOMETADATA_GetArtwork(m, &length, &kind) && length > 0) size += length + 64;
    return size;
}

} // namespace

extern "C" {

int AUDIOFLACMETA_UpdateFile(_AUDIOMETADATA* m, const char* source, const char* destination) {
    if (!m || !source) return 0;
    _HFile* in = ZKIO_Open(source, "u[suppress_messages=1]");
    if (!in) {
        ZKDEBUG_Error(-1, "AUDIOFLACMETA_UpdateFile: cannot open %s", source);
        return 0;
    }
    FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
    int result = 0;
    bool ok = chain && FLAC__metadata_chain_read_with_callbacks(chain, in, kReadCallbacks) &&
              ZKIO_Seek(in, 0, SEEK_SET) && applyBlocks(chain, m, true);
    if (ok && !FLAC__metadata_chain_check_if_tempfile_needed(chain, true)) {
        ok = FLAC__metadata_chain_write_with_callbacks(chain, true, in, kWriteCallbacks);
        result = ok ? 2 : 0;
    } else if (ok) {
        // The new file goes to destination; the source stays as it was.
        _HFile* out = destination ? ZKIO_Open(destination, "w[suppress_messages=1]") : nullptr;
        ok = out && FLAC__metadata_chain_write_with_callbacks_and_tempfile(chain, true, in, kWriteCallbacks, out,
                                                                            kWriteCallbacks);
        if (out) ok = ZKIO_CloseFile(out) && ok;
        result = ok ? 1 : 0;
    }
    if (!ok) ZKDEBUG_Error(-1, "AUDIOFLACMETA_UpdateFile: the tags of %s were not written", source);
    if (chain) FLAC__metadata_chain_delete(chain);
    ZKIO_CloseFile(in);
    return result;
}

const _AUDIOMETAFILTER FLACMetaFilter = {19,
                                         AUDIOMETAFILTER_READ | AUDIOMETAFILTER_WRITE | AUDIOMETAFILTER_UPDATE,
                                         "FLAC metadata filter",
                                         "FLAC",
                                         flacReadPath,
                                         flacReadHandle,
                                         flacWritePath,
                                         flacWriteHandle,
                                         AUDIOFLACMETA_UpdateFile,
                                         flacEstimate};

const _AUDIOMETAFILTER FLACOGGMetaFilter = {16,      AUDIOMETAFILTER_READ, "FLAC metadata filter",
                                            "FLAC",  oggFlacReadPath,      oggFlacReadHandle,
                                            nullptr, nullptr,              nullptr,
                                            nullptr};

} // extern "C"
