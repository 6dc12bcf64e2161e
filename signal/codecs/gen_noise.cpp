// The noise generator: white, pink or brown noise with a uniform or Gaussian distribution. Each
// record draws from a generator of its own, so noise on several threads takes no lock and a
// seed reproduces a record's samples whatever else draws meanwhile.
#include "zavosignal/audio_generators.h"

#include "zavokit/zk_random.h"
#include "zavokit/zk_string.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr double kPinkGain = 1.05033;

uint64_t splitMix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// PCG32 over the 64-bit state; the output's top 31 bits give values 0 .. 2^31 - 1, the range of the
// C library's rand.
struct Draw31 {
    uint64_t state;
    uint32_t next() {
        const uint64_t old = state;
        state = old * 6364136223846793005ull + 1442695040888963407ull;
        const uint32_t shifted = uint32_t(((old >> 18u) ^ old) >> 27u);
        const uint32_t rotation = uint32_t(old >> 59u);
        const uint32_t value = (shifted >> rotation) | (shifted << ((32u - rotation) & 31u));
        return value >> 1;
    }
};

struct Uniform {
    double halfWidth;
    double operator()(Draw31& r) const { return (double(r.next()) * 0x1p-30 - 1.0) * halfWidth; }
};

struct Gaussian {
    double deviation;
    double operator()(Draw31& r) const {
        double u1;
        do {
            u1 = double(r.next()) * 0x1p-31;
        } while (u1 <= 0.0 || u1 >= 1.0);
        const double u2 = double(r.next()) * 0x1p-31;
        return deviation * std::sqrt(-2.0 * std::log(u1)) * std::sin(u2 * 6.2831853071);
    }
};

template <class Dist> void addWhite(_NOISEGENERATOR& n, const Dist& draw, Draw31& r, float* buffer, int64_t frames) {
    const int channels = n.channels;
    for (int c = 0; c < channels; ++c) {
        float* p = buffer + c;
        for (int64_t i = 0; i < frames; ++i, p += channels)
            *p = float(double(*p) + draw(r));
    }
}

template <class Dist> void addPink(_NOISEGENERATOR& n, const Dist& draw, Draw31& r, float* buffer, int64_t frames) {
    const int channels = n.channels;
    for (int c = 0; c < channels; ++c) {
        double b0 = n.pink[c][0], b1 = n.pink[c][1], b2 = n.pink[c][2];
        double b3 = n.pink[c][3], b4 = n.pink[c][4], b5 = n.pink[c][5];
        float* p = buffer + c;
        for (int64_t i = 0; i < frames; ++i, p += channels) {
            const double w = draw(r);
            b0 = 0.997 * b0 + 0.029591 * w;
            b1 = 0.985 * b1 + 0.032534 * w;
            b2 = 0.95 * b2 + 0.048056 * w;
            b3 = 0.85 * b3 + 0.090579 * w;
            b4 = 0.62 * b4 + 0.10899 * w;
            b5 = 0.25 * b5 + 0.255784 * w;
            *p = float(double(*p) + (b0 + b1 + b2 + b3 + b4 + b5) * kPinkGain);
        }
        n.pink[c][0] = b0, n.pink[c][1] = b1, n.pink[c][2] = b2;
        n.pink[c][3] = b3, n.pink[c][4] = b4, n.pink[c][5] = b5;
    }
}

template <class Dist> void addBrown(_NOISEGENERATOR& n, const Dist& draw, Draw31& r, float* buffer, int64_t frames) {
    const int channels = n.channels;
    const double pole = n.brownPole, input = n.brownInputGain, gain = n.colourGain;
    for (int c = 0; c < channels; ++c) {
        double b = n.brown[c];
        float* p = buffer + c;
        for (int64_t i = 0; i < frames; ++i, p += channels) {
            b = pole * b + input * draw(r);
            *p = float(double(*p) + b * gain);
        }
        n.brown[c] = b;
    }
}

template <class Dist> void addNoise(_NOISEGENERATOR& n, const Dist& draw, float* buffer, int64_t frames) {
    Draw31 r{n.randomState};
    switch (n.colour) {
    case NOISE_COLOR_WHITE:
        addWhite(n, draw, r, buffer, frames);
        break;
    case NOISE_COLOR_PINK:
        addPink(n, draw, r, buffer, frames);
        break;
    default:
        addBrown(n, draw, r, buffer, frames);
        break;
    }
    n.randomState = r.state;
}

} // namespace

extern "C" {

void NOISE_InitGenerator(_NOISEGENERATOR* noise, int rate, int channels, uint32_t colour, int distribution,
                         uint64_t seed, float fcHz, float levelDb) {
    if (!noise) return;
    std::memset(noise, 0, sizeof *noise);
    noise->colour = colour;
    noise->distribution =
        distribution == NOISE_DISTRIBUTION_GAUSSIAN ? NOISE_DISTRIBUTION_GAUSSIAN : NOISE_DISTRIBUTION_UNIFORM;
    noise->rate = float(rate);
    noise->channels = channels;
    const float offset = float(double(levelDb) - 3.0102999566398125);
    const double variance = std::pow(10.0, double(offset) / 10.0);
    noise->spread = noise->distribution == NOISE_DISTRIBUTION_GAUSSIAN ? variance : std::sqrt(3.0 * variance);
    double pole = rate > 0 ? std::exp(-2.0 * std::numbers::pi * double(fcHz) / double(rate)) : 1.0;
    if (!(pole >= 0.0 && pole < 1.0)) pole = 1.0;
    noise->brownPole = pole;
    noise->brownInputGain = 1.0 - pole;
    switch (colour) {
    case NOISE_COLOR_WHITE:
        noise->colourGain = 1.0;
        break;
    case NOISE_COLOR_PINK:
        noise->colourGain = kPinkGain;
        break;
    case NOISE_COLOR_BROWN:
        // A corner at or below 0 Hz would need an infinite gain: brown noise is then silent.
        noise->colourGain = pole < 1.0 ? std::sqrt(1.0 - pole * pole) / (1.0 - pole) : 0.0;
        break;
    default:
        noise->colourGain = 0.0;
        break;
    }
    const uint64_t start = seed != 0 ? seed : ZKRANDOM_Next64(ZKRANDOM_Global());
    noise->randomState = splitMix(start);
}

int64_t NOISE_Add(_NOISEGENERATOR* noise, float* buffer, int64_t frames) {
    if (!noise || !buffer || frames < 1) return -1;
    if (noise->colour > NOISE_COLOR_BROWN || noise->channels < 1 || noise->channels > NOISE_MAX_CHANNELS)
        return 0;
    if (noise->colour == NOISE_COLOR_NONE) return frames;
    if (noise->distribution == NOISE_DISTRIBUTION_GAUSSIAN)
        addNoise(*noise, Gaussian{std::sqrt(noise->spread)}, buffer, frames);
    else
        addNoise(*noise, Uniform{noise->spread}, buffer, frames);
    return frames;
}

int64_t NOISE_Generate(_NOISEGENERATOR* noise, float* buffer, int64_t frames) {
    if (!noise || !buffer || frames < 1) return -1;
    if (noise->channels >= 1 && noise->channels <= NOISE_MAX_CHANNELS)
        std::memset(buffer, 0, size_t(frames) * size_t(noise->channels) * sizeof(float));
    return NOISE_Add(noise, buffer, frames);
}

uint32_t NOISE_translateColor(char* name) {
    if (!name) return NOISE_COLOR_NONE;
    ZKSTRING_Strlwr(name);
    if (std::strcmp(name, "white") == 0) return NOISE_COLOR_WHITE;
    if (std::strcmp(name, "pink") == 0) return NOISE_COLOR_PINK;
    if (std::strcmp(name, "brown") == 0) return NOISE_COLOR_BROWN;
    return NOISE_COLOR_NONE;
}

int NOISE_translateDistribution(char* name) {
    if (!name) return NOISE_DISTRIBUTION_UNIFORM;
    ZKSTRING_Strlwr(name);
    return std::strcmp(name, "gaussian") == 0 ? NOISE_DISTRIBUTION_GAUSSIAN : NOISE_DISTRIBUTION_UNIFORM;
}

} // extern "C"
