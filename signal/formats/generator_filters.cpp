// Generators opened like files: "TONE", "NOISE" and "DTMF" read no file; their parameters say
// what to make (tone[freq=1000,duration=5], noise[color=pink], dtmf[string=123#]).
#include "formats/filter_open.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_string.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_generators.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

namespace zavo::signal::generators {

namespace {

using zavo::formats::OpenAttempt;
using zavo::formats::report;

// Peaks above this would overflow float samples once the noise filters add their gains.
constexpr float kMaxGainDb = 600.0f;

bool finiteNonNegative(float value) {
    return std::isfinite(value) && value >= 0.0f;
}

bool usableGain(float gainDb) {
    return std::isfinite(gainDb) && gainDb <= kMaxGainDb;
}

// rate x seconds in single precision, truncated; 0 when not a representable positive count.
int64_t totalFrames(int rate, float seconds) {
    const float product = float(rate) * seconds;
    if (!(product >= 1.0f) || !(product < 9.2e18f)) return 0;
    return int64_t(product);
}

// Rate, channels and bits from the parameters over the caller's format; false when unusable.
bool readFormat(_audio_format* format, const char* params, uint16_t coder) {
    _audio_format parsed{};
    AUDIO_GetFormatFromString(&parsed, params, format);
    parsed.containerTag = 0;
    parsed.coderTag = coder;
    parsed.formatParams = nullptr;
    *format = parsed;
    return AUDIO_IsValidFormat(format);
}

// The value of the first key present (later keys of the list override earlier ones when
// lastWins), or def.
std::string stringParam(const char* params, std::initializer_list<const char*> keys, const char* def,
                        bool lastWins, int limit = 128) {
    std::string value = def;
    for (const char* key : keys) {
        if (!ZKSTRING_HasParam(params, key)) continue;
        std::string buffer(size_t(limit) + 1, '\0');
        ZKSTRING_GetStringValueFromString(params, key, def, buffer.data(), limit + 1);
        value = buffer.c_str();
        if (!lastWins) break;
    }
    return value;
}

float floatParam(const char* params, std::initializer_list<const char*> keys, float def) {
    float value = def;
    for (const char* key : keys)
        if (ZKSTRING_HasParam(params, key)) value = ZKSTRING_GetFloatValueFromString(params, key, value);
    return value;
}

void refuse(const char* filter, const char* what) {
    ZKDEBUG_Error(-1, "%s: %s", filter, what);
}

// ---- Tone -----------------------------------------------------------------------------------

struct ToneReader {
    _TONEGENERATOR* generator = nullptr;
    _audio_format format{};
    int64_t position = 0;
    int64_t total = 0;
    uint32_t flavor = 0;
    bool fades = true;
    int sweep = TONEGENERATOR_SWEEP_LINEAR;
    char curve[64] = {};
    char curveParameter[64] = {};
    float gain = -6.0f;
    float startFreq = 0;
    float endFreq = 0;
    float duration = 1.0f;

    ~ToneReader() { TONEGENERATOR_Destroy(&generator); }
    bool make() {
        TONEGENERATOR_Destroy(&generator);
        generator = TONEGENERATOR_CreateEx(&format, flavor, fades, sweep, curve, curveParameter, gain, startFreq,
                                           endFreq, duration);
        position = 0;
        return generator != nullptr;
    }
};

uint32_t flavorOf(const std::string& name) {
    if (name == "triangular") return TONEGENERATOR_TRIANGLE;
    if (name == "sawtooth") return TONEGENERATOR_SAWTOOTH;
    if (name == "square") return TONEGENERATOR_SQUARE;
    return TONEGENERATOR_SINE;
}

int sweepOf(const std::string& name) {
    return name == "logarithmic" || name == "log" || name == "exponential" || name == "exp"
               ? TONEGENERATOR_SWEEP_LOGARITHMIC
               : TONEGENERATOR_SWEEP_LINEAR;
}

void* openTone(const _sAUDIOFormatFilter*, _AUDIOFILE*, _audio_format* format, const char* params, int* error) {
    OpenAttempt<ToneReader> attempt(error);
    ToneReader* r = attempt.get();
    if (!r) return nullptr;
    const char* text = params ? params : "";
    if (!readFormat(format, text, 2)) {
        refuse("TONE", "invalid rate or channel count");
        return attempt.fail(nullptr, AUDIOFILE_ERROR_GENERAL);
    }
    r->format = *format;
    const float freq = ZKSTRING_GetFloatValueFromString(text, "freq", float(format->sampleRate / 4));
    r->startFreq = ZKSTRING_GetFloatValueFromString(text, "sfreq", freq);
    r->endFreq = ZKSTRING_GetFloatValueFromString(text, "efreq", r->startFreq);
    r->gain = ZKSTRING_GetFloatValueFromString(text, "gain", -6.0f);
    r->duration = ZKSTRING_GetFloatValueFromString(text, "duration", 1.0f);
    r->fades = ZKSTRING_GetBooleanValueFromString(text, "fadeborder", true);
    r->flavor = flavorOf(stringParam(text, {"flavor"}, "sine", false));
    r->sweep = sweepOf(stringParam(text, {"sweep"}, "linear", false));
    const std::string curve = stringParam(text, {"curve"}, "", false);
    const size_t colon = curve.find(':');
    std::snprintf(r->curve, sizeof r->curve, "%s", curve.substr(0, colon).c_str());
    if (colon != std::string::npos)
        std::snprintf(r->curveParameter, sizeof r->curveParameter, "%s", curve.substr(colon + 1).c_str());
    if (!finiteNonNegative(freq) || !finiteNonNegative(r->startFreq) || !finiteNonNegative(r->endFreq) ||
        !finiteNonNegative(r->duration) || !usableGain(r->gain)) {
        refuse("TONE", "negative or non-finite frequency, duration or gain");
        return attempt.fail(nullptr, AUDIOFILE_ERROR_GENERAL);
    }
    r->total = totalFrames(format->sampleRate, r->duration);
    if (r->total == 0) {
        refuse("TONE", "no frames to generate");
        return attempt.fail(nullptr, AUDIOFILE_ERROR_EMPTY);
    }
    if (!r->make()) return attempt.fail(nullptr, AUDIOFILE_ERROR_MEMORY);
    return attempt.release();
}

int64_t readTone(void* handle, float* out, int64_t frames) {
    auto* r = static_cast<ToneReader*>(handle);
    if (!r || !out || frames <= 0) return 0;
    const int64_t n = TONEGENERATOR_Generate(r->generator, out, std::min(frames, r->total - r->position));
    r->position += n;
    return n;
}

int rewindTone(void* handle) {
    auto* r = static_cast<ToneReader*>(handle);
    return r && r->make() ? 1 : 0;
}

int64_t lengthTone(void* handle) {
    auto* r = static_cast<ToneReader*>(handle);
    return r ? r->total : 0;
}

int closeTone(void* handle) {
    if (!handle) return 0;
    delete static_cast<ToneReader*>(handle);
    return 1;
}

// ---- Noise ----------------------------------------------------------------------------------

struct NoiseReader {
    _NOISEGENERATOR noise{};
    _audio_format format{};
    int64_t position = 0;
    int64_t total = 0;
    uint32_t colour = NOISE_COLOR_WHITE;
    int distribution = NOISE_DISTRIBUTION_UNIFORM;
    float fc = 20.0f;
    float level = -6.0f;

    void start() {
        NOISE_InitGenerator(&noise, format.sampleRate, format.numChannels, colour, distribution, 0, fc, level);
        position = 0;
    }
};

void* openNoise(const _sAUDIOFormatFilter*, _AUDIOFILE*, _audio_format* format, const char* params, int* error) {
    OpenAttempt<NoiseReader> attempt(error);
    NoiseReader* r = attempt.get();
    if (!r) return nullptr;
    const char* text = params ? params : "";
    if (!readFormat(format, text, 3)) {
        refuse("NOISE", "invalid rate or channel count");
        return attempt.fail(nullptr, AUDIOFILE_ERROR_GENERAL);
    }
    r->format = *format;
    std::string colour = stringParam(text, {"color", "kind", "type"}, "white", true, 63);
    std::string distribution = stringParam(text, {"distribution", "dist"}, "uniform", true, 63);
    r->colour = NOISE_translateColor(colour.data());
    r->distribution = NOISE_translateDistribution(distribution.data());
    r->fc = ZKSTRING_GetFloatValueFromString(text, "fc", 20.0f);
    r->level = floatParam(text, {"gain", "dbgain", "intensity"}, -6.0f);
    const float duration = floatParam(text, {"duration", "dur", "length", "len"}, 1.0f);
    if (!finiteNonNegative(duration) || !usableGain(r->level) || !std::isfinite(r->fc) ||
        (r->colour == NOISE_COLOR_BROWN && !(r->fc > 0.0f))) {
        refuse("NOISE", "negative or non-finite duration, level or corner frequency");
        return attempt.fail(nullptr, AUDIOFILE_ERROR_GENERAL);
    }
    r->total = totalFrames(format->sampleRate, duration);
    if (r->total == 0) {
        refuse("NOISE", "no frames to generate");
        return attempt.fail(nullptr, AUDIOFILE_ERROR_EMPTY);
    }
    r->start();
    return attempt.release();
}

int64_t readNoise(void* handle, float* out, int64_t frames) {
    auto* r = static_cast<NoiseReader*>(handle);
    if (!r || !out || frames <= 0) return 0;
    const int64_t n = std::min(frames, r->total - r->position);
    if (n <= 0) return 0;
    NOISE_Generate(&r->noise, out, n);
    r->position += n;
    return n;
}

int rewindNoise(void* handle) {
    auto* r = static_cast<NoiseReader*>(handle);
    if (!r) return 0;
    r->start();
    return 1;
}

int64_t lengthNoise(void* handle) {
    auto* r = static_cast<NoiseReader*>(handle);
    return r ? r->total : 0;
}

int closeNoise(void* handle) {
    if (!handle) return 0;
    delete static_cast<NoiseReader*>(handle);
    return 1;
}

// ---- DTMF -----------------------------------------------------------------------------------

constexpr int kMinCapacity = 31;

struct DtmfReader {
    _DTMF_ENCODER* encoder = nullptr;
    _audio_format format{};
    float gain = -6.0f;
    float toneLength = 0.1f;
    float breakLength = 0.04f;
    float pauseLength = 0.05f;
    bool fades = true;
    std::string symbols; // accepted, kept for a rewind
    int64_t length = 0;
    int64_t position = 0;

    ~DtmfReader() { DTMF_ENCODER_Destroy(encoder); }
    bool make(int capacity) {
        DTMF_ENCODER_Destroy(encoder);
        encoder = DTMF_ENCODER_Init(format.sampleRate, format.numChannels, fades, capacity, gain, toneLength,
                                    breakLength, pauseLength);
        position = 0;
        return encoder != nullptr;
    }
};

bool dtmfSymbol(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd') || c == '#' || c == '*' ||
           c == '_';
}

void* openDtmf(const _sAUDIOFormatFilter*, _AUDIOFILE*, _audio_format* format, const char* params, int* error) {
    OpenAttempt<DtmfReader> attempt(error);
    DtmfReader* r = attempt.get();
    if (!r) return nullptr;
    const char* text = params ? params : "";
    if (!readFormat(format, text, 1)) {
        refuse("DTMF", "invalid rate or channel count");
        return attempt.fail(nullptr, AUDIOFILE_ERROR_GENERAL);
    }
    r->format = *format;
    r->gain = ZKSTRING_GetFloatValueFromString(text, "gain", -6.0f);
    r->toneLength = ZKSTRING_GetFloatValueFromString(text, "tonelen", 0.1f);
    r->breakLength = ZKSTRING_GetFloatValueFromString(text, "breaklen", 0.04f);
    r->pauseLength = ZKSTRING_GetFloatValueFromString(text, "pauselen", 0.05f);
    r->fades = ZKSTRING_GetBooleanValueFromString(text, "fadeborder", true);
    if (!usableGain(r->gain) || !finiteNonNegative(r->toneLength) || !finiteNonNegative(r->breakLength) ||
        !finiteNonNegative(r->pauseLength)) {
        refuse("DTMF", "negative or non-finite lengths or gain");
        return attempt.fail(nullptr, AUDIOFILE_ERROR_GENERAL);
    }
    const char* key = nullptr;
    for (const char* k : {"string", "dtmf", "seq"})
        if (ZKSTRING_GetStringLengthFromString(text, k) >= 0) {
            key = k;
            break;
        }
    std::string value;
    if (key) {
        const int length = ZKSTRING_GetStringLengthFromString(text, key);
        value.assign(size_t(length) + 1, '\0');
        ZKSTRING_GetStringValueFromString(text, key, "", value.data(), length + 1);
        value.resize(std::strlen(value.c_str()));
    }
    if (!r->make(std::max(int(std::min<size_t>(value.size(), 1u << 30)), kMinCapacity)))
        return attempt.fail(nullptr, AUDIOFILE_ERROR_GENERAL);
    if (key) {
        for (char c : value)
            if (DTMF_ENCODER_NewCifra(r->encoder, c)) r->symbols += c;
    } else {
        for (const char* p = text; *p && dtmfSymbol(*p) && r->symbols.size() < size_t(kMinCapacity); ++p)
            if (DTMF_ENCODER_NewCifra(r->encoder, *p)) r->symbols += *p;
    }
    r->length = DTMF_ENCODER_Length(r->encoder);
    // An encoder always plays its first break, so the length alone never says "nothing to play".
    if (r->symbols.empty() || r->length == 0) return attempt.fail("EMPTY DTMF FILE", AUDIOFILE_ERROR_EMPTY);
    return attempt.release();
}

int64_t readDtmf(void* handle, float* out, int64_t frames) {
    auto* r = static_cast<DtmfReader*>(handle);
    if (!r || frames <= 0) return 0;
    const int64_t n = DTMF_ENCODER_Generate(r->encoder, out, std::min(frames, r->length - r->position));
    r->position += n;
    return n;
}

int rewindDtmf(void* handle) {
    auto* r = static_cast<DtmfReader*>(handle);
    if (!r || !r->make(int(std::min<size_t>(r->symbols.size(), (1u << 30) - 1)) + 1)) return 0;
    for (char c : r->symbols)
        DTMF_ENCODER_NewCifra(r->encoder, c);
    return 1;
}

int64_t lengthDtmf(void* handle) {
    auto* r = static_cast<DtmfReader*>(handle);
    return r ? r->length : 0;
}

int closeDtmf(void* handle) {
    if (!handle) return 0;
    delete static_cast<DtmfReader*>(handle);
    return 1;
}

constexpr uint32_t kTagCaps = 0x01FFFF80;
constexpr uint32_t kFilterCaps = 0x01FFFF84;

const _sAUDIOFormatTag kToneTags[] = {
    {"TONE", 0, 6, "Gerador de TONS", kTagCaps, AUDIO_TAG_READ, nullptr, nullptr, nullptr, nullptr}};
const _sAUDIOFormatTag kNoiseTags[] = {
    {"NOISE", 0, 6, "Gerador de Ruidos", kTagCaps, AUDIO_TAG_READ, nullptr, nullptr, nullptr, nullptr}};
const _sAUDIOFormatTag kDtmfTags[] = {
    {"DTMF", 0, 6, "Gerador de DTMF", kTagCaps, AUDIO_TAG_READ, nullptr, nullptr, nullptr, nullptr}};

} // namespace

} // namespace zavo::signal::generators

using namespace zavo::signal::generators;

extern "C" {

const _sAUDIOFormatFilter TONEFormatFilter = {
    "Tone Generator", "Gerador de TONS", nullptr, nullptr, nullptr, nullptr, nullptr, kToneTags, 1, 65536, 8192,
    kFilterCaps, AUDIO_FILTER_READ, nullptr, nullptr, nullptr, openTone, closeTone, nullptr, readTone, nullptr,
    rewindTone, lengthTone, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

const _sAUDIOFormatFilter NOISEFormatFilter = {
    "Noise Generator", "Gerador de Ruidos", nullptr, nullptr, nullptr, nullptr, nullptr, kNoiseTags, 1, 65536, 8192,
    kFilterCaps, AUDIO_FILTER_READ, nullptr, nullptr, nullptr, openNoise, closeNoise, nullptr, readNoise, nullptr,
    rewindNoise, lengthNoise, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

const _sAUDIOFormatFilter DTMFFormatFilter = {
    "DTMF Generator", "Gerador de DTMF", nullptr, nullptr, nullptr, nullptr, nullptr, kDtmfTags, 1, 65536, 8192,
    kFilterCaps, AUDIO_FILTER_READ, nullptr, nullptr, nullptr, openDtmf, closeDtmf, nullptr, readDtmf, nullptr,
    rewindDtmf, lengthDtmf, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

} // extern "C"
