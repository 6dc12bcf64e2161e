// The WAVE `fmt ` record: reading it, mapping it to the audio format, and making its codecs.
#include "zavokit/zk_io.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_wav.h"

#include <cmath>
#include <cstring>

static_assert(sizeof(_AUDIOWAVFORMAT) == AUDIOWAV_FORMAT_SIZE);

namespace {

// WAVE speaker bits 0 to 17 sit at bits 32 to 49 of the format's channel mask.
constexpr uint32_t kWaveSpeakerBits = 0x3FFFF;

int effectiveTag(const _AUDIOWAVFORMAT& r) {
    if (uint16_t(r.formatTag) != AUDIOWAV_TAG_EXTENSIBLE) return uint16_t(r.formatTag);
    const uint8_t* sub = reinterpret_cast<const uint8_t*>(&r) + AUDIOWAV_SUBFORMAT_OFFSET;
    return sub[0] | sub[1] << 8;
}

const char* paramsOrPlaceholder(const char* params) {
    return params && *params ? params : "_=_";
}

void fillLinear(_AUDIOWAVFORMAT* r, const _audio_format& f, int tag, int bytes) {
    if (!r) return;
    std::memset(r, 0, sizeof *r);
    r->formatTag = int16_t(tag);
    r->channels = f.numChannels;
    r->sampleRate = uint32_t(f.sampleRate);
    r->bitsPerSample = int16_t(bytes * 8);
    r->blockAlign = int16_t(bytes * f.numChannels);
    r->avgBytesPerSec = uint32_t(bytes) * uint32_t(f.numChannels) * uint32_t(f.sampleRate);
}

} // namespace

extern "C" {

int AUDIOWAV_ReadFormat(_HFile* stream, _AUDIOWAVFORMAT* record, int64_t size) {
    if (!stream || !record) return 0;
    std::memset(record, 0, sizeof *record);
    if (size < 0) return 0;
    if (size >= AUDIOWAV_FORMAT_SIZE) {
        if (ZKIO_ReadData(stream, record, AUDIOWAV_FORMAT_SIZE) != AUDIOWAV_FORMAT_SIZE) return 0;
        return size == AUDIOWAV_FORMAT_SIZE || ZKIO_Seek(stream, size - AUDIOWAV_FORMAT_SIZE, 1) ? 1 : 0;
    }
    return ZKIO_ReadData(stream, record, size) == size ? 1 : 0;
}

_audio_format* AUDIOWAV_ConvertToAudioFormat(_audio_format* result, const _AUDIOWAVFORMAT* record,
                                             int container) {
    if (!result) return nullptr;
    AUDIO_NullFormat(result);
    if (!record) return result;
    _audio_format f;
    AUDIO_NullFormat(&f);
    f.sampleRate = int32_t(record->sampleRate);
    f.numChannels = record->channels;
    f.bitsPerSample = record->bitsPerSample < 8 ? 16 : record->bitsPerSample;
    const int tag = effectiveTag(*record);
    if (uint16_t(record->formatTag) == AUDIOWAV_TAG_EXTENSIBLE)
        f.channelMask = uint64_t(record->ext.channelMask & kWaveSpeakerBits) << 32;
    if (record->bitsPerSample == 64) {
        if (tag != AUDIOWAV_TAG_FLOAT) return result;
        f.coderTag = 7;
    } else {
        switch (tag) {
        case AUDIOWAV_TAG_PCM:
            f.coderTag = 1;
            break;
        case AUDIOWAV_TAG_MSADPCM:
            f.coderTag = 18;
            break;
        case AUDIOWAV_TAG_FLOAT:
            f.coderTag = 6;
            break;
        case AUDIOWAV_TAG_ALAW:
            f.coderTag = 8;
            break;
        case AUDIOWAV_TAG_MULAW:
            f.coderTag = 9;
            break;
        case AUDIOWAV_TAG_IMAADPCM:
            f.coderTag = 17;
            break;
        case AUDIOWAV_TAG_GSM610:
            f.coderTag = 33;
            break;
        default:
            break;
        }
    }
    f.containerTag = uint16_t(container);
    *result = f;
    return result;
}

_AUDIOCODER* AUDIOWAV_CreateWaveDecoder(const _AUDIOWAVFORMAT* record) {
    if (!record) return nullptr;
    _audio_format f;
    AUDIO_NullFormat(&f);
    f.sampleRate = int32_t(record->sampleRate);
    f.numChannels = record->channels;
    f.bitsPerSample = record->bitsPerSample;
    switch (effectiveTag(*record)) {
    case AUDIOWAV_TAG_PCM:
        switch (record->bitsPerSample) {
        case 8:
            return AUDIODECOD_Create(&f, "PCM8U");
        case 16:
            return AUDIODECOD_Create(&f, "PCM16");
        case 20:
        case 24:
            return AUDIODECOD_Create(&f, "PCM24");
        case 32:
            return AUDIODECOD_Create(&f, "PCM32");
        default:
            return nullptr;
        }
    case AUDIOWAV_TAG_FLOAT:
        if (record->bitsPerSample == 32) return AUDIODECOD_Create(&f, "PCMFLT32");
        if (record->bitsPerSample == 64) return AUDIODECOD_Create(&f, "PCMFLT64");
        return nullptr;
    case AUDIOWAV_TAG_MSADPCM: {
        _AUDIOCODER* d = AUDIODECOD_Create(&f, "MS-ADPCM[blockalign=%d]", int(record->blockAlign));
        if (!d) return nullptr;
        const int count = record->ext.adpcm.numCoefs;
        if (count < 0 || count > 16 || !AUDIODECOD_SetSpecificInfo(d, record->ext.adpcm.coefs, count * 4)) {
            AUDIODECOD_Destroy(d);
            return nullptr;
        }
        return d;
    }
    case AUDIOWAV_TAG_ALAW:
        return AUDIODECOD_Create(&f, "ALAW");
    case AUDIOWAV_TAG_MULAW:
        return AUDIODECOD_Create(&f, "ULAW");
    case AUDIOWAV_TAG_IMAADPCM:
        return AUDIODECOD_Create(&f, "IMA-ADPCM[blockalign=%d]", int(record->blockAlign));
    case AUDIOWAV_TAG_GSM610:
        return AUDIODECOD_Create(&f, "GSM610[is_wave=1]");
    default:
        return nullptr;
    }
}

_AUDIOCODER* AUDIOWAV_CreateWaveEncoder(_audio_format* format, _AUDIOWAVFORMAT* record, const char* params) {
    if (!format || format->numChannels < 1) return nullptr;
    const char* p = paramsOrPlaceholder(params);
    const int channels = format->numChannels;
    const int rate = format->sampleRate;
    _AUDIOCODER* c = nullptr;
    switch (format->coderTag) {
    case 1: {
        const int bits =
            ZKSTRING_GetIntegerValueFromString(params ? params : "", "nbits", format->bitsPerSample);
        int bytes = 2;
        if (bits == 8)
            c = AUDIOCODER_Create(format, "PCM8U[%s]", p), bytes = 1;
        else if (bits == 20 || bits == 24)
            c = AUDIOCODER_Create(format, "PCM24[%s]", p), bytes = 3;
        else if (bits == 32)
            c = AUDIOCODER_Create(format, "PCM32[%s]", p), bytes = 4;
        else
            c = AUDIOCODER_Create(format, "PCM16[%s]", p);
        if (c) fillLinear(record, *format, AUDIOWAV_TAG_PCM, bytes);
        return c;
    }
    case 3:
    case 2:
    case 5: {
        const int bytes = format->coderTag == 3 ? 3 : format->coderTag == 2 ? 4 : 1;
        const char* name = bytes == 3 ? "PCM24[%s]" : bytes == 4 ? "PCM32[%s]" : "PCM8U[%s]";
        c = AUDIOCODER_Create(format, name, p);
        if (c) fillLinear(record, *format, AUDIOWAV_TAG_PCM, bytes);
        return c;
    }
    case 6:
    case 7: {
        const bool wide = format->coderTag == 7 ||
                          ZKSTRING_GetIntegerValueFromString(params ? params : "", "nbits", 32) == 64;
        c = wide ? AUDIOCODER_Create(format, "PCMFLT64[%s]", p)
                 : AUDIOCODER_Create(format, "PCMFLT32[%s]", p);
        if (c) fillLinear(record, *format, AUDIOWAV_TAG_FLOAT, wide ? 8 : 4);
        return c;
    }
    case 8:
    case 9: {
        c = format->coderTag == 8 ? AUDIOCODER_Create(format, "ALAW[%s]", p)
                                  : AUDIOCODER_Create(format, "ULAW[%s]", p);
        if (c && record) {
            fillLinear(record, *format, format->coderTag == 8 ? AUDIOWAV_TAG_ALAW : AUDIOWAV_TAG_MULAW,
                       format->bitsPerSample / 8);
        }
        return c;
    }
    case 17: {
        c = AUDIOCODER_Create(format, "IMA-ADPCM[%s]", p);
        if (c && record) {
            std::memset(record, 0, sizeof *record);
            record->formatTag = AUDIOWAV_TAG_IMAADPCM;
            record->channels = int16_t(channels);
            record->sampleRate = uint32_t(rate);
            record->bitsPerSample = format->bitsPerSample;
            record->blockAlign = int16_t(256 * channels);
            record->extraSize = 2;
            const int spb = AUDIOCODEC_GetMaxSamplesPerFrame(c) / channels;
            record->samplesPerBlock = uint16_t(spb);
            if (spb > 0)
                record->avgBytesPerSec = uint32_t(std::floor(double(record->blockAlign) * rate / spb + 0.5));
        }
        return c;
    }
    case 18: {
        const int m = rate <= 22015 ? 1 : rate / 11008;
        const int blockAlign = m * channels * 128;
        c = AUDIOCODER_Create(format, "MS-ADPCM[blockalign=%d, %s]", blockAlign, p);
        if (c && record) {
            const void* table = nullptr;
            int length = 0;
            if (!AUDIOCODER_GetSpecificInfo(c, &table, &length) || !table || length < 0 ||
                length > int(sizeof record->ext.bytes) - 2) {
                AUDIOCODER_Destroy(c);
                return nullptr;
            }
            std::memset(record, 0, sizeof *record);
            record->formatTag = AUDIOWAV_TAG_MSADPCM;
            record->channels = int16_t(channels);
            record->sampleRate = uint32_t(rate);
            record->bitsPerSample = 4;
            record->blockAlign = int16_t(blockAlign);
            record->extraSize = uint16_t(length + 4);
            const int spb = AUDIOCODEC_GetMaxSamplesPerFrame(c) / channels;
            record->samplesPerBlock = uint16_t(spb);
            if (spb > 0) record->avgBytesPerSec = uint32_t(std::floor(double(blockAlign) * rate / spb + 0.5));
            record->ext.adpcm.numCoefs = int16_t(length / 4);
            std::memcpy(record->ext.adpcm.coefs, table, size_t(length));
        }
        return c;
    }
    case 33: {
        if (channels != 1) return nullptr;
        c = AUDIOCODER_Create(format, "GSM610[is_wave=1, %s]", p);
        if (c && record) {
            std::memset(record, 0, sizeof *record);
            record->formatTag = AUDIOWAV_TAG_GSM610;
            record->channels = 1;
            record->sampleRate = uint32_t(rate);
            record->blockAlign = 65;
            record->extraSize = 2;
            record->samplesPerBlock = 320;
            record->avgBytesPerSec = uint32_t(std::floor(double(rate) * 65 / 320 + 0.5));
        }
        return c;
    }
    default:
        return nullptr;
    }
}

} // extern "C"
