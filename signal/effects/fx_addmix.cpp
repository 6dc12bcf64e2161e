// "ADDNOISE" adds coloured noise; "MIX" adds the samples of an audio file, loaded whole at creation
// in the effect's format and repeated for as long as the input lasts.
#include "effects/fx_common.h"

#include "zavosignal/audio_file.h"
#include "zavosignal/audio_generators.h"

#include "zavokit/zk_debug.h"
#include "zavokit/zk_string.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

using namespace zavo::signal::fx;

namespace {

// ---- ADDNOISE ----

struct AddNoise {
    _ZKMEMDESCR* memory;
    _AUDIOFORMAT format;
    _NOISEGENERATOR generator;
};
static_assert(std::is_trivially_destructible_v<AddNoise>);

// The later of several synonymous keys wins.
void readText(const char* params, std::initializer_list<const char*> keys, const char* def, char* out, int size) {
    std::snprintf(out, size_t(size), "%s", def);
    for (const char* key : keys)
        if (ZKSTRING_HasParam(params, key)) ZKSTRING_GetStringValueFromString(params, key, def, out, size);
}

float readLevel(const char* params, float def) {
    float v = def;
    for (const char* key : {"gain", "dbgain", "intensity"}) v = ZKSTRING_GetFloatValueFromString(params, key, v);
    return std::isfinite(v) ? v : def;
}

void initNoise(AddNoise* s, const char* params) {
    char colour[32], distribution[32];
    readText(params, {"color", "kind", "type"}, "white", colour, int(sizeof colour));
    readText(params, {"distribution", "dist"}, "uniform", distribution, int(sizeof distribution));
    const int64_t seed = ZKSTRING_GetWord64ValueFromString(params, "seed", 0);
    float fc = ZKSTRING_GetFloatValueFromString(params, "fc", 20.0f);
    if (!std::isfinite(fc)) fc = 20.0f;
    NOISE_InitGenerator(&s->generator, s->format.sampleRate, s->format.numChannels, NOISE_translateColor(colour),
                        NOISE_translateDistribution(distribution), uint64_t(seed), fc, readLevel(params, -6.0f));
}

int addNoiseInitialize() {
    return 1;
}

void* addNoiseCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    if (!format || !AUDIO_IsValidFormat(format)) return nullptr;
    auto* s = newInstance<AddNoise>();
    if (!s) return nullptr;
    s->format = *format;
    if (params) initNoise(s, params);
    return s;
}

int addNoiseReconfigure(void* handle, const char* params) {
    auto* s = static_cast<AddNoise*>(handle);
    if (!s || !params) return 0;
    initNoise(s, params);
    return 1;
}

int addNoiseProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool) {
    auto* s = static_cast<AddNoise*>(handle);
    if (!s || !inFrames || !outFrames || *inFrames < 0) return 0;
    if (*inFrames == 0) {
        *outFrames = 0;
        return 1;
    }
    if (!in || !out) return 0;
    const int64_t n = std::min(*inFrames, *outFrames);
    if (n <= 0) return 0;
    if (in != out) std::memcpy(out, in, size_t(n * s->format.numChannels) * sizeof(float));
    const int64_t added = NOISE_Add(&s->generator, out, n);
    const int64_t handled = added < 0 ? 0 : added;
    *inFrames = *outFrames = handled;
    return handled == n ? 1 : 0;
}

int addNoiseDestroy(void* handle) {
    return deleteInstance(static_cast<AddNoise*>(handle));
}

_AUDIOFORMAT* addNoiseOutputFormat(_AUDIOFORMAT* out, void* handle) {
    auto* s = static_cast<AddNoise*>(handle);
    if (!out || !s) return nullptr;
    *out = s->format;
    return out;
}

constexpr _AUDIOEFFECTFILTER addNoiseDescriptor() {
    _AUDIOEFFECTFILTER d =
        describeEffect("Add Noise", "ADDNOISE", "Add noise", 8192, AUDIOFX_ANY_FORMAT, AUDIOFX_FLAG_PROCESS);
    d.Initialize = addNoiseInitialize;
    d.Create = addNoiseCreate;
    d.Reconfigure = addNoiseReconfigure;
    d.Process = addNoiseProcess;
    d.Destroy = addNoiseDestroy;
    d.GetOutputFormat = addNoiseOutputFormat;
    return d;
}

// ---- MIX ----

struct Mix {
    _AUDIOFORMAT format;
    std::vector<float> buffer; // interleaved, in the effect's format
    int64_t frames = 0;
    int64_t position = 0;
};

// Mix sources come from effect strings of presets and documents: only plain files may be named,
// never a scheme that runs a program or reaches another store.
bool plainFileName(const std::string& name) {
    const size_t colon = name.find("://");
    if (colon == std::string::npos) return true;
    return name.compare(0, colon, "file") == 0;
}

bool loadSource(Mix* m, const char* params) {
    char source[513];
    if (!params || ZKSTRING_GetStringValueFromString(params, "source", nullptr, source, int(sizeof source)) != 1 ||
        !source[0])
        return false;
    if (!plainFileName(source)) {
        ZKDEBUG_Error(-1, "FX(MIX)->Create: source %s is not a plain file", source);
        return false;
    }
    const float level = readLevel(params, 0.0f);
    _AUDIOFILE* file = AUDIO_LoadFileV(source, "AUTO:FMTCONV[sr=%d,nch=%d]:GAIN[gain=%f]",
                                       int(m->format.sampleRate), int(m->format.numChannels), double(level));
    if (!file) return false;
    // The buffer grows with the frames actually decoded, never from a length the file claims.
    const int channels = m->format.numChannels;
    constexpr int64_t kChunk = 65536;
    std::vector<float> buffer;
    int64_t frames = 0;
    for (;;) {
        buffer.resize(size_t((frames + kChunk) * channels));
        const int64_t got = AUDIO_ReadIEEEFloat(file, buffer.data() + frames * channels, kChunk);
        if (got <= 0) break;
        frames += got;
    }
    AUDIO_CloseFile(file);
    if (frames < 1) return false;
    buffer.resize(size_t(frames * channels));
    buffer.shrink_to_fit();
    double offset = ZKSTRING_GetDoubleValueFromString(params, "offset", 0.0);
    if (!(offset > 0) || !std::isfinite(offset)) offset = 0;
    // An offset past the end starts as far into the repeated file, so mixing never stalls.
    const int64_t position = int64_t(std::fmod(offset * m->format.sampleRate, double(frames)));
    m->buffer = std::move(buffer);
    m->frames = frames;
    m->position = std::clamp<int64_t>(position, 0, frames - 1);
    return true;
}

int mixInitialize() {
    return 1;
}

void* mixCreate(const _AUDIOEFFECTFILTER*, const _AUDIOFORMAT* format, const char* params) {
    if (!format || !AUDIO_IsValidFormat(format)) return nullptr;
    auto m = std::make_unique<Mix>();
    m->format = *format;
    if (!loadSource(m.get(), params)) return nullptr;
    return m.release();
}

int mixReconfigure(void* handle, const char* params) {
    auto* m = static_cast<Mix*>(handle);
    if (!m || !params) return 0;
    return loadSource(m, params) ? 1 : 0;
}

int mixProcess(void* handle, const float* in, int64_t* inFrames, float* out, int64_t* outFrames, bool) {
    auto* m = static_cast<Mix*>(handle);
    if (!m || !inFrames || !outFrames || *inFrames < 0 || m->frames < 1) return 0;
    if (*inFrames == 0) {
        *outFrames = 0;
        return 1;
    }
    if (!in || !out) return 0;
    const int64_t n = std::min({*inFrames, *outFrames, m->frames - m->position});
    if (n <= 0) return 0;
    const int channels = m->format.numChannels;
    const float* src = m->buffer.data() + m->position * channels;
    for (int64_t i = 0; i < n * channels; ++i) out[i] = in[i] + src[i];
    m->position += n;
    if (m->position >= m->frames) m->position = 0;
    *inFrames = *outFrames = n;
    return 1;
}

int mixDestroy(void* handle) {
    auto* m = static_cast<Mix*>(handle);
    if (!m) return 0;
    delete m;
    return 1;
}

_AUDIOFORMAT* mixOutputFormat(_AUDIOFORMAT* out, void* handle) {
    auto* m = static_cast<Mix*>(handle);
    if (!out || !m) return nullptr;
    *out = m->format;
    return out;
}

constexpr _AUDIOEFFECTFILTER mixDescriptor() {
    _AUDIOEFFECTFILTER d = describeEffect("Mix", "MIX", "Mix audio", 8192, AUDIOFX_ANY_FORMAT, AUDIOFX_FLAG_PROCESS);
    d.Initialize = mixInitialize;
    d.Create = mixCreate;
    d.Reconfigure = mixReconfigure;
    d.Process = mixProcess;
    d.Destroy = mixDestroy;
    d.GetOutputFormat = mixOutputFormat;
    return d;
}

} // namespace

extern "C" constinit const _AUDIOEFFECTFILTER AddNoiseEffect = addNoiseDescriptor();
extern "C" constinit const _AUDIOEFFECTFILTER MixEffect = mixDescriptor();
