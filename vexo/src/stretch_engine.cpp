// Time-stretch kit over Rubber Band (R3 engine, real-time mode).
//
// Alignment: at the first process call the engine gets its preferred start pad of silence and its
// start delay is trimmed from its output, so engine output frame j belongs to input frame j / ratio.
// The engine needs look-ahead before it can emit a frame; the output FIFO is therefore primed with
// inputLatency * ratio + outputLatency frames of silence (outputLatency = start delay plus one
// interval of margin against the engine's uneven output). Should the FIFO still run short, the
// missing frames are silence and the output latency grows by that amount.
#include "stretch_engine.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace vexo::stretchkit {

namespace {

using RubberBand::RubberBandStretcher;

constexpr int kMaxChannels = 256;
constexpr int kMaxSampleRate = 1536000;
constexpr size_t kRetrieveFrames = 8192;
// The engine is asked for ratios within this range; beyond it the FIFO pads or accumulates.
constexpr double kMinTimeRatio = 1.0 / 64.0;
constexpr double kMaxTimeRatio = 64.0;

// One channel of queued output: a vector with a read index, compacted now and then.
struct Fifo {
    std::vector<float> data;
    size_t head = 0;

    size_t size() const { return data.size() - head; }
    void clear() {
        data.clear();
        head = 0;
    }
    void push(const float* v, size_t n) { data.insert(data.end(), v, v + n); }
    void pushZeros(size_t n) { data.insert(data.end(), n, 0.0f); }
    void pop(float* out, size_t n) {
        std::copy_n(data.data() + head, n, out);
        head += n;
        if (head > 65536 && head * 2 > data.size()) {
            data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
    }
};

} // namespace

struct Engine {
    Engine(int channels, int sampleRate, int block, int interval)
        : channels(channels), sampleRate(sampleRate), block(block), interval(interval), fifo(channels),
          scratch(channels), pointers(channels) {
        options = RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner |
                  RubberBandStretcher::OptionPitchHighConsistency |
                  RubberBandStretcher::OptionChannelsTogether;
        // Blocks shorter than 80 ms ask for low latency: R3's single short window.
        if (static_cast<int64_t>(block) * 1000 < static_cast<int64_t>(sampleRate) * 80)
            options |= RubberBandStretcher::OptionWindowShort;
        chunk = static_cast<size_t>(std::clamp(interval, 256, 8192));
        engine = makeEngine();
        for (auto& s : scratch)
            s.resize(std::max(chunk, kRetrieveFrames));
    }

    // A new engine goes through the same steps as the first one, so a reset stretcher behaves
    // exactly like a new one with the same pitch.
    std::unique_ptr<RubberBandStretcher> makeEngine() const {
        auto e = std::make_unique<RubberBandStretcher>(static_cast<size_t>(sampleRate),
                                                       static_cast<size_t>(channels), options, 1.0, 1.0);
        e->setMaxProcessSize(chunk);
        if (pitchRatio != 1.0) e->setPitchScale(pitchRatio);
        return e;
    }

    void reset() {
        // The engine's own reset keeps traces of earlier audio in R3; a new engine forgets all.
        engine = makeEngine();
        timeRatio = 1.0;
        for (auto& f : fifo)
            f.clear();
        primed = false;
        discard = 0;
        extraLatency = 0;
    }

    int startPad() const { return static_cast<int>(primed ? primedPad : engine->getPreferredStartPad()); }
    int baseOutputLatency() const {
        return static_cast<int>(primed ? primedDelay : engine->getStartDelay()) + interval;
    }

    void drain() {
        int available;
        while ((available = engine->available()) > 0) {
            const size_t want = std::min<size_t>(static_cast<size_t>(available), scratch[0].size());
            for (int c = 0; c < channels; ++c)
                pointers[c] = scratch[c].data();
            const size_t got = engine->retrieve(pointers.data(), want);
            if (got == 0) break;
            const size_t skip = std::min(discard, got);
            discard -= skip;
            for (int c = 0; c < channels; ++c)
                fifo[c].push(scratch[c].data() + skip, got - skip);
        }
    }

    // Feeds frames (null inputs mean silence) in chunks the engine was told to expect.
    void feed(const float* const* inputs, size_t frames) {
        std::vector<const float*> in(channels);
        for (size_t done = 0; done < frames;) {
            const size_t n = std::min(chunk, frames - done);
            for (int c = 0; c < channels; ++c) {
                if (inputs) {
                    in[c] = inputs[c] + done;
                } else {
                    std::fill_n(scratch[c].data(), n, 0.0f);
                    in[c] = scratch[c].data();
                }
            }
            engine->process(in.data(), n, false);
            done += n;
            drain();
        }
    }

    void prime() {
        primedPad = engine->getPreferredStartPad();
        primedDelay = engine->getStartDelay();
        discard = primedDelay;
        const size_t lead = static_cast<size_t>(std::lround(static_cast<double>(primedPad) * timeRatio)) +
                            static_cast<size_t>(baseOutputLatency());
        primed = true;
        feed(nullptr, primedPad);
        for (auto& f : fifo) {
            // Silence ahead of whatever the padding already produced.
            std::vector<float> queued(f.data.begin() + static_cast<std::ptrdiff_t>(f.head), f.data.end());
            f.clear();
            f.pushZeros(lead);
            f.push(queued.data(), queued.size());
        }
    }

    bool process(const float* const* inputs, int inputFrames, float* const* outputs, int outputFrames) {
        if (inputFrames > 0 && outputFrames > 0) {
            const double ratio =
                std::clamp(static_cast<double>(outputFrames) / inputFrames, kMinTimeRatio, kMaxTimeRatio);
            if (ratio != timeRatio) {
                timeRatio = ratio;
                engine->setTimeRatio(ratio);
            }
        }
        if (!primed) prime();
        if (inputFrames > 0) feed(inputs, static_cast<size_t>(inputFrames));
        const size_t want = static_cast<size_t>(outputFrames);
        const size_t have = std::min(fifo[0].size(), want);
        for (int c = 0; c < channels; ++c) {
            fifo[c].pop(outputs[c], have);
            std::fill(outputs[c] + have, outputs[c] + want, 0.0f);
        }
        extraLatency += static_cast<int64_t>(want - have);
        return true;
    }

    int channels;
    int sampleRate;
    RubberBandStretcher::Options options = 0;
    int block;
    int interval;
    size_t chunk = 1024;
    std::unique_ptr<RubberBandStretcher> engine;
    std::vector<Fifo> fifo;
    std::vector<std::vector<float>> scratch;
    std::vector<float*> pointers;
    double timeRatio = 1.0;
    double pitchRatio = 1.0;
    double tonalityLimit = 0.0; // kept for callers; R3 has no matching control
    bool primed = false;
    size_t primedPad = 0;
    size_t primedDelay = 0;
    size_t discard = 0;
    int64_t extraLatency = 0;
};

Engine* create(int channels, int sampleRate, int blockSamples, int intervalSamples) {
    if (channels <= 0 || sampleRate <= 0 || blockSamples <= 0 || intervalSamples <= 0) return nullptr;
    if (channels > kMaxChannels || sampleRate > kMaxSampleRate) return nullptr;
    try {
        return new Engine(channels, sampleRate, blockSamples, intervalSamples);
    } catch (...) {
        return nullptr;
    }
}

Engine* createDefault(int channels, int sampleRate) {
    return create(channels, sampleRate, static_cast<int>(0.12 * sampleRate),
                  static_cast<int>(0.03 * sampleRate));
}

void destroy(Engine* e) {
    delete e;
}

void reset(Engine* e) {
    if (!e) return;
    try {
        e->reset();
    } catch (...) {
    }
}

void setPitchRatio(Engine* e, double ratio) {
    if (!e || !(ratio > 0.0) || !std::isfinite(ratio)) return;
    try {
        e->engine->setPitchScale(ratio);
        e->pitchRatio = ratio;
    } catch (...) {
    }
}

void setTonalityLimit(Engine* e, double limit) {
    if (!e) return;
    e->tonalityLimit = limit < 0.0 ? 0.0 : limit;
}

bool process(Engine* e, const float* const* inputs, int inputFrames, float* const* outputs,
             int outputFrames) {
    if (!e) return false;
    try {
        return e->process(inputs, inputFrames, outputs, outputFrames);
    } catch (...) {
        return false;
    }
}

int channelCount(const Engine* e) {
    return e ? e->channels : 0;
}

int inputLatency(const Engine* e) {
    return e ? e->startPad() : 0;
}

int outputLatency(const Engine* e) {
    return e ? static_cast<int>(e->baseOutputLatency() + e->extraLatency) : 0;
}

} // namespace vexo::stretchkit
