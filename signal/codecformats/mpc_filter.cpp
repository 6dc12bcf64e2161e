// Musepack files (SV7 and SV8) read through libmpcdec's demultiplexer and written as SV8 by our
// own encoder.
#include "formats/filter_open.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_settings.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_mpc.h"

#include <mpc/mpcdec.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

using zavo::formats::OpenAttempt;

constexpr uint16_t kMpcContainer = 21;
constexpr uint16_t kMpcCoder = 73;
// After this many decoded frames in a row without samples the stream is taken as broken.
constexpr int kMpcMaxEmptyFrames = 64;

struct MpcReader {
    _HFile* stream = nullptr;
    bool seekable = false;
    mpc_reader reader{};
    mpc_demux* demux = nullptr;
    int rate = 0;
    int channels = 0;
    int64_t length = -1;
    uint32_t held = 0;
    uint32_t taken = 0;
    MPC_SAMPLE_FORMAT buffer[MPC_DECODER_BUFFER_LENGTH];
    ~MpcReader() {
        if (demux) mpc_demux_exit(demux);
    }
};

MpcReader* mpcOwner(mpc_reader* r) {
    return static_cast<MpcReader*>(r->data);
}

mpc_int32_t mpcReadBytes(mpc_reader* r, void* ptr, mpc_int32_t size) {
    if (size <= 0) return 0;
    const int64_t n = ZKIO_ReadData(mpcOwner(r)->stream, ptr, size);
    return n > 0 ? mpc_int32_t(n) : 0;
}

mpc_bool_t mpcSeekBytes(mpc_reader* r, mpc_int32_t offset) {
    MpcReader* m = mpcOwner(r);
    if (!m->seekable || offset < 0) return MPC_FALSE;
    return ZKIO_Seek(m->stream, offset, SEEK_SET) ? MPC_TRUE : MPC_FALSE;
}

mpc_int32_t mpcTell(mpc_reader* r) {
    return mpc_int32_t(std::clamp<int64_t>(ZKIO_FilePosition(mpcOwner(r)->stream), -1, INT32_MAX));
}

mpc_int32_t mpcSize(mpc_reader* r) {
    return mpc_int32_t(std::clamp<int64_t>(ZKIO_FileSize(mpcOwner(r)->stream), -1, INT32_MAX));
}

mpc_bool_t mpcCanSeek(mpc_reader* r) {
    return mpcOwner(r)->seekable ? MPC_TRUE : MPC_FALSE;
}

bool probeMpc(_HFile* stream) {
    if (!stream) return false;
    char head[4];
    if (ZKIO_ReadData(stream, head, 4) != 4) return false;
    return std::memcmp(head, "MPCK", 4) == 0 || std::memcmp(head, "MP+", 3) == 0;
}

bool mpcKnownRate(uint32_t rate) {
    return rate == 44100 || rate == 48000 || rate == 37800 || rate == 32000;
}

void* openMpcRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*, int* error) {
    OpenAttempt<MpcReader> attempt(error);
    MpcReader* r = attempt.get();
    if (!r) return nullptr;
    r->stream = file ? AUDIO_GetFileHandle(file) : nullptr;
    if (!r->stream) return attempt.fail("openMpcRead: no stream", 4);
    r->seekable = ZKIO_IsSeekable(r->stream);
    if (r->seekable && !ZKIO_Seek(r->stream, 0, SEEK_SET)) return attempt.fail("openMpcRead: the stream does not seek", 4);
    r->reader = mpc_reader{mpcReadBytes, mpcSeekBytes, mpcTell, mpcSize, mpcCanSeek, r};
    r->demux = mpc_demux_init(&r->reader);
    if (!r->demux) return attempt.fail("openMpcRead: not a Musepack stream the decoder accepts", 4);
    mpc_streaminfo si{};
    mpc_demux_get_info(r->demux, &si);
    if (si.channels < 1 || si.channels > 2 || !mpcKnownRate(si.sample_freq))
        return attempt.fail("openMpcRead: unsupported rate or channel count", 4);
    r->rate = int(si.sample_freq);
    r->channels = int(si.channels);
    // A count past what a signed 64-bit length holds is hostile, and the library decodes
    // nothing of such a stream: refused rather than opened as an empty file.
    if (si.samples < si.beg_silence || si.samples - si.beg_silence > uint64_t(INT64_MAX))
        return attempt.fail("openMpcRead: the stream header claims an impossible sample count", 4);
    r->length = int64_t(si.samples - si.beg_silence);
    _audio_format f{};
    AUDIO_FormatEx(&f, r->rate, r->channels, 16);
    f.containerTag = kMpcContainer;
    f.coderTag = kMpcCoder;
    f.formatParams = nullptr;
    f.mimeType = nullptr;
    if (format) *format = f;
    return attempt.release();
}

int closeMpcRead(void* handle) {
    auto* r = static_cast<MpcReader*>(handle);
    if (!r) return 0;
    delete r;
    return 1;
}

int64_t readMpc(void* handle, float* out, int64_t frames) {
    auto* r = static_cast<MpcReader*>(handle);
    if (!r || !out || frames <= 0) return 0;
    const int ch = r->channels;
    int64_t done = 0;
    int empty = 0;
    while (done < frames) {
        if (r->taken < r->held) {
            const int64_t n = std::min<int64_t>(r->held - r->taken, frames - done);
            std::memcpy(out + done * ch, r->buffer + size_t(r->taken) * ch, sizeof(float) * size_t(n) * ch);
            r->taken += uint32_t(n);
            done += n;
            continue;
        }
        r->held = r->taken = 0;
        mpc_frame_info info{};
        info.buffer = r->buffer;
        const mpc_status status = mpc_demux_decode(r->demux, &info);
        if (info.bits == -1) break;
        if (status != MPC_STATUS_OK) {
            ZKDEBUG_Error(-1, "readMpc: the stream is damaged; reading ends here");
            break;
        }
        if (info.samples == 0) {
            if (++empty >= kMpcMaxEmptyFrames) {
                ZKDEBUG_Error(-1, "readMpc: %d frames in a row without samples; reading ends here", empty);
                break;
            }
            continue;
        }
        empty = 0;
        r->held = std::min<uint32_t>(info.samples, MPC_DECODER_BUFFER_LENGTH / uint32_t(ch));
    }
    return done;
}

int rewindMpc(void* handle) {
    auto* r = static_cast<MpcReader*>(handle);
    if (!r) return 0;
    r->held = r->taken = 0;
    // The demultiplexer itself goes back: moving only the byte stream would desynchronise it.
    return mpc_demux_seek_sample(r->demux, 0) == MPC_STATUS_OK ? 1 : 0;
}

int64_t lengthMpc(void* handle) {
    auto* r = static_cast<MpcReader*>(handle);
    return r ? r->length : -1;
}

// The gain players apply is the reference level minus the measured level.
constexpr double kMpcGainReference = 64.82;

struct MpcWriter {
    _HFile* stream = nullptr;
    _MPCENC_OUTPUT output{};
    _MPCENCODER* encoder = nullptr;
    int replaygain = 0;
};

int64_t mpcFileWrite(void* user, const void* bytes, int64_t count) {
    return ZKIO_WriteData(static_cast<_HFile*>(user), bytes, count);
}

int64_t mpcFileTell(void* user) {
    return ZKIO_FilePosition(static_cast<_HFile*>(user));
}

int mpcFileSeek(void* user, int64_t offset, int whence) {
    const int origin = whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET;
    return ZKIO_Seek(static_cast<_HFile*>(user), offset, origin) ? 0 : -1;
}

void* openMpcWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file, _audio_format* format,
                   const char* params, int* error) {
    if (error) *error = 0;
    if (!ZKSETTINGS_GetBoolEx(nullptr, "libmirva.use_mpc_encoder=[1]")) {
        ZKDEBUG_Error(-1, "openMpcWrite: the Musepack encoder is switched off");
        if (error) *error = 0x10000;
        return nullptr;
    }
    if (!file || !format) {
        if (error) *error = 0x10000;
        return nullptr;
    }
    float quality = 5.0f;
    int replaygain = 0;
    if (format->formatParams) {
        quality = ZKSTRING_GetFloatValueFromString(format->formatParams, "quality", quality);
        replaygain = ZKSTRING_GetIntegerValueFromString(format->formatParams, "replaygain", replaygain);
    }
    if (params) {
        quality = ZKSTRING_GetFloatValueFromString(params, "quality", quality);
        replaygain = ZKSTRING_GetIntegerValueFromString(params, "replaygain", replaygain);
    }
    auto* w = new (std::nothrow) MpcWriter();
    if (!w) {
        if (error) *error = 8;
        return nullptr;
    }
    w->stream = AUDIO_GetFileHandle(file);
    w->output = _MPCENC_OUTPUT{w->stream, mpcFileWrite, mpcFileTell, mpcFileSeek};
    w->replaygain = replaygain;
    w->encoder = w->stream ? MPCENC_Create(format->sampleRate, format->numChannels, replaygain, &w->output, quality)
                           : nullptr;
    if (!w->encoder) {
        ZKDEBUG_Error(-1, "openMpcWrite: the encoder refused %d Hz with %d channels", int(format->sampleRate),
                      int(format->numChannels));
        delete w;
        if (error) *error = 0x10000;
        return nullptr;
    }
    format->containerTag = kMpcContainer;
    format->coderTag = kMpcCoder;
    return w;
}

int64_t writeMpc(void* handle, const float* samples, int64_t frames) {
    auto* w = static_cast<MpcWriter*>(handle);
    if (!w || !w->encoder) return 0;
    return MPCENC_EncodeInterleaved(w->encoder, samples, frames);
}

_AUDIOMETADATA* outputMetadataMpc(void* handle) {
    auto* w = static_cast<MpcWriter*>(handle);
    float title = 0, peak = 0;
    if (!w || !w->replaygain || !w->encoder || !MPCENC_GetReplayGain(w->encoder, &title, &peak)) return nullptr;
    if (title == float(GAIN_NOT_ENOUGH_SAMPLES)) return nullptr;
    _AUDIOMETADATA* m = AUDIOMETADATA_Create();
    if (!m) return nullptr;
    char text[32];
    std::snprintf(text, sizeof text, "%+.2f dB", kMpcGainReference - double(title));
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_FIELD_PREFIX "replaygain_gain", text);
    std::snprintf(text, sizeof text, "%.6f", double(peak));
    AUDIOMETADATA_SetMetaData(m, AUDIOMETADATA_FIELD_PREFIX "replaygain_peak", text);
    return m;
}

int closeMpcWrite(void* handle) {
    auto* w = static_cast<MpcWriter*>(handle);
    if (!w) return 0;
    const int finished = MPCENC_Finish(w->encoder);
    MPCENC_Destroy(w->encoder);
    delete w;
    if (finished != 0) {
        ZKDEBUG_Error(-1, "closeMpcWrite: the stream could not be completed");
        return 0;
    }
    return 1;
}

const _sAUDIOFormatTag kMpcTags[] = {
    {"MPC", kMpcContainer, kMpcCoder, "Musepack Decoder", 0x3F3FFF80, AUDIO_TAG_READ, nullptr, nullptr, nullptr,
     nullptr},
    {"MUSEPACK", kMpcContainer, kMpcCoder, "-", 0x3F3FFF80, AUDIO_TAG_READ, nullptr, nullptr, nullptr, nullptr},
    {"MPC", kMpcContainer, kMpcCoder, "Musepack Encoder", 0x3F301C00, AUDIO_TAG_WRITE, nullptr, "quality=5",
     "Musepack File (*.mpc)", "|mpc|"},
};

} // namespace

extern "C" {

const _sAUDIOFormatFilter MPCFormatFilter = {"MPC - Musepack",
                                             "Filtro para leitura de arquivos no formato Musepack (.mpc)",
                                             "Musepack File (*.mpc)|*.mpc",
                                             "Musepack File (*.mpc)",
                                             "|mpc|",
                                             nullptr,
                                             nullptr,
                                             kMpcTags,
                                             int32_t(sizeof kMpcTags / sizeof kMpcTags[0]),
                                             0x00010000,
                                             4608,
                                             0x3F3FFF92,
                                             AUDIO_FILTER_READ | AUDIO_FILTER_WRITE | AUDIO_FILTER_PROBE,
                                             nullptr,
                                             nullptr,
                                             probeMpc,
                                             openMpcRead,
                                             closeMpcRead,
                                             nullptr,
                                             readMpc,
                                             nullptr,
                                             rewindMpc,
                                             lengthMpc,
                                             nullptr,
                                             nullptr,
                                             openMpcWrite,
                                             nullptr,
                                             closeMpcWrite,
                                             outputMetadataMpc,
                                             writeMpc,
                                             nullptr};

} // extern "C"
