// The codec effect: audio sent through an encoder and straight back through the matching decoder.
#include "zavosignal/audio_codedstream.h"
#include "zavosignal/audio_coder.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_string.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

struct Processor {
    _AUDIOFORMAT format{};
    _AUDIOCODER* encoder = nullptr;
    _AUDIOCODER* decoder = nullptr;
    int channels = 1;
    int fill = 0; // samples waiting in the frame
    std::vector<float> frame;
    std::vector<uint8_t> stream;

    ~Processor() {
        AUDIOCODER_Destroy(encoder);
        AUDIODECOD_Destroy(decoder);
    }

    int64_t capacity() const { return int64_t(frame.size()); }

    // Codes the full frame and decodes it into out (capacity samples). A decoder that gives back
    // fewer samples leaves silence, so that the output keeps the input's length.
    void codeFrame(float* out) {
        int samples = int(frame.size());
        int bytes = int(stream.size());
        int side = 0;
        if (!AUDIOCODER_Encode(encoder, frame.data(), &samples, stream.data(), &bytes, &side)) bytes = 0;
        int produced = 0;
        int offset = 0;
        while (offset < bytes && produced < int(frame.size())) {
            int used = bytes - offset;
            int count = int(frame.size()) - produced;
            if (!AUDIODECOD_Decode(decoder, stream.data() + offset, &used, out + produced, &count, side,
                                   false) ||
                used <= 0 || count <= 0)
                break;
            offset += used;
            produced += count;
        }
        std::fill(out + produced, out + frame.size(), 0.0f);
        fill = 0;
    }
};

} // namespace

extern "C" {

void* AUDIOFXCODEC_Create(const _AUDIOEFFECTFILTER* descriptor, const _AUDIOFORMAT* format,
                          const char* params) {
    if (!descriptor || !format) return nullptr;
    // The descriptor's text after its description names the codec.
    char codec[128] = {};
    ZKSTRING_GetStringValueFromString(static_cast<const char*>(descriptor->reserved), "codec", "UNDEF", codec,
                                      int(sizeof codec));
    if (!*codec || std::strcmp(codec, "UNDEF") == 0) {
        ZKDEBUG_Error(-1, "AUDIOFXCODEC_Create: effect %s names no codec",
                      descriptor->className ? descriptor->className : "(unnamed)");
        return nullptr;
    }
    std::unique_ptr<Processor> p(new (std::nothrow) Processor);
    if (!p) return nullptr;
    p->format = *format;
    const bool hasParams = params && *params;
    p->encoder = hasParams ? AUDIOCODER_Create(&p->format, "%s[%s]", codec, params)
                           : AUDIOCODER_Create(&p->format, "%s", codec);
    if (!p->encoder) return nullptr;
    p->decoder = hasParams ? AUDIODECOD_Create(&p->format, "%s[%s]", codec, params)
                           : AUDIODECOD_Create(&p->format, "%s", codec);
    if (!p->decoder) return nullptr;
    // Whole frames of the format only, so that channels keep their places from frame to frame.
    p->channels = std::max<int>(1, p->format.numChannels);
    int capacity = AUDIOCODEC_GetMaxSamplesPerFrame(p->encoder);
    capacity -= capacity % p->channels;
    const int streamBytes = AUDIOCODEC_GetMaxStreamBytes(p->encoder);
    if (capacity <= 0 || streamBytes <= 0) {
        ZKDEBUG_Error(-1, "AUDIOFXCODEC_Create: codec %s has no usable frame size for %d channels", codec,
                      p->channels);
        return nullptr;
    }
    try {
        p->frame.resize(size_t(capacity));
        p->stream.resize(size_t(streamBytes));
    } catch (...) {
        return nullptr;
    }
    return p.release();
}

int AUDIOFXCODEC_Configure(void*, const char*) {
    return 0;
}

_AUDIOFORMAT* AUDIOFXCODEC_GetOutputFormat(_AUDIOFORMAT* out, void* processor) {
    if (!out) return nullptr;
    auto* p = static_cast<Processor*>(processor);
    if (!p) return AUDIO_NullFormat(out);
    *out = p->format;
    return out;
}

int AUDIOFXCODEC_ProcessSamples(void* processor, const float* in, int64_t* inFrames, float* out,
                                int64_t* outFrames, bool flush) {
    auto* p = static_cast<Processor*>(processor);
    if (!p) return 0;
    const int64_t ch = p->channels;
    const int64_t cap = p->capacity();
    const int64_t available = in && inFrames ? std::max<int64_t>(*inFrames, 0) * ch : 0;
    const int64_t room = out && outFrames ? std::max<int64_t>(*outFrames, 0) * ch : 0;
    // Input is taken only while every frame it completes fits in the output.
    const int64_t n = std::clamp<int64_t>(room - p->fill, 0, available);
    int64_t taken = 0;
    int64_t written = 0;
    auto refill = [&] {
        const int64_t count = std::min(cap - p->fill, n - taken);
        std::copy_n(in + taken, count, p->frame.data() + p->fill);
        p->fill += int(count);
        taken += count;
        // A flush pads the last partial frame, when a whole frame still fits.
        if (flush && taken == n && p->fill > 0 && p->fill < cap && room - written >= cap) {
            std::fill(p->frame.begin() + p->fill, p->frame.end(), 0.0f);
            p->fill = int(cap);
        }
    };
    refill();
    while (p->fill == cap && room - written >= cap) {
        p->codeFrame(out + written);
        written += cap;
        refill();
    }
    if (inFrames) *inFrames = taken / ch;
    if (outFrames) *outFrames = written / ch;
    return 1;
}

int AUDIOFXCODEC_Destroy(void* processor) {
    auto* p = static_cast<Processor*>(processor);
    if (!p) return 0;
    delete p;
    return 1;
}

} // extern "C"
