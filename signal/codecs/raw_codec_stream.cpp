// Headerless files of coded frames, read and written through a registry codec.
#include "codecs/codec_file_access.h"
#include "zavosignal/audio_codedstream.h"
#include "zavosignal/audio_coder.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_safebuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

using namespace zavo::codecs;

// The creators log their failures and answer a code when asked.
void fail(int* error, int code, const char* line) {
    if (line) ZKDEBUG_Error(-1, "%s", line);
    if (error) *error = code;
}

bool hasCodec(const _sAUDIOFormatFilter* filter) {
    return filter && filter->auxText && *filter->auxText;
}

struct Reader {
    _HFile* file = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    _AUDIOCODER* decoder = nullptr;
    int64_t consumed = 0;
    int64_t fileSize = 0;
    int chunkBytes = 0;
    int channels = 1;
    std::vector<float> frame; // decoded samples, served from `next` up to `filled`
    int next = 0;
    int filled = 0;

    ~Reader() { AUDIODECOD_Destroy(decoder); }

    int64_t serve(float* out, int64_t wanted) {
        const int64_t n = std::min<int64_t>(wanted, filled - next);
        std::copy_n(frame.data() + next, n, out);
        next += int(n);
        return n;
    }
};

struct Writer {
    _AUDIOFILE* file = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    _AUDIOCODER* encoder = nullptr;
    int chunkBytes = 0;
    int pending = 0;
    std::vector<float> frame;

    ~Writer() { AUDIOCODER_Destroy(encoder); }

    int capacity() const { return int(frame.size()); }

    // Codes the full frame into the I/O buffer; false once the buffer takes no more.
    bool codeFrame() {
        void* area = SAFEBUFFER_LockBufferWrite(buffer, chunkBytes);
        if (!area) return false;
        int samples = pending;
        int bytes = chunkBytes;
        if (!AUDIOCODER_Encode(encoder, frame.data(), &samples, static_cast<uint8_t*>(area), &bytes, nullptr))
            samples = bytes = 0;
        SAFEBUFFER_ReleaseBufferWrite(buffer, bytes);
        // Samples the codec left (never the whole frame) open the next one.
        if (samples <= 0 || samples >= pending) {
            pending = 0;
        } else {
            std::copy(frame.begin() + samples, frame.begin() + pending, frame.begin());
            pending -= samples;
        }
        return true;
    }
};

} // namespace

extern "C" {

void* AUDIORAWCODEC_CreateInput(const _sAUDIOFormatFilter* filter, _AUDIOFILE* file, _audio_format* format,
                                const char* params, int* error) {
    if (!hasCodec(filter)) {
        fail(error, AUDIORAWCODEC_ERROR_HANDLE, "INVALID FORMAT FILTER CODEC");
        return nullptr;
    }
    std::unique_ptr<Reader> r(new (std::nothrow) Reader);
    if (!r) {
        fail(error, AUDIORAWCODEC_ERROR_MEMORY, nullptr);
        return nullptr;
    }
    r->file = fileStream(file);
    if (!r->file) {
        fail(error, AUDIORAWCODEC_ERROR_FILE_HANDLE, "INVALID FILE HANDLE");
        return nullptr;
    }
    r->buffer = fileBuffer(file);
    if (!r->buffer) {
        fail(error, AUDIORAWCODEC_ERROR_HANDLE, "INVALID BUFFER HANDLE");
        return nullptr;
    }
    r->fileSize = ZKIO_FileSize(r->file);
    if (r->fileSize <= 0) {
        fail(error, AUDIORAWCODEC_ERROR_EMPTY_FILE, "EMPTY FILE");
        return nullptr;
    }
    _audio_format local;
    _audio_format* out = format ? format : AUDIO_NullFormat(&local);
    r->decoder = AUDIODECOD_Create(nullptr, "%s[%s]", filter->auxText, params ? params : "");
    if (!r->decoder || !AUDIODECOD_GetAudioFormat(r->decoder, out)) {
        fail(error, AUDIORAWCODEC_ERROR_INTERNAL, "INTERNAL ERROR");
        return nullptr;
    }
    out->containerTag = 2;
    r->chunkBytes = AUDIOCODEC_GetMaxStreamBytes(r->decoder);
    const int capacity = AUDIOCODEC_GetMaxSamplesPerFrame(r->decoder);
    if (r->chunkBytes <= 0 || capacity <= 0) {
        fail(error, AUDIORAWCODEC_ERROR_INTERNAL, "INTERNAL ERROR");
        return nullptr;
    }
    r->channels = std::max<int>(1, out->numChannels);
    try {
        r->frame.resize(size_t(capacity));
    } catch (...) {
        fail(error, AUDIORAWCODEC_ERROR_MEMORY, nullptr);
        return nullptr;
    }
    return r.release();
}

int64_t AUDIORAWCODEC_Read(void* reader, float* buffer, int64_t frames) {
    auto* r = static_cast<Reader*>(reader);
    if (!r || !buffer || frames <= 0 || frames > INT64_MAX / r->channels) return 0;
    const int64_t wanted = frames * r->channels;
    int64_t delivered = r->serve(buffer, wanted);
    while (delivered < wanted) {
        int64_t available = 0;
        auto* bytes =
            static_cast<const uint8_t*>(SAFEBUFFER_LockBufferRead(r->buffer, r->chunkBytes, &available));
        if (!bytes || available <= 0) break;
        // A shorter run than a chunk is the end of the file: its whole samples are decoded too.
        const bool end = available < r->chunkBytes && SAFEBUFFER_Finished(r->buffer);
        int used = int(std::min<int64_t>(available, r->chunkBytes));
        int samples = int(r->frame.size());
        if (!AUDIODECOD_Decode(r->decoder, bytes, &used, r->frame.data(), &samples, 0, end))
            used = samples = 0;
        // Bytes the decoder cannot use are dropped, so that reading always moves on.
        if (used <= 0) used = int(std::min<int64_t>(available, r->chunkBytes));
        SAFEBUFFER_ReleaseBufferRead(r->buffer, used);
        r->consumed += used;
        r->next = 0;
        r->filled = std::max(samples, 0);
        delivered += r->serve(buffer + delivered, wanted - delivered);
    }
    return delivered / r->channels;
}

double AUDIORAWCODEC_ReadProgress(void* reader) {
    auto* r = static_cast<Reader*>(reader);
    if (!r || r->fileSize <= 0) return 0.0;
    return double(r->consumed) * 100.0 / double(r->fileSize);
}

int AUDIORAWCODEC_Reset(void* reader) {
    auto* r = static_cast<Reader*>(reader);
    if (!r || ZKIO_Seek(r->file, 0, 0) != 1) return 0;
    r->consumed = 0;
    r->next = r->filled = 0;
    return 1;
}

int64_t AUDIORAWCODEC_Length(void*) {
    return -1;
}

int AUDIORAWCODEC_DestroyInput(void* reader) {
    auto* r = static_cast<Reader*>(reader);
    if (!r) return 0;
    delete r;
    return 1;
}

void* AUDIORAWCODEC_CreateOutput(const _sAUDIOFormatFilter* filter, const _sAUDIOFormatTag* tag,
                                 _AUDIOFILE* file, _audio_format* format, const char* params, int* error) {
    if (!hasCodec(filter)) return nullptr;
    // The stream carries no header to describe other formats; mono 16000 Hz fits the G.722 codec.
    if (!format || format->numChannels != 1 || format->sampleRate != 16000) {
        fail(error, AUDIORAWCODEC_ERROR_FORMAT, nullptr);
        return nullptr;
    }
    std::unique_ptr<Writer> w(new (std::nothrow) Writer);
    if (!w) {
        fail(error, AUDIORAWCODEC_ERROR_MEMORY, nullptr);
        return nullptr;
    }
    w->file = file;
    if (!w->file) {
        fail(error, AUDIORAWCODEC_ERROR_HANDLE, "INVALID FILE HANDLE");
        return nullptr;
    }
    w->buffer = fileBuffer(file);
    if (!w->buffer) {
        fail(error, AUDIORAWCODEC_ERROR_HANDLE, "INVALID BUFFER HANDLE");
        return nullptr;
    }
    const char* tagName = tag ? tag->name : "";
    if (params && *params)
        w->encoder = AUDIOCODER_Create(format, "%s[fftag=%s,%s]", filter->auxText, tagName, params);
    else
        w->encoder = AUDIOCODER_Create(format, "%s[fftag=%s]", filter->auxText, tagName);
    w->chunkBytes = AUDIOCODEC_GetMaxStreamBytes(w->encoder);
    const int capacity = AUDIOCODEC_GetMaxSamplesPerFrame(w->encoder);
    if (!w->encoder || w->chunkBytes <= 0 || capacity <= 0) {
        fail(error, AUDIORAWCODEC_ERROR_INTERNAL, "INTERNAL ERROR");
        return nullptr;
    }
    format->coderTag = uint16_t(AUDIOCODER_GetFormatId(w->encoder));
    format->formatParams = nullptr;
    format->containerTag = 2;
    try {
        w->frame.resize(size_t(capacity));
    } catch (...) {
        fail(error, AUDIORAWCODEC_ERROR_MEMORY, nullptr);
        return nullptr;
    }
    return w.release();
}

int64_t AUDIORAWCODEC_Write(void* writer, const float* buffer, int64_t frames) {
    auto* w = static_cast<Writer*>(writer);
    if (!w) return -1;
    if (!buffer || frames <= 0) return 0;
    int64_t taken = 0;
    while (taken < frames) {
        const int64_t n = std::min<int64_t>(w->capacity() - w->pending, frames - taken);
        std::copy_n(buffer + taken, n, w->frame.data() + w->pending);
        w->pending += int(n);
        taken += n;
        if (w->pending == w->capacity() && !w->codeFrame()) return taken;
    }
    return taken;
}

int AUDIORAWCODEC_DestroyOutput(void* writer) {
    auto* w = static_cast<Writer*>(writer);
    if (!w) return 0;
    const bool hasFile = w->file != nullptr;
    if (hasFile && w->pending > 0) {
        // The last frame, padded with silence, goes straight to the file.
        std::fill(w->frame.begin() + w->pending, w->frame.end(), 0.0f);
        std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size_t(w->chunkBytes)]);
        int samples = w->capacity();
        int count = w->chunkBytes;
        if (bytes && AUDIOCODER_Encode(w->encoder, w->frame.data(), &samples, bytes.get(), &count, nullptr) &&
            count > 0)
            writeFile(w->file, bytes.get(), count);
    }
    delete w;
    return hasFile ? 1 : 0;
}

} // extern "C"
