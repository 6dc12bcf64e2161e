// Writing MP3 through LAME (plain or inside RIFF/WAVE) and MPEG layer II through TwoLAME, and the
// four MPEG filter descriptors. At the close the LAME tag frame, which records the encoder delay,
// the padding and the length, replaces the placeholder first frame so that readers trim exactly
// the frames that were written.
#include "codecformats/mpeg_internal.h"
#include "codecformats/mpeg_reader.h"
#include "formats/filter_open.h"

#include "zavokit/zk_core.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_mpeg.h"
#include "zavosignal/audio_wav.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <lame/lame.h>
#include <string>
#include <twolame.h>
#include <vector>

namespace zavo::mpeg {

namespace {

using zavo::formats::OpenAttempt;

constexpr int kChunkFrames = 8192;
constexpr size_t kOutBytes = 17440; // LAME's bound for 8192 frames: 1.25 x 8192 + 7200
constexpr uint32_t kMaxSize32 = 0xFFFFFFFFu;

// A rate from a parameter text; a file's own text writes the average as a decimal number.
int rateParam(const char* params, const char* key, int def) {
    if (!has(params, key)) return def;
    return int(ZKSTRING_GetDoubleValueFromString(params, key, double(def)) + 0.5);
}

int firstRate(const char* params, const char* first, const char* second, int def) {
    return rateParam(params, first, rateParam(params, second, def));
}

struct Mp3Writer {
    lame_global_flags* lame = nullptr;
    _AUDIOFILE* file = nullptr;
    int channels = 0;
    std::vector<uint8_t> out = std::vector<uint8_t>(kOutBytes);
    std::vector<float> work;
    int64_t frames = 0;
    int64_t bytes = 0;
    bool wav = false;
    int64_t factPos = -1;
    int64_t dataPos = -1;

    Mp3Writer() = default;
    Mp3Writer(const Mp3Writer&) = delete;
    Mp3Writer& operator=(const Mp3Writer&) = delete;
    ~Mp3Writer() {
        if (lame) lame_close(lame);
    }
};

struct Mp2Writer {
    twolame_options* opts = nullptr;
    _AUDIOFILE* file = nullptr;
    int channels = 0;
    std::vector<uint8_t> out = std::vector<uint8_t>(kOutBytes);
    int64_t frames = 0;
    int64_t bytes = 0;

    Mp2Writer() = default;
    Mp2Writer(const Mp2Writer&) = delete;
    Mp2Writer& operator=(const Mp2Writer&) = delete;
    ~Mp2Writer() {
        if (opts) twolame_close(&opts);
    }
};

// Sets LAME up from the format's own parameter text (a file that was read) and the caller's
// parameters; false with the error code set.
bool setUpLame(Mp3Writer* w, _audio_format* format, const char* params, int* error) {
    const char* fp = format->formatParams && *format->formatParams ? format->formatParams : nullptr;
    int bitrate = 0, minimum = 0, maximum = 0, average = 0, speed = -1, maxDefault = 0;
    std::string vbrText = "cbr", modeText = "not_set";
    if (fp) {
        const int fBitrate = firstRate(fp, "bitrate", "brate", 128);
        const int fMin = firstRate(fp, "min_bitrate", "min_brate", 0);
        const int fMax = firstRate(fp, "max_bitrate", "max_brate", 0);
        const int fAvg = firstRate(fp, "avg_bitrate", "avg_brate", 0);
        speed = intParam(fp, "speed", -1);
        vbrText = textParam(fp, "vbr_mode", "cbr");
        modeText = textParam(fp, "mode", textParam(fp, "mpg_mode", "not_set"));
        bitrate = firstRate(params, "bitrate", "brate", fBitrate);
        average = firstRate(params, "avg_brate", "avg_bitrate", fAvg);
        minimum = firstRate(params, "min_bitrate", "min_brate", fMin > 0 ? fMin : bitrate);
        maxDefault = fMax > 0 ? fMax : bitrate;
    } else {
        bitrate = firstRate(params, "bitrate", "brate", AUDIOMP3_SampleRateToBitRate(format->sampleRate));
        average = firstRate(params, "avg_brate", "avg_bitrate", 0);
        minimum = firstRate(params, "min_bitrate", "min_brate", bitrate);
        maxDefault = bitrate;
    }
    maximum = firstRate(params, "max_bitrate", "max_brate", maxDefault);
    vbrText = textParam(params, "vbr_mode", vbrText);
    modeText = textParam(params, "mode", textParam(params, "mpg_mode", modeText));
    std::vector<char> vbrBuf(vbrText.begin(), vbrText.end());
    vbrBuf.push_back('\0');
    std::vector<char> modeBuf(modeText.begin(), modeText.end());
    modeBuf.push_back('\0');
    const int vbr = AUDIOMP3_Translate_VBR_mode(vbrBuf.data());
    const int mode = AUDIOMP3_Translate_MPEG_mode(modeBuf.data());

    int quality = 80;
    if (vbr != 0) quality = maximum < 160 ? 40 : maximum < 256 ? 60 : maximum < 320 ? 80 : 100;
    const int q = std::clamp(intParam(params, "quality", quality), 0, 99);
    const int g = 99 - q;
    speed = intParam(params, "speed", speed);
    if (speed < 0) speed = g / 10;

    w->lame = lame_init();
    if (!w->lame) {
        *error = AUDIOFILE_ERROR_MEMORY;
        return false;
    }
    lame_global_flags* l = w->lame;
    if (lame_set_in_samplerate(l, format->sampleRate) < 0 || lame_set_num_channels(l, format->numChannels) < 0 ||
        format->numChannels < 1 || format->numChannels > 2) {
        *error = AUDIOFILE_ERROR_LAYOUT;
        return false;
    }
    if (lame_set_out_samplerate(l, format->sampleRate) < 0) {
        ZKDEBUG_Error(-1, "Error Setting out samplerate");
        *error = AUDIOFILE_ERROR_LAYOUT;
        return false;
    }
    lame_set_VBR(l, vbr_mode(vbr));
    lame_set_quality(l, std::min(speed, 9));
    if (vbr == 4) {
        lame_set_VBR_min_bitrate_kbps(l, minimum);
        lame_set_VBR_hard_min(l, 1);
    } else if (vbr == 3) {
        lame_set_VBR_mean_bitrate_kbps(l, average < 1 ? bitrate : average);
        lame_set_VBR_max_bitrate_kbps(l, maximum);
        lame_set_VBR_min_bitrate_kbps(l, minimum);
    }
    if (vbr != 0) lame_set_VBR_quality(l, float(g / 10));
    else lame_set_brate(l, bitrate);
    lame_set_mode(l, MPEG_mode(mode));
    if (lame_init_params(l) < 0) {
        ZKDEBUG_Error(-1, "MP3: the encoder refuses the settings");
        *error = 512;
        return false;
    }
    char text[256];
    std::snprintf(text, sizeof text, "vbr_mode=%s,mpg_mode=%s,bitrate=%d,avg_bitrate=%d,use_vbr=%d",
                  vbrBuf.data(), modeBuf.data(), vbr == 4 && minimum > 0 ? minimum : bitrate, average,
                  vbr == 4 ? 1 : 0);
    format->coderTag = 67;
    format->bitsPerSample = 16;
    format->formatParams = GetBString(text, 1);
    w->channels = format->numChannels;
    w->work.resize(size_t(kChunkFrames) * size_t(w->channels));
    return true;
}

bool put(_AUDIOFILE* file, const void* data, int64_t count) {
    return count <= 0 || AUDIO_WriteDataEx(file, data, count, 0) == count;
}

void put16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

void put32(std::vector<uint8_t>& v, uint32_t x) {
    put16(v, uint16_t(x));
    put16(v, uint16_t(x >> 16));
}

uint32_t clamp32(int64_t v) {
    return v < 0 ? 0 : v > int64_t(kMaxSize32) ? kMaxSize32 : uint32_t(v);
}

// The layer III frame length (without padding) of the MPEG version the rate belongs to.
uint16_t frameLength(int kbps, int rate) {
    if (rate <= 0) return 0;
    const int64_t perFrame = rate >= 32000 ? 144000 : 72000;
    return uint16_t(std::min<int64_t>(0xFFFF, perFrame * kbps / rate));
}

bool writeWavHeader(Mp3Writer* w, const _audio_format* format, int junk) {
    _AUDIOFILE* f = w->file;
    const uint8_t riff[12] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    if (!put(f, riff, 12)) return false;
    if (junk > 0) {
        const uint32_t size = uint32_t(junk + (junk & 1));
        if (!AUDIOWAV_WriteAudioChunkHeaderEx2(f, AUDIOWAV_FOURCC('j', 'u', 'n', 'k'), size, 0)) return false;
        if (AUDIO_WriteZeros(f, size) != size) return false;
    }
    const int kbps = lame_get_brate(w->lame);
    std::vector<uint8_t> body;
    put16(body, 0x55);
    put16(body, uint16_t(format->numChannels));
    put32(body, uint32_t(format->sampleRate));
    put32(body, uint32_t(kbps * 125));
    put16(body, 1);
    put16(body, 0);
    put16(body, 12);
    put16(body, 1);
    put32(body, 2);
    put16(body, frameLength(kbps, format->sampleRate));
    put16(body, 1);
    put16(body, 0);
    put16(body, 0);
    if (!AUDIOWAV_WriteAudioChunkHeaderEx2(f, AUDIOWAV_FOURCC('f', 'm', 't', ' '), 32, 0) || !put(f, body.data(), 32))
        return false;
    if (!AUDIOWAV_WriteAudioChunkHeaderEx2(f, AUDIOWAV_FOURCC('f', 'a', 'c', 't'), 4, 0)) return false;
    w->factPos = AUDIO_FilePosition(f);
    const uint8_t zero[4] = {};
    if (!put(f, zero, 4)) return false;
    w->dataPos = AUDIO_FilePosition(f);
    return AUDIOWAV_WriteAudioChunkHeaderEx2(f, AUDIOWAV_FOURCC('d', 'a', 't', 'a'), 0, 0) != 0;
}

void* openMp3Common(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char* params,
                    int* error, bool wav) {
    OpenAttempt<Mp3Writer> attempt(error);
    Mp3Writer* w = attempt.get();
    if (!w) return nullptr;
    if (!file || !AUDIO_GetFileHandle(file)) return attempt.fail("INVALID FILE HANDLE", AUDIOFILE_ERROR_READER);
    w->file = file;
    int code = 0;
    if (!setUpLame(w, format, params, &code)) return attempt.fail("MP3: the encoder cannot be set up", code);
    if (wav) {
        w->wav = true;
        if (!writeWavHeader(w, format, intParam(params, "junk_tag_size", 0)))
            return attempt.fail("WAV MP3: the header cannot be written", AUDIOFILE_ERROR_CREATE);
        format->containerTag = 3;
    } else {
        format->containerTag = 13;
    }
    return attempt.release();
}

void* openMp3(const _sAUDIOFormatFilter* filter, const _sAUDIOFormatTag*, _AUDIOFILE* file, _audio_format* format,
              const char* params, int* error) {
    return openMp3Common(filter, file, format, params, error, false);
}

void* openWavMp3(const _sAUDIOFormatFilter* filter, const _sAUDIOFormatTag*, _AUDIOFILE* file,
                 _audio_format* format, const char* params, int* error) {
    return openMp3Common(filter, file, format, params, error, true);
}

int64_t writeMp3(void* handle, const float* buffer, int64_t frames) {
    auto* w = static_cast<Mp3Writer*>(handle);
    if (!w || !buffer || frames <= 0) return 0;
    int64_t done = 0;
    while (done < frames) {
        const int n = int(std::min<int64_t>(kChunkFrames, frames - done));
        const float* src = buffer + done * w->channels;
        const size_t values = size_t(n) * size_t(w->channels);
        for (size_t i = 0; i < values; ++i)
            w->work[i] = std::clamp(src[i], -1.0f, 1.0f);
        const int produced =
            w->channels == 1
                ? lame_encode_buffer_ieee_float(w->lame, w->work.data(), w->work.data(), n, w->out.data(),
                                                int(w->out.size()))
                : lame_encode_buffer_interleaved_ieee_float(w->lame, w->work.data(), n, w->out.data(),
                                                            int(w->out.size()));
        if (produced > 0) {
            AUDIO_WriteDataEx(w->file, w->out.data(), produced, 0);
            w->bytes += produced;
        }
        done += n;
        w->frames += n;
    }
    return done;
}

// Writes the LAME tag frame over the first frame at the stream position start.
void writeLameTag(Mp3Writer* w, _HFile* stream, int64_t start) {
    std::vector<uint8_t> tag(2880);
    const size_t size = lame_get_lametag_frame(w->lame, tag.data(), tag.size());
    if (size == 0 || size > tag.size() || !stream) return;
    const int64_t end = ZKIO_FilePosition(stream);
    if (ZKIO_Seek(stream, start, 0)) AUDIO_WriteDataEx(w->file, tag.data(), int64_t(size), 0);
    if (end >= 0) ZKIO_Seek(stream, end, 0);
}

void flushLame(Mp3Writer* w) {
    const int produced = lame_encode_flush(w->lame, w->out.data(), int(w->out.size()));
    if (produced > 0) {
        AUDIO_WriteDataEx(w->file, w->out.data(), produced, 0);
        w->bytes += produced;
    }
}

int closeMp3(void* handle) {
    auto* w = static_cast<Mp3Writer*>(handle);
    if (!w) return 0;
    flushLame(w);
    _HFile* stream = AUDIO_GetFileHandle(w->file);
    int ok = stream != nullptr;
    if (w->wav && stream) {
        if (AUDIO_FilePosition(w->file) & 1) {
            const uint8_t pad = 0;
            AUDIO_WriteDataEx(w->file, &pad, 1, 0);
        }
        const int64_t end = ZKIO_FilePosition(stream);
        ok = end >= 0 && ZKIO_Seek(stream, 4, 0) && ZKIO_PutLEu32(stream, clamp32(end - 8)) &&
             ZKIO_Seek(stream, w->factPos, 0) && ZKIO_PutLEu32(stream, clamp32(w->frames)) &&
             ZKIO_Seek(stream, w->dataPos + 4, 0) && ZKIO_PutLEu32(stream, clamp32(w->bytes));
        writeLameTag(w, stream, w->dataPos + 8);
        if (end >= 0) ZKIO_Seek(stream, end, 0);
    } else if (stream) {
        writeLameTag(w, stream, 0);
    }
    delete w;
    return ok ? 1 : 0;
}

// ---- Layer II ----

void* openMp2(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag*, _AUDIOFILE* file, _audio_format* format,
              const char* params, int* error) {
    OpenAttempt<Mp2Writer> attempt(error);
    Mp2Writer* w = attempt.get();
    if (!w) return nullptr;
    if (!file || !AUDIO_GetFileHandle(file)) return attempt.fail("INVALID FILE HANDLE", AUDIOFILE_ERROR_READER);
    w->file = file;
    const char* fp = format->formatParams && *format->formatParams ? format->formatParams : nullptr;
    int bitrate = 128, maximum = 0;
    std::string modeText = "not_set";
    if (fp) {
        bitrate = firstRate(fp, "bitrate", "brate", 128);
        maximum = firstRate(fp, "max_bitrate", "max_brate", 0);
        modeText = textParam(fp, "mode", textParam(fp, "mpg_mode", "not_set"));
    }
    bitrate = firstRate(params, "bitrate", "brate", bitrate);
    maximum = firstRate(params, "max_bitrate", "max_brate", maximum);
    modeText = lowered(textParam(params, "mode", textParam(params, "mpg_mode", modeText)));
    const int channels = format->numChannels;
    TWOLAME_MPEG_mode mode = TWOLAME_AUTO_MODE;
    if (channels == 2) {
        if (modeText == "stereo") mode = TWOLAME_STEREO;
        else if (modeText == "jstereo" || modeText == "joint_stereo") mode = TWOLAME_JOINT_STEREO;
        else if (modeText == "dual_channel") mode = TWOLAME_DUAL_CHANNEL;
    } else if (channels == 1 && modeText == "mono") {
        mode = TWOLAME_MONO;
    }
    w->opts = twolame_init();
    if (!w->opts) return attempt.fail("MP2: no encoder", AUDIOFILE_ERROR_MEMORY);
    if (channels < 1 || channels > 2 || twolame_set_in_samplerate(w->opts, format->sampleRate) != 0 ||
        twolame_set_num_channels(w->opts, channels) != 0)
        return attempt.fail("MP2: the encoder refuses the rate or the channels", 0);
    twolame_set_mode(w->opts, mode);
    twolame_set_bitrate(w->opts, bitrate);
    if (twolame_init_params(w->opts) != 0) return attempt.fail("MP2: the encoder refuses the settings", 0);
    if (params && ZKSTRING_GetBooleanValueFromString(params, "print_config", false)) twolame_print_config(w->opts);
    w->channels = channels;
    char text[160];
    std::snprintf(text, sizeof text, "mpg_mode=%s,bitrate=%d,max_bitrate=%d", modeText.c_str(), bitrate, maximum);
    format->containerTag = 13;
    format->coderTag = 66;
    format->bitsPerSample = 16;
    format->formatParams = GetBString(text, 1);
    return attempt.release();
}

int64_t writeMp2(void* handle, const float* buffer, int64_t frames) {
    auto* w = static_cast<Mp2Writer*>(handle);
    if (!w || !buffer || frames <= 0) return 0;
    int64_t done = 0;
    while (done < frames) {
        const int n = int(std::min<int64_t>(kChunkFrames, frames - done));
        const float* src = buffer + done * w->channels;
        // The interface takes non-const buffers but does not change them.
        float* in = const_cast<float*>(src);
        const int produced =
            w->channels == 1
                ? twolame_encode_buffer_float32(w->opts, in, in, n, w->out.data(), int(w->out.size()))
                : twolame_encode_buffer_float32_interleaved(w->opts, in, n, w->out.data(), int(w->out.size()));
        if (produced > 0) {
            AUDIO_WriteDataEx(w->file, w->out.data(), produced, 0);
            w->bytes += produced;
        }
        done += n;
        w->frames += n;
    }
    return done;
}

int closeMp2(void* handle) {
    auto* w = static_cast<Mp2Writer*>(handle);
    if (!w) return 0;
    for (int guard = 0; guard < 16; ++guard) {
        const int produced = twolame_encode_flush(w->opts, w->out.data(), int(w->out.size()));
        if (produced <= 0) break;
        AUDIO_WriteDataEx(w->file, w->out.data(), produced, 0);
        w->bytes += produced;
    }
    delete w;
    return 1;
}

int initializeMp2(void) {
    return 1;
}

constexpr uint32_t kReadCaps = 0x3f37fc32;
constexpr uint32_t kRead = AUDIO_TAG_READ;
constexpr uint32_t kWrite = AUDIO_TAG_WRITE;

#define MPEG_TAG(name, container, coder, description, caps, flags)                                           \
    _sAUDIOFormatTag {                                                                                       \
        name, container, coder, description, caps, flags, nullptr, nullptr, nullptr, nullptr                 \
    }

const _sAUDIOFormatTag kMp3Tags[] = {
    MPEG_TAG("MP3", 13, 67, "MP3 Stream Decoder", 0x3f37fc00, kRead),
    MPEG_TAG("MP3", 13, 67, "MP3 Stream Encoder", 0x3f37fc00, kWrite),
};
const _sAUDIOFormatTag kMp2ReadTags[] = {
    MPEG_TAG("MP2", 13, 66, "MP2 Stream Decoder", 0x3f37fc00, kRead),
};
const _sAUDIOFormatTag kMp2WriteTags[] = {
    MPEG_TAG("MP2", 13, 66, "MP2 Enc", 0x3f30fc00, kWrite),
};
const _sAUDIOFormatTag kWavMp3Tags[] = {
    MPEG_TAG("WAVMP3", 3, 67, "WAV MP3 Enc/Dec", 0x3f37fc00, kRead | kWrite),
};

} // namespace

} // namespace zavo::mpeg

using namespace zavo::mpeg;

extern "C" {

const _sAUDIOFormatFilter MP3FormatFilter = {"MP3 (MPEG Layer 3)",
                                             "Filtro para leitura e escrita de arquivos no formato mp3.",
                                             "MP3 File (*.mp3)|*.mp3",
                                             "MPEG Audio Layer 3 (*.mp3)",
                                             "|mp3|",
                                             "|audio/mpeg|",
                                             "",
                                             kMp3Tags,
                                             int32_t(std::size(kMp3Tags)),
                                             0x00010000,
                                             8192,
                                             kReadCaps,
                                             0x33,
                                             AUDIOMP3_Initialize,
                                             nullptr,
                                             probeMpeg,
                                             openMpeg,
                                             closeMpeg,
                                             seekMpeg,
                                             readMpeg,
                                             nullptr,
                                             rewindMpeg,
                                             lengthMpeg,
                                             extraMpeg,
                                             nullptr,
                                             openMp3,
                                             nullptr,
                                             closeMp3,
                                             nullptr,
                                             writeMp3,
                                             nullptr};

const _sAUDIOFormatFilter MP2ReadFormatFilter = {"MP2 (MPEG Layer 2)",
                                                 "Filtro para leitura de arquivos no formato mp3.",
                                                 "MP2 File (*.mp2)|*.mp2",
                                                 "MP2 File (*.mp2)",
                                                 "|mp2|",
                                                 "|audio/mpeg|",
                                                 "",
                                                 kMp2ReadTags,
                                                 int32_t(std::size(kMp2ReadTags)),
                                                 0x00010000,
                                                 8192,
                                                 kReadCaps,
                                                 0x31,
                                                 AUDIOMP3_Initialize,
                                                 nullptr,
                                                 probeMpeg,
                                                 openMpeg,
                                                 closeMpeg,
                                                 seekMpeg,
                                                 readMpeg,
                                                 nullptr,
                                                 rewindMpeg,
                                                 lengthMpeg,
                                                 extraMpeg,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr,
                                                 nullptr};

const _sAUDIOFormatFilter MP2FormatFilter = {"MP2 (MPEG Layer 2)",
                                             "Filtro para escrita de arquivos no formato mp2.",
                                             "MP2 File (*.mp2)|*.mp2",
                                             "MP2 File (*.mp2)",
                                             "|mp2|",
                                             "|audio/mpeg|",
                                             "",
                                             kMp2WriteTags,
                                             int32_t(std::size(kMp2WriteTags)),
                                             0x00010000,
                                             8192,
                                             0x3f30fc12,
                                             0x02,
                                             initializeMp2,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             openMp2,
                                             nullptr,
                                             closeMp2,
                                             nullptr,
                                             writeMp2,
                                             nullptr};

const _sAUDIOFormatFilter WAVMP3FormatFilter = {"Wav MP3 (MPEG Audio Layer 3)",
                                                "Filtro para leitura e escrita de arquivos no formato wav mp3.",
                                                "WAV MP3 File (*.wav)|*.wav",
                                                "WAV MP3 File (*.wav)",
                                                "|wav|",
                                                "|audio/wav|audio/wave|audio/x-wave|audio/x-wav|",
                                                "",
                                                kWavMp3Tags,
                                                int32_t(std::size(kWavMp3Tags)),
                                                0x00010000,
                                                8192,
                                                0x3f37fc12,
                                                0x13,
                                                AUDIOMP3_Initialize,
                                                nullptr,
                                                probeWavMpeg,
                                                openWavMpeg,
                                                closeMpeg,
                                                nullptr,
                                                readMpeg,
                                                nullptr,
                                                rewindMpeg,
                                                lengthMpeg,
                                                extraMpeg,
                                                nullptr,
                                                openWavMp3,
                                                nullptr,
                                                closeMp3,
                                                nullptr,
                                                writeMp3,
                                                nullptr};

} // extern "C"
