// The read-only format filter of CD master filesets: linear PCM of the main stream, limited to the
// byte window a track name carries.
#include "formats/ddp_internal.h"
#include "formats/filter_open.h"

#include "zavokit/zk_io.h"
#include "zavokit/zk_safebuffer.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_coder.h"
#include "zavosignal/audio_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zavo::ddpfilter {

namespace {

constexpr uint16_t kContainer = 52;
// Bytes per lock of the file handle's buffer: each release wakes its disk thread, so small steps
// would spend the time in wake-ups.
constexpr int64_t kLockBytes = 131072;

struct Reader {
    _HFile* stream = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    _AUDIOCODER* decoder = nullptr;
    int64_t total = 0;
    int64_t remaining = 0;
    int64_t offset = 0;
    int channels = 0;
    int sampleBytes = 0;
    int maxFrameBytes = 0;
    int maxFrameSamples = 0;

    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() { AUDIODECOD_Destroy(decoder); }
};

void* ddpOpenRead(const _sAUDIOFormatFilter* filter, _AUDIOFILE* file, _audio_format* format,
                  const char* /*params*/, int* error) {
    zavo::formats::OpenAttempt<Reader> attempt(error);
    Reader* r = attempt.get();
    if (!r) return nullptr;
    if (!filter || !format) return attempt.fail("DDPFF_CreateInput: INVALID ARGUMENTS", AUDIOFILE_ERROR_READER);
    r->stream = AUDIO_GetFileHandle(file);
    r->buffer = AUDIO_GetIOBuffer(file);
    if (!r->stream) return attempt.fail("DDPFF_CreateInput: INVALID FILE HANDLE", 2);
    if (!r->buffer) return attempt.fail("DDPFF_CreateInput: INVALID BUFFER HANDLE", AUDIOFILE_ERROR_READER);

    char folder[AUDIODDP_PATH_SIZE];
    _AUDIODDPIMAGE image;
    const char* name = ZKIO_GetFileName(r->stream);
    if (!AUDIODDP_ResolveDirectory(name, folder, int(sizeof folder)) ||
        AUDIODDP_Resolve(folder, &image) != AUDIODDP_OK)
        return attempt.fail("DDPFF_CreateInput: NOT A DDP AUDIO FILESET", AUDIOFILE_ERROR_NO_FILTER);
    const int frameBytes = image.numChannels * image.bitsPerSample / 8;
    if (frameBytes <= 0) return attempt.fail("DDPFF_CreateInput: INVALID SAMPLE FORMAT", AUDIOFILE_ERROR_NO_FILTER);

    AUDIO_NullFormat(format);
    format->sampleRate = image.sampleRate;
    format->numChannels = image.numChannels;
    format->bitsPerSample = image.bitsPerSample;
    format->coderTag = image.bigEndian ? 0x8001 : 1;
    format->containerTag = kContainer;
    _audio_format decoderFormat = *format;
    r->decoder = AUDIODECOD_Create(&decoderFormat, "PCM[sr=%u,nch=%u,nbits=%u%s]", unsigned(image.sampleRate),
                                   unsigned(image.numChannels), unsigned(image.bitsPerSample),
                                   image.bigEndian ? ",bigendian=1" : "");
    if (!r->decoder) return attempt.fail("DDPFF_CreateInput: NO DECODER", AUDIOFILE_ERROR_GENERAL);
    r->channels = image.numChannels;
    r->sampleBytes = image.bitsPerSample / 8;
    r->maxFrameBytes = std::max(AUDIOCODEC_GetMaxStreamBytes(r->decoder), r->sampleBytes);
    r->maxFrameSamples = std::max(AUDIOCODEC_GetMaxSamplesPerFrame(r->decoder), 1);

    const int64_t size = std::max<int64_t>(ZKIO_FileSize(r->stream), 0);
    const char* extra = ZKIO_GetExtraParams(r->stream);
    int64_t offset = extra ? ZKSTRING_GetWord64ValueFromString(extra, "ddp-offset-bytes", 0) : 0;
    int64_t window = extra ? ZKSTRING_GetWord64ValueFromString(extra, "ddp-window-bytes", size) : size;
    // Both come from a name: keep them inside the stream.
    offset = std::clamp<int64_t>(offset, 0, size);
    window = std::clamp<int64_t>(window, 0, size - offset);
    if (offset > 0 && !ZKIO_Seek(r->stream, offset, 0)) return attempt.fail("DDPFF_CreateInput: SEEK FAILED", AUDIOFILE_ERROR_GENERAL);
    r->offset = offset;
    r->total = r->remaining = window / frameBytes;
    return attempt.release();
}

int ddpCloseRead(void* handle) {
    delete static_cast<Reader*>(handle);
    return handle ? 1 : 0;
}

int64_t ddpRead(void* handle, float* out, int64_t frames) {
    auto* r = static_cast<Reader*>(handle);
    if (!r || !r->buffer || !out || frames <= 0) return 0;
    frames = std::min(frames, r->remaining);
    const int64_t wanted = frames * r->channels;
    const int64_t lockBytes = std::max<int64_t>(kLockBytes, r->maxFrameBytes);
    int64_t done = 0;
    while (done < wanted) {
        const int64_t ask = std::min(lockBytes, (wanted - done) * r->sampleBytes);
        int64_t available = 0;
        const auto* bytes = static_cast<const uint8_t*>(SAFEBUFFER_LockBufferRead(r->buffer, ask, &available));
        if (!bytes || available <= 0) break;
        int used = int(std::min(available, ask));
        int samples = int(wanted - done);
        AUDIODECOD_Decode(r->decoder, bytes, &used, out + done, &samples, 0, false);
        if (used <= 0 || samples <= 0) {
            SAFEBUFFER_ReleaseBufferRead(r->buffer, 0);
            break;
        }
        SAFEBUFFER_ReleaseBufferRead(r->buffer, used);
        done += samples;
    }
    // Whole frames only; a trailing part frame cannot come from a stream of whole frames.
    const int64_t got = done / r->channels;
    r->remaining -= got;
    return got;
}

int ddpReset(void* handle) {
    auto* r = static_cast<Reader*>(handle);
    if (!r || !r->stream || !ZKIO_Seek(r->stream, r->offset, 0)) return 0;
    r->remaining = r->total;
    return 1;
}

int64_t ddpLength(void* handle) {
    auto* r = static_cast<Reader*>(handle);
    return r ? r->total : -1;
}

} // namespace

} // namespace zavo::ddpfilter

extern "C" {

const _sAUDIOFormatFilter DDPFormatFilter = {
    .name = "DDP (Disc Description Protocol)",
    .description = "Read-only DDP CD-master fileset container (linear PCM).",
    .fileDialogFilter = nullptr,
    .fileTypeLabel = nullptr,
    .extensions = nullptr,
    .mimeTypes = "|application/x-ddp|",
    .auxText = "PCM",
    .tags = nullptr,
    .numTags = 0,
    .reserved = 0x00010000,
    .blockSize = 8192,
    .capabilities = 0x01ffffb1,
    .flags = AUDIO_FILTER_READ,
    .initialize = nullptr,
    .finalize = nullptr,
    .probe = nullptr,
    .openRead = zavo::ddpfilter::ddpOpenRead,
    .closeRead = zavo::ddpfilter::ddpCloseRead,
    .seekRead = nullptr,
    .read = zavo::ddpfilter::ddpRead,
    .readProgress = nullptr,
    .rewind = zavo::ddpfilter::ddpReset,
    .numSamples = zavo::ddpfilter::ddpLength,
    .extraFormatInfo = nullptr,
    .channelLayout = nullptr,
    .openWrite = nullptr,
    .openWriteWithMetadata = nullptr,
    .closeWrite = nullptr,
    .outputMetadata = nullptr,
    .write = nullptr,
    .checkFormat = nullptr,
};

} // extern "C"
