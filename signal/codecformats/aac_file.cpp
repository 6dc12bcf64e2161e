// Bare AAC streams (".aac"): ADTS frames, or headerless frames the FAAD2 decoder accepts, maybe
// behind an ID3v2 tag. Decoding and encoding go through the codec registry.
#include "formats/filter_open.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_coder.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_filter.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zavo::formats::OpenAttempt;

constexpr int kAacErrMemory = 8;
constexpr int kAacErrStream = 16;
constexpr int kAacErrDecoder = 128;

// The decoders tried in order; FAAD2 reorders channels into the core's order.
const char* const kAacDecoders[] = {"FDKAAC", "AAC[remapchannels=1]"};

struct AacInput {
    _HFile* stream = nullptr;
    std::vector<uint8_t> bytes; // capacity: the decoder's largest frame
    int fill = 0;
    int64_t position = 0; // stream position of bytes[0]
    bool eof = false;

    // Tops the buffer up from the stream.
    void topUp() {
        while (!eof && fill < int(bytes.size())) {
            const int64_t n = ZKIO_ReadData(stream, bytes.data() + fill, int64_t(bytes.size()) - fill);
            if (n <= 0) {
                eof = true;
                break;
            }
            fill += int(n);
        }
    }
    void drop(int count) {
        count = std::clamp(count, 0, fill);
        std::memmove(bytes.data(), bytes.data() + count, size_t(fill - count));
        fill -= count;
        position += count;
        topUp();
    }
    // First fill: skips an ID3v2 tag. False when the tag runs past the file.
    bool start(int capacity) {
        bytes.assign(size_t(std::max(capacity, 16)), 0);
        fill = 0;
        position = 0;
        eof = false;
        topUp();
        if (fill >= 10 && !std::memcmp(bytes.data(), "ID3", 3)) {
            const uint8_t* b = bytes.data();
            if ((b[6] | b[7] | b[8] | b[9]) & 0x80) return false;
            const int64_t tag = 10 + (int64_t(b[6]) << 21 | int64_t(b[7]) << 14 | int64_t(b[8]) << 7 | b[9]) +
                                ((b[5] & 0x10) ? 10 : 0);
            const int64_t size = ZKIO_FileSize(stream);
            if (size > 0 && tag >= size) return false;
            if (tag > fill) {
                if (!ZKIO_Seek(stream, tag, SEEK_SET)) return false;
                fill = 0;
                eof = false;
                position = tag;
                topUp();
            } else {
                drop(int(tag));
            }
        }
        return fill > 0;
    }
};

struct AacReader {
    AacInput in;
    _AUDIOCODER* decoder = nullptr;
    int64_t fileSize = 0;
    int channels = 1;
    uint64_t layout = 0;
    std::vector<float> stage;
    int stageFill = 0;
    int stagePos = 0;
    bool end = false;
    ~AacReader() {
        if (decoder) AUDIODECOD_Destroy(decoder);
    }
};

// Creates a decoder of the given name that accepts the stream from byte 0; null when it does not.
_AUDIOCODER* tryDecoder(_HFile* stream, const char* name, _audio_format* format, AacInput& in) {
    if (!ZKIO_Seek(stream, 0, SEEK_SET)) return nullptr;
    _AUDIOCODER* d = AUDIODECOD_Create(format, "%s", name);
    if (!d) return nullptr;
    in.stream = stream;
    const int capacity = AUDIOCODEC_GetMaxStreamBytes(d);
    _audio_format probed{};
    int bytes = 0;
    if (capacity > 0 && in.start(capacity)) {
        bytes = in.fill;
        if (AUDIODECOD_ProbeStream(d, in.bytes.data(), &bytes) && AUDIODECOD_GetAudioFormat(d, &probed) &&
            probed.numChannels > 0 && probed.sampleRate > 0) {
            if (format) *format = probed;
            in.drop(std::clamp(bytes, 0, in.fill));
            return d;
        }
    }
    AUDIODECOD_Destroy(d);
    return nullptr;
}

bool aacProbe(_HFile* stream) {
    if (!stream) return false;
    for (const char* name : kAacDecoders) {
        AacInput in;
        _audio_format f{};
        if (_AUDIOCODER* d = tryDecoder(stream, name, &f, in)) {
            AUDIODECOD_Destroy(d);
            return true;
        }
    }
    return false;
}

void* aacOpenRead(const _sAUDIOFormatFilter*, _AUDIOFILE* file, _audio_format* format, const char*, int* error) {
    OpenAttempt<AacReader> attempt(error);
    AacReader* r = attempt.get();
    if (!r) return nullptr;
    _HFile* stream = file ? AUDIO_GetFileHandle(file) : nullptr;
    if (!stream) return attempt.fail("aacOpenRead: no stream", kAacErrStream);
    _audio_format f{};
    for (const char* name : kAacDecoders) {
        r->in = AacInput{};
        f = format ? *format : _audio_format{};
        r->decoder = tryDecoder(stream, name, &f, r->in);
        if (r->decoder) break;
    }
    if (!r->decoder) return attempt.fail("aacOpenRead: no decoder accepts the stream", kAacErrDecoder);
    r->fileSize = ZKIO_FileSize(stream);
    r->channels = std::max<int>(1, f.numChannels);
    r->layout = f.channelMask;
    const int values = AUDIOCODEC_GetMaxSamplesPerFrame(r->decoder);
    try {
        r->stage.assign(size_t(std::max(values, r->channels * 2048)), 0.0f);
    } catch (...) {
        return attempt.fail("aacOpenRead: no memory", kAacErrMemory);
    }
    f.containerTag = 2;
    if (format) *format = f;
    return attempt.release();
}

int64_t aacRead(void* handle, float* buffer, int64_t frames) {
    auto* r = static_cast<AacReader*>(handle);
    if (!r || !buffer || frames <= 0) return 0;
    const int64_t want = frames * r->channels;
    int64_t done = 0;
    while (done < want && !r->end) {
        if (r->stagePos < r->stageFill) {
            const int64_t n = std::min<int64_t>(want - done, r->stageFill - r->stagePos);
            std::memcpy(buffer + done, r->stage.data() + r->stagePos, size_t(n) * sizeof(float));
            r->stagePos += int(n);
            done += n;
            continue;
        }
        r->stagePos = r->stageFill = 0;
        int bytes = r->in.fill;
        int samples = int(r->stage.size());
        if (!AUDIODECOD_Decode(r->decoder, r->in.bytes.data(), &bytes, r->stage.data(), &samples, 0,
                               r->in.eof)) {
            // A broken frame ends this call; the core takes it as the end of the file.
            r->in.drop(std::max(bytes, 1));
            break;
        }
        bytes = std::clamp(bytes, 0, r->in.fill);
        if (samples <= 0 && bytes == 0) r->end = true;
        r->stageFill = std::max(0, samples);
        r->in.drop(bytes);
    }
    return done / r->channels;
}

double aacProgress(void* handle) {
    auto* r = static_cast<AacReader*>(handle);
    if (!r || r->fileSize <= 0) return 0.0;
    return double(r->in.position) * 100.0 / double(r->fileSize);
}

int aacRewind(void* handle) {
    auto* r = static_cast<AacReader*>(handle);
    return r && ZKIO_Seek(r->in.stream, 0, SEEK_SET) ? 1 : 0;
}

int64_t aacLength(void*) {
    return -1;
}

uint64_t aacLayout(void* handle) {
    auto* r = static_cast<AacReader*>(handle);
    return r ? r->layout : 0;
}

int aacCloseRead(void* handle) {
    delete static_cast<AacReader*>(handle);
    return 1;
}

struct AacWriter {
    _AUDIOCODER* encoder = nullptr;
    _AUDIOFILE* file = nullptr;
    int channels = 1;
    std::vector<uint8_t> out;
    int64_t bytes = 0;
    int64_t packets = 0;
    ~AacWriter() {
        if (encoder) AUDIOCODER_Destroy(encoder);
    }
    bool put(int n) {
        if (n <= 0) return true;
        if (AUDIO_WriteDataEx(file, out.data(), n, 0) != n) return false;
        bytes += n;
        ++packets;
        return true;
    }
};

// ADTS unless raw frames are asked for: a headerless stream opens nowhere.
// The tag's profile applies unless the parameters name one.
std::string encoderParams(const char* params, const _sAUDIOFormatTag* tag) {
    std::string p = params ? params : "";
    std::string lowered = p;
    for (char& c : lowered)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    auto add = [&p](const char* item) { p += p.empty() ? item : std::string(",") + item; };
    if (lowered.find("outputformat") == std::string::npos) add("outputformat=adts");
    if (tag && tag->defaultParams && lowered.find("aot") == std::string::npos &&
        lowered.find("profile") == std::string::npos)
        add(tag->defaultParams);
    return p;
}

void* aacOpenWrite(const _sAUDIOFormatFilter*, const _sAUDIOFormatTag* tag, _AUDIOFILE* file, _audio_format* format,
                   const char* params, int* error) {
    if (error) *error = 0;
    if (!file || !format) {
        ZKDEBUG_Error(-1, "aacOpenWrite: no file");
        return nullptr;
    }
    auto* w = new (std::nothrow) AacWriter;
    if (!w) return nullptr;
    w->file = file;
    const std::string p = encoderParams(params, tag);
    const bool main = tag && !strcasecmp(tag->name, "AAC_MAIN");
    _audio_format f = *format;
    w->encoder = AUDIOCODER_Create(&f, main ? "AAC[%s]" : "FDKAAC[%s]", p.c_str());
    const int capacity = w->encoder ? AUDIOCODEC_GetMaxStreamBytes(w->encoder) : 0;
    if (!w->encoder || capacity <= 0) {
        ZKDEBUG_Error(-1, "aacOpenWrite: no encoder for the format");
        delete w;
        return nullptr;
    }
    w->out.assign(size_t(capacity), 0);
    w->channels = std::max<int>(1, f.numChannels);
    f.containerTag = 2;
    *format = f;
    return w;
}

int64_t aacWrite(void* handle, const float* buffer, int64_t frames) {
    auto* w = static_cast<AacWriter*>(handle);
    if (!w || !buffer || frames <= 0) return 0;
    int64_t left = frames * w->channels;
    const float* p = buffer;
    while (left > 0) {
        int samples = int(std::min<int64_t>(left, 1 << 20));
        int bytes = int(w->out.size());
        if (!AUDIOCODER_Encode(w->encoder, p, &samples, w->out.data(), &bytes, nullptr)) return -1;
        if (!w->put(bytes)) return -1;
        if (samples <= 0 && bytes <= 0) return -1;
        p += samples;
        left -= samples;
    }
    return frames;
}

int aacCloseWrite(void* handle) {
    auto* w = static_cast<AacWriter*>(handle);
    if (!w) return 0;
    for (;;) {
        int bytes = int(w->out.size());
        if (!AUDIOCODER_Flush(w->encoder, w->out.data(), &bytes, nullptr)) return 0;
        if (bytes <= 0) break;
        if (!w->put(bytes)) {
            delete w;
            return 0;
        }
    }
    delete w;
    return 1;
}

int aacInitialize(void) {
    return 1;
}

#define AAC_TAG(name, coder, description, params)                                                        \
    {name, 2, coder, description, 0xbf3fff80, AUDIO_TAG_READ | AUDIO_TAG_WRITE, nullptr, params, nullptr, nullptr}
const _sAUDIOFormatTag kAacTags[] = {
    AAC_TAG("AAC", 130, "-", "aot=aac_lc"),
    AAC_TAG("AAC_MAIN", 129, "Advanced Audio Coding (MAIN)", "aot=main"),
    AAC_TAG("AAC_LC", 130, "Advanced Audio Coding (LC)", "aot=aac_lc"),
    AAC_TAG("AAC_SSR", 131, "-", nullptr),
    AAC_TAG("AAC_HE", 133, "-", nullptr),
    AAC_TAG("AAC_LTP", 132, "-", nullptr),
};
#undef AAC_TAG

} // namespace

extern "C" {

const _sAUDIOFormatFilter AACFormatFilter = {
    "AAC (Advanced Audio Coding)",
    "Filtro para leitura e escrita de arquivos no formato aac raw.",
    "AAC File (*.aac)|*.aac",
    "AAC File (*.aac)",
    "|aac|",
    "|audio/aac|audio/aacp|audio/x-aac|",
    "",
    kAacTags,
    int32_t(sizeof kAacTags / sizeof kAacTags[0]),
    0x00010000,
    8192,
    0xbfffffa2,
    0x33,
    aacInitialize,
    nullptr,
    aacProbe,
    aacOpenRead,
    aacCloseRead,
    nullptr,
    aacRead,
    aacProgress,
    aacRewind,
    aacLength,
    nullptr,
    aacLayout,
    aacOpenWrite,
    nullptr,
    aacCloseWrite,
    nullptr,
    aacWrite,
    nullptr};

} // extern "C"
