// Headerless 8 kHz mono A-law files of telephony recorders, whose bytes are stored in swapped
// pairs: byte 2k holds sample 2k + 1 and byte 2k + 1 sample 2k. Bytes move through the audio
// file's I/O buffer.
#include "formats/filter_open.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_g711.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_safebuffer.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_format.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zavo::formats::dat {

constexpr int64_t kDatStep = 8192;

struct DatReader {
    _HFile* stream = nullptr;
    _SAFEBUFFER* buffer = nullptr;
    int64_t size = 0;     // bytes = samples
    int64_t position = 0; // samples
    float pending = 0.0f; // the second sample of a pair whose first ended a read
    bool hasPending = false;
};

struct DatWriter {
    _SAFEBUFFER* buffer = nullptr;
    int64_t written = 0;
    int held = -1; // the A-law code of an odd sample waiting for its partner
};

void datFormat(_audio_format* format, int coder) {
    _audio_format f = *format;
    f.sampleRate = 8000;
    f.numChannels = 1;
    f.bitsPerSample = 16;
    f.channelMask = 0;
    f.containerTag = 2;
    f.coderTag = uint16_t(coder);
    f.formatParams = nullptr;
    *format = f;
}

void* datOpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*,
                  int* error) {
    OpenAttempt<DatReader> attempt(error);
    DatReader* r = attempt.get();
    if (!r) return nullptr;
    if (!format) return attempt.fail("NO FORMAT GIVEN", AUDIOFILE_ERROR_GENERAL);
    datFormat(format, 0x8008);
    r->stream = AUDIO_GetFileHandle(file);
    if (!r->stream) return attempt.fail("INVALID FILE HANDLE", AUDIOFILE_ERROR_READER);
    r->buffer = AUDIO_GetIOBuffer(file);
    if (!r->buffer) return attempt.fail("INVALID BUFFER HANDLE", AUDIOFILE_ERROR_READER);
    r->size = ZKIO_FileSize(r->stream);
    if (r->size <= 0) return attempt.fail("EMPTY DGT DAT FILE", AUDIOFILE_ERROR_EMPTY);
    if (!ZKIO_Seek(r->stream, 0, 0)) return attempt.fail("INVALID FILE HANDLE", AUDIOFILE_ERROR_READER);
    return attempt.release();
}

int datCloseRead(void* h) {
    delete static_cast<DatReader*>(h);
    return h ? 1 : 0;
}

int64_t datRead(void* h, float* out, int64_t frames) {
    auto* r = static_cast<DatReader*>(h);
    if (!r) return 0;
    if (!r->buffer) {
        report("INVALID BUFFER HANDLE");
        return 0;
    }
    if (!out || frames <= 0) return 0;
    constexpr float k = 1.0f / 4096.0f;
    // Whole pairs only: a final odd byte is never read.
    const int64_t usable = r->size & ~int64_t(1);
    const int64_t want = std::min(frames, usable - r->position);
    if (want <= 0) return 0;
    int64_t done = 0;
    if (r->hasPending) out[done++] = r->pending, r->hasPending = false;
    const int64_t maxLock =
        std::max<int64_t>(2, std::min(kDatStep, SAFEBUFFER_MaxRdWrSize(r->buffer)) & ~int64_t(1));
    while (done < want) {
        const int64_t n = std::min(maxLock, (want - done + 1) & ~int64_t(1));
        int64_t available = 0;
        const auto* b = static_cast<const uint8_t*>(SAFEBUFFER_LockBufferRead(r->buffer, n, &available));
        if (!b) break;
        const int64_t got = std::min(n, available) & ~int64_t(1);
        for (int64_t i = 0; i < got; i += 2) {
            out[done++] = float(alaw_table[b[i + 1]]) * k;
            const float second = float(alaw_table[b[i]]) * k;
            if (done < want)
                out[done++] = second;
            else
                r->pending = second, r->hasPending = true;
        }
        SAFEBUFFER_ReleaseBufferRead(r->buffer, got);
        if (got < n) break;
    }
    r->position += done;
    return done;
}

// An odd target decodes its pair and keeps the second sample for the next read.
int datSeekRead(void* h, int64_t sample) {
    auto* r = static_cast<DatReader*>(h);
    if (!r || sample < 0 || sample >= (r->size & ~int64_t(1))) return 0;
    const int64_t at = sample & ~int64_t(1);
    if (!ZKIO_Seek(r->stream, at, 0)) return 0;
    r->hasPending = false;
    if (sample & 1) {
        uint8_t pair[2];
        if (ZKIO_ReadData(r->stream, pair, 2) != 2) return 0;
        r->pending = float(alaw_table[pair[0]]) * (1.0f / 4096.0f), r->hasPending = true;
    }
    r->position = sample;
    return 1;
}

int datRewind(void* h) {
    auto* r = static_cast<DatReader*>(h);
    if (!r || !ZKIO_Seek(r->stream, 0, 0)) return 0;
    r->position = 0;
    r->hasPending = false;
    return 1;
}

int64_t datNumSamples(void* h) {
    auto* r = static_cast<DatReader*>(h);
    return r ? r->size : 0;
}

void* datOpenWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file,
                   _audio_format* format, const char*, int* error) {
    OpenAttempt<DatWriter> attempt(error);
    DatWriter* w = attempt.get();
    if (!w) return nullptr;
    if (!format || format->sampleRate != 8000 || format->numChannels != 1)
        return attempt.fail(nullptr, AUDIOFILE_ERROR_CHANNELS);
    if (!file) return attempt.fail("INVALID AUDIO FILE HANDLE", AUDIOFILE_ERROR_CREATE);
    w->buffer = AUDIO_GetIOBuffer(file);
    if (!w->buffer) return attempt.fail("INVALID BUFFER HANDLE", AUDIOFILE_ERROR_CREATE);
    datFormat(format, 8);
    return attempt.release();
}

uint8_t datCode(float x) {
    const float v = x * 32768.0f;
    return ZKALAW_alawfxn(v != v ? 0 : int(std::clamp(v, -32768.0f, 32767.0f)));
}

int64_t datWrite(void* h, const float* in, int64_t frames) {
    auto* w = static_cast<DatWriter*>(h);
    if (!w || !w->buffer) return -1;
    if (!in || frames <= 0) return 0;
    int64_t taken = 0;
    if (w->held >= 0) {
        auto* b = static_cast<uint8_t*>(SAFEBUFFER_LockBufferWrite(w->buffer, 2));
        if (!b) return 0;
        b[0] = datCode(in[0]), b[1] = uint8_t(w->held);
        SAFEBUFFER_ReleaseBufferWrite(w->buffer, 2);
        w->held = -1;
        taken = 1;
    }
    const int64_t maxLock =
        std::max<int64_t>(2, std::min(kDatStep, SAFEBUFFER_MaxRdWrSize(w->buffer)) & ~int64_t(1));
    while (frames - taken >= 2) {
        const int64_t n = std::min(maxLock, (frames - taken) & ~int64_t(1));
        auto* b = static_cast<uint8_t*>(SAFEBUFFER_LockBufferWrite(w->buffer, n));
        if (!b) break;
        for (int64_t i = 0; i < n; i += 2) {
            b[i] = datCode(in[taken + i + 1]);
            b[i + 1] = datCode(in[taken + i]);
        }
        SAFEBUFFER_ReleaseBufferWrite(w->buffer, n);
        taken += n;
    }
    // An odd last sample waits for the next call.
    if (frames - taken == 1) w->held = datCode(in[taken++]);
    w->written += taken;
    return taken;
}

int datCloseWrite(void* h) {
    auto* w = static_cast<DatWriter*>(h);
    if (!w) return 0;
    if (w->held >= 0) ZKDEBUG_Warning(-1, "DGTWRITE: Sample dropped in ODD block size!");
    delete w;
    return 1;
}

const _sAUDIOFormatTag kDatTags[] = {
    {"DAT", 2, 0x8008, "Decoder output is 16 bits signed", 0x01240000, 0x1, "|audio/x-dat|", nullptr, nullptr,
     nullptr},
    {"DAT", 2, 0x8008, "16 bits signed", 0x01240000, 0x2, nullptr, nullptr, nullptr, nullptr},
    {"DGTDAT", 2, 0x8008, "-", 0x01240000, 0x3, nullptr, nullptr, nullptr, nullptr},
};

} // namespace zavo::formats::dat

extern "C" {

const _sAUDIOFormatFilter DigitroDatFormatFilter = {
    "D\xC3\xADgitro DAT (Proprietary)",
    "Filtro para leitura e escrita de arquivos no formato D\xC3\xADgitro DAT (ALWINV). Este formato suporta "
    "apenas "
    "arquivos com taxa de amostragem de 8kHz, resolu\xC3\xA7\xC3\xA3o de 16bits e Mono.",
    "D\xC3\xADgitro Dat File (*.dat)|*.dat",
    "D\xC3\xADgitro DAT File (*.dat)",
    "|dat|",
    "|audio/x-dat|",
    nullptr,
    zavo::formats::dat::kDatTags,
    int32_t(std::size(zavo::formats::dat::kDatTags)),
    0x00010000,
    8192,
    0x01240021,
    0x3,
    nullptr,
    nullptr,
    nullptr,
    zavo::formats::dat::datOpenRead,
    zavo::formats::dat::datCloseRead,
    zavo::formats::dat::datSeekRead,
    zavo::formats::dat::datRead,
    nullptr,
    zavo::formats::dat::datRewind,
    zavo::formats::dat::datNumSamples,
    nullptr,
    nullptr,
    zavo::formats::dat::datOpenWrite,
    nullptr,
    zavo::formats::dat::datCloseWrite,
    nullptr,
    zavo::formats::dat::datWrite,
    nullptr};

} // extern "C"
