// Time stretch engines: SoundTouch in banks of at most four channels, and a block feeder over
// libvexo's stretch layer (Rubber Band R3 underneath).
//
// SoundTouch has fast paths for one and two channels only; with more it is about nine times slower
// per channel. A bank therefore runs its channels in SoundTouch engines of at most two channels,
// and several engines are fed side by side on a few threads of the stretcher's own.
#include "effects/stretch_internal.h"
#include "effects/stretch_params.h"

#include "zavosignal/audio_stretch.h"

#include "core/format/param_text.h"
#include "vexo/vexo_stretch.h"
#include "zavokit/zk_debug.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using zavo::signal::fx::StretchParams;

namespace {

constexpr int kBankChannels = 4;
constexpr int kUnitChannels = 2;
constexpr int kMaxBanks = 32;
// Threads beside the caller's that put into the engines of a multi-bank stretcher.
constexpr int kMaxPutWorkers = 3;
constexpr int kStagingFrames = 16384;
// Blocks handed to the stretch layer at once, so that its planes stay small.
constexpr int64_t kLayerChunk = 16384;
// The ratios the layer itself works within.
constexpr double kMinRatio = 1.0 / 64.0;
constexpr double kMaxRatio = 64.0;

// ---- The block feeder over the stretch layer ----
//
// The layer delays its output by a lead of silence: its input latency times the ratio of its first
// block plus its output latency. The feeder drops that lead from the start and, at the flush,
// pushes enough silence through that the last input frame comes out too.
class Feeder {
  public:
    static std::unique_ptr<Feeder> create(int channels, int rate, bool speech) {
        _VEXO_STRETCH* engine = VEXO_StretchCreateDefault(channels, rate, speech);
        if (!engine) return nullptr;
        return std::unique_ptr<Feeder>(new Feeder(channels, engine));
    }

    ~Feeder() { VEXO_StretchDestroy(engine_); }

    void setRatio(double ratio) { ratio_ = ratio; }
    double ratio() const { return ratio_; }
    void setPitch(double semitones) {
        VEXO_StretchSetPitchRatio(engine_, semitones != 0.0 ? VEXO_StretchRatioFromSemitones(semitones) : 1.0);
    }

    int put(const float* samples, int frames) {
        if (!samples || frames <= 0 || flushed_) return 0;
        input_.insert(input_.end(), samples, samples + int64_t(frames) * channels_);
        totalIn_ += frames;
        const int64_t c = pendingFrames();
        const double d = double(c) * ratio_ + fraction_;
        const double f = std::floor(d);
        if (f <= 0.0) return frames; // less than one output frame: wait for more
        fraction_ = d - f;
        if (!process(input_.data(), c, c, int64_t(f))) return 0;
        input_.clear();
        return frames;
    }

    int receive(float* out, int frames) {
        if (!out || frames <= 0) return 0;
        const int64_t n = std::min<int64_t>(frames, ready());
        if (n <= 0) return 0;
        std::copy_n(output_.data() + readPos_ * channels_, n * channels_, out);
        readPos_ += n;
        if (readPos_ * channels_ >= int64_t(output_.size())) {
            output_.clear();
            readPos_ = 0;
        } else if (readPos_ > 65536 && readPos_ * channels_ * 2 > int64_t(output_.size())) {
            // A caller that never takes everything still lets the consumed part go.
            output_.erase(output_.begin(), output_.begin() + readPos_ * channels_);
            readPos_ = 0;
        }
        return int(n);
    }

    int flush() {
        if (flushed_) return 1;
        flushed_ = true;
        if (totalIn_ == 0) return 1;
        const int64_t b = pendingFrames();
        // Should the layer have run short, its output grew by that much silence: push it out too.
        const int64_t lead =
            primed_ ? lead_ + std::max<int64_t>(0, VEXO_StretchOutputLatency(engine_) - baseOutputLatency_)
                    : std::llround(VEXO_StretchInputLatency(engine_) * ratio_) + VEXO_StretchOutputLatency(engine_);
        const double d = double(b) * ratio_ + fraction_;
        const int64_t fb = int64_t(std::floor(d));
        fraction_ = d - double(fb);
        const int64_t zeros = int64_t(std::ceil(double(lead) / ratio_));
        const bool ok = process(input_.data(), b, b + zeros, fb + lead);
        input_.clear();
        return ok ? 1 : 0;
    }

    int64_t ready() const { return int64_t(output_.size()) / channels_ - readPos_; }
    int64_t pendingFrames() const { return int64_t(input_.size()) / channels_; }

  private:
    Feeder(int channels, _VEXO_STRETCH* engine)
        : channels_(channels), engine_(engine), inPlanes_(size_t(channels)), outPlanes_(size_t(channels)),
          inPtr_(size_t(channels)), outPtr_(size_t(channels)) {}

    // c input frames (the first real of them from in, the rest silence) into f output frames, in
    // chunks; each chunk's share of the output follows its share of the input.
    bool process(const float* in, int64_t real, int64_t c, int64_t f) {
        int64_t doneIn = 0, doneOut = 0;
        while (doneIn < c) {
            const int64_t ci = std::min(kLayerChunk, c - doneIn);
            const int64_t target = int64_t((long double)f * (long double)(doneIn + ci) / (long double)c);
            const int64_t fromInput = std::clamp<int64_t>(real - doneIn, 0, ci);
            if (!chunk(in + std::min(doneIn, real) * channels_, fromInput, ci, target - doneOut)) return false;
            doneIn += ci;
            doneOut = target;
        }
        return true;
    }

    bool chunk(const float* in, int64_t real, int64_t c, int64_t f) {
        for (int ch = 0; ch < channels_; ++ch) {
            auto& plane = inPlanes_[size_t(ch)];
            plane.resize(size_t(std::max<int64_t>(c, 1)));
            for (int64_t i = 0; i < real; ++i)
                plane[size_t(i)] = in[i * channels_ + ch];
            std::fill(plane.begin() + real, plane.end(), 0.0f);
            outPlanes_[size_t(ch)].resize(size_t(std::max<int64_t>(f, 1)));
            inPtr_[size_t(ch)] = plane.data();
            outPtr_[size_t(ch)] = outPlanes_[size_t(ch)].data();
        }
        if (!primed_) {
            inputLatency_ = VEXO_StretchInputLatency(engine_);
            baseOutputLatency_ = VEXO_StretchOutputLatency(engine_);
        }
        if (VEXO_StretchProcess(engine_, inPtr_.data(), int(c), outPtr_.data(), int(f)) != 0) return false;
        if (!primed_) {
            // The layer primes itself at the ratio of its first block.
            const double first = c > 0 && f > 0 ? std::clamp(double(f) / double(c), kMinRatio, kMaxRatio) : 1.0;
            lead_ = drop_ = std::lround(double(inputLatency_) * first) + baseOutputLatency_;
            primed_ = true;
        }
        const int64_t m = std::min(drop_, f);
        drop_ -= m;
        const size_t base = output_.size();
        output_.resize(base + size_t((f - m) * channels_));
        float* dst = output_.data() + base;
        for (int64_t i = m; i < f; ++i)
            for (int ch = 0; ch < channels_; ++ch)
                *dst++ = outPlanes_[size_t(ch)][size_t(i)];
        return true;
    }

    int channels_;
    _VEXO_STRETCH* engine_;
    double ratio_ = 1.0;
    double fraction_ = 0.0;
    bool primed_ = false;
    int64_t inputLatency_ = 0, baseOutputLatency_ = 0;
    int64_t lead_ = 0; // output frames of silence ahead of the signal
    int64_t drop_ = 0; // those still to drop
    int64_t totalIn_ = 0;
    bool flushed_ = false;
    std::vector<float> input_;
    std::vector<float> output_;
    int64_t readPos_ = 0;
    std::vector<std::vector<float>> inPlanes_, outPlanes_;
    std::vector<const float*> inPtr_;
    std::vector<float*> outPtr_;
};

bool rateAccepted(int rate) {
    return rate > 0 && rate <= AUDIOSTRETCH_MAX_SAMPLE_RATE;
}

std::string formatParams(const char* params, va_list args) {
    return params ? zavo::signal::formatText(params, args) : std::string();
}

// ---- SoundTouch banks ----
// One SoundTouch engine of at most two channels within a bank.
struct Unit {
    _VEXO_SOUNDTOUCH* engine = nullptr;
    int bank = 0;
    int first = 0; // first channel of the signal
    int channels = 0;
    double ratio = 1.0;
    int sequence = 0, seekWindow = 0, overlap = 0; // as found at creation
    std::vector<float> staging;
};

// Threads that put into the engines of a multi-bank stretcher side by side with the caller: for
// each put, worker w (1 .. W) takes the engines w, w + W + 1, ... and the caller those from 0.
class PutWorkers {
  public:
    using Job = std::function<void(int)>;

    explicit PutWorkers(int count) {
        try {
            for (int w = 1; w <= count; ++w)
                threads_.emplace_back([this, w] { loop(w); });
        } catch (...) {
            stopAll(); // the threads made so far end before the failure goes on
            throw;
        }
    }
    ~PutWorkers() { stopAll(); }
    int count() const { return int(threads_.size()); }

    // Runs job(0) here and job(w) on every worker; returns when all are done.
    void run(const Job& job) {
        {
            std::lock_guard lock(mutex_);
            job_ = &job;
            pending_ = count();
            ++generation_;
        }
        start_.notify_all();
        job(0);
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
        job_ = nullptr;
    }

  private:
    void stopAll() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        start_.notify_all();
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
    }

    void loop(int w) {
        uint64_t seen = 0;
        for (;;) {
            const Job* job;
            {
                std::unique_lock lock(mutex_);
                start_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_) return;
                seen = generation_;
                job = job_;
            }
            (*job)(w);
            std::lock_guard lock(mutex_);
            if (--pending_ == 0) done_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable start_, done_;
    const Job* job_ = nullptr;
    uint64_t generation_ = 0;
    int pending_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

} // namespace

struct _AUDIOSTRETCH {
    _AUDIOFORMAT format{};
    bool signalsmith = false;
    std::unique_ptr<Feeder> feeder;
    std::vector<Unit> banks; // the engines of every bank, in channel order
    int bankCount = 0;
    int64_t totalPut = 0, totalReceived = 0;
    bool flushed = false; // SoundTouch would push more silence on every flush
    std::unique_ptr<PutWorkers> workers; // with more than one engine
    std::unique_ptr<std::mutex> mutex;

    ~_AUDIOSTRETCH() {
        workers.reset();
        for (Unit& b : banks)
            VEXO_SoundTouchDestroy(b.engine);
    }
};

struct _AUDIOSIGNALSMITH {
    _AUDIOFORMAT format{};
    std::unique_ptr<Feeder> feeder;
};

namespace {

std::unique_lock<std::mutex> lockOf(_AUDIOSTRETCH* e) {
    return e->mutex ? std::unique_lock<std::mutex>(*e->mutex) : std::unique_lock<std::mutex>();
}

// Settings 1 and 0, and the speech settings or the kept ones; then tempo, rate and pitch.
void applyBank(Unit& b, const StretchParams& p, const zavo::signal::fx::SoundTouchFactors& k) {
    VEXO_SoundTouchSetTempo(b.engine, k.tempo);
    VEXO_SoundTouchSetRate(b.engine, k.rate);
    VEXO_SoundTouchSetPitchSemiTones(b.engine, p.pitch);
    VEXO_SoundTouchSetSetting(b.engine, VEXO_SOUNDTOUCH_USE_QUICKSEEK, p.quick ? 1 : 0);
    VEXO_SoundTouchSetSetting(b.engine, VEXO_SOUNDTOUCH_USE_AA_FILTER, p.noAntiAliasing ? 0 : 1);
    VEXO_SoundTouchSetSetting(b.engine, VEXO_SOUNDTOUCH_SEQUENCE_MS, p.speech ? 40 : b.sequence);
    VEXO_SoundTouchSetSetting(b.engine, VEXO_SOUNDTOUCH_SEEKWINDOW_MS, p.speech ? 15 : b.seekWindow);
    VEXO_SoundTouchSetSetting(b.engine, VEXO_SOUNDTOUCH_OVERLAP_MS, p.speech ? 8 : b.overlap);
    b.ratio = k.ratio;
}

bool makeBanks(_AUDIOSTRETCH* e, const StretchParams& p, const zavo::signal::fx::SoundTouchFactors& k) {
    const int channels = e->format.numChannels;
    const int count = (channels + kBankChannels - 1) / kBankChannels;
    if (count > kMaxBanks) return false;
    e->bankCount = count;
    for (int first = 0; first < channels; first += kUnitChannels) {
        Unit b;
        b.bank = first / kBankChannels;
        b.first = first;
        b.channels = std::min(kUnitChannels, channels - first);
        b.engine = VEXO_SoundTouchCreate(b.channels, e->format.sampleRate);
        if (!b.engine) return false; // the destructor frees the engines made so far
        b.sequence = VEXO_SoundTouchGetSetting(b.engine, VEXO_SOUNDTOUCH_SEQUENCE_MS);
        b.seekWindow = VEXO_SoundTouchGetSetting(b.engine, VEXO_SOUNDTOUCH_SEEKWINDOW_MS);
        b.overlap = VEXO_SoundTouchGetSetting(b.engine, VEXO_SOUNDTOUCH_OVERLAP_MS);
        e->banks.push_back(std::move(b));
        applyBank(e->banks.back(), p, k);
    }
    if (e->banks.size() > 1) {
        for (Unit& u : e->banks)
            u.staging.resize(size_t(kStagingFrames) * kUnitChannels);
        e->workers = std::make_unique<PutWorkers>(std::min(int(e->banks.size()) - 1, kMaxPutWorkers));
    }
    return true;
}

// Copies a unit's channels of n frames into its staging buffer and puts them.
void putUnit(Unit& u, const float* src, int channels, int n) {
    float* dst = u.staging.data();
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < u.channels; ++c)
            *dst++ = src[int64_t(i) * channels + u.first + c];
    VEXO_SoundTouchPutSamples(u.engine, u.staging.data(), n);
}

int putBanks(_AUDIOSTRETCH* e, const float* samples, int frames) {
    const int channels = e->format.numChannels;
    if (e->banks.size() == 1) {
        VEXO_SoundTouchPutSamples(e->banks[0].engine, samples, frames);
        return frames;
    }
    const size_t stride = size_t(e->workers->count()) + 1;
    e->workers->run([&](int w) {
        for (int done = 0; done < frames;) {
            const int n = std::min(kStagingFrames, frames - done);
            for (size_t u = size_t(w); u < e->banks.size(); u += stride)
                putUnit(e->banks[u], samples + int64_t(done) * channels, channels, n);
            done += n;
        }
    });
    return frames;
}

int readyBanks(const _AUDIOSTRETCH* e) {
    int least = INT_MAX;
    for (const Unit& b : e->banks)
        least = std::min(least, VEXO_SoundTouchNumSamplesReady(b.engine));
    return e->banks.empty() ? 0 : least;
}

int receiveBanks(_AUDIOSTRETCH* e, float* out, int frames) {
    if (e->banks.size() == 1) return VEXO_SoundTouchReceiveSamples(e->banks[0].engine, out, frames);
    const int channels = e->format.numChannels;
    int n = std::min({frames, kStagingFrames, readyBanks(e)});
    if (n <= 0) return 0;
    for (Unit& b : e->banks) {
        const int got = VEXO_SoundTouchReceiveSamples(b.engine, b.staging.data(), n);
        if (got < n)
            ZKDEBUG_Warning(-1,
                            "AUDIOSTRETCH_ReceiveSamples: bank %d returned %d of %d requested frames; channel "
                            "groups may be out of sync",
                            b.bank, got, n);
        const float* src = b.staging.data();
        for (int f = 0; f < got; ++f)
            for (int c = 0; c < b.channels; ++c)
                out[int64_t(f) * channels + b.first + c] = *src++;
        n = std::min(n, got);
    }
    return n;
}

} // namespace

int64_t zavo::signal::fx::stretchFlushMargin(_AUDIOSTRETCH* e) {
    if (!e || e->signalsmith) return 0;
    auto lock = lockOf(e);
    int64_t margin = 0;
    for (const Unit& b : e->banks) {
        const int64_t ms = VEXO_SoundTouchGetSetting(b.engine, VEXO_SOUNDTOUCH_SEQUENCE_MS);
        margin = std::max({margin, ms * e->format.sampleRate / 1000,
                           int64_t(VEXO_SoundTouchGetSetting(b.engine, VEXO_SOUNDTOUCH_NOMINAL_OUTPUT_SEQUENCE))});
    }
    return margin;
}

extern "C" {

_AUDIOSTRETCH* AUDIOSTRETCH_Create(const _AUDIOFORMAT* format, const char* params, ...) {
    if (!format) {
        ZKDEBUG_Error(-1, "AUDIOSTRETCH_Create: no format");
        return nullptr;
    }
    try {
        va_list args;
        va_start(args, params);
        const std::string text = formatParams(params, args);
        va_end(args);
        StretchParams p;
        if (!p.read(text.c_str())) {
            ZKDEBUG_Error(-1, "AUDIOSTRETCH_Create: malformed parameters");
            return nullptr;
        }
        const int channels = format->numChannels;
        if (!rateAccepted(format->sampleRate) || channels < 1 || channels > AUDIOSTRETCH_MAX_CHANNELS ||
            (p.signalsmith && channels > AUDIOSIGNALSMITH_MAX_CHANNELS)) {
            ZKDEBUG_Error(-1, "AUDIOSTRETCH_Create: %d channels at %d Hz are not supported", channels,
                          format->sampleRate);
            return nullptr;
        }
        auto e = std::make_unique<_AUDIOSTRETCH>();
        e->format = *format;
        e->signalsmith = p.signalsmith;
        if (p.signalsmith) {
            e->feeder = Feeder::create(channels, format->sampleRate, p.speech);
            if (!e->feeder) {
                ZKDEBUG_Error(-1, "AUDIOSTRETCH_Create: cannot make the stretch engine");
                return nullptr;
            }
            const auto k = p.layerFactors();
            e->feeder->setRatio(k.ratio);
            e->feeder->setPitch(k.pitch);
        } else if (!makeBanks(e.get(), p, p.soundTouchFactors(false))) {
            ZKDEBUG_Error(-1, "AUDIOSTRETCH_Create: cannot make the SoundTouch engines");
            return nullptr;
        }
        if (p.allowReconfigure) e->mutex = std::make_unique<std::mutex>();
        return e.release();
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOSTRETCH_Create: out of memory");
        return nullptr;
    }
}

int AUDIOSTRETCH_Reconfigure(_AUDIOSTRETCH* e, const char* params) {
    if (!e || !e->mutex) return 0;
    StretchParams p;
    if (!p.read(params ? params : "")) {
        ZKDEBUG_Error(-1, "AUDIOSTRETCH_Reconfigure: malformed parameters");
        return 0;
    }
    auto lock = lockOf(e);
    if (e->signalsmith) {
        const auto k = p.layerFactors();
        e->feeder->setRatio(k.ratio);
        e->feeder->setPitch(k.pitch);
        return 1;
    }
    // Here an absolute tempo or rate wins over a change in percent.
    const auto k = p.soundTouchFactors(true);
    for (Unit& b : e->banks)
        applyBank(b, p, k);
    return 1;
}

int AUDIOSTRETCH_PutSamples(_AUDIOSTRETCH* e, const float* samples, int frames) {
    if (!e || !samples || frames <= 0) return 0;
    auto lock = lockOf(e);
    if (e->flushed) {
        ZKDEBUG_Error(-1, "AUDIOSTRETCH_PutSamples: input after the flush");
        return 0;
    }
    try {
        const int put = e->signalsmith ? e->feeder->put(samples, frames) : putBanks(e, samples, frames);
        e->totalPut += put;
        return put;
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOSTRETCH_PutSamples: out of memory");
        return 0;
    }
}

int AUDIOSTRETCH_ReceiveSamples(_AUDIOSTRETCH* e, float* out, int frames) {
    if (!e || !out || frames <= 0) return 0;
    auto lock = lockOf(e);
    const int got = e->signalsmith ? e->feeder->receive(out, frames) : receiveBanks(e, out, frames);
    e->totalReceived += got;
    return got;
}

int AUDIOSTRETCH_NumSamplesReady(_AUDIOSTRETCH* e) {
    if (!e) return 0;
    auto lock = lockOf(e);
    return e->signalsmith ? int(std::min<int64_t>(e->feeder->ready(), INT_MAX)) : readyBanks(e);
}

int AUDIOSTRETCH_NumUnprocessedSamples(_AUDIOSTRETCH* e) {
    if (!e) return 0;
    auto lock = lockOf(e);
    if (e->signalsmith) return int(std::min<int64_t>(e->feeder->pendingFrames(), INT_MAX));
    int least = INT_MAX;
    for (const Unit& b : e->banks)
        least = std::min(least, VEXO_SoundTouchNumUnprocessedSamples(b.engine));
    return least;
}

double AUDIOSTRETCH_DurationChange(_AUDIOSTRETCH* e) {
    if (!e) return 0.0;
    auto lock = lockOf(e);
    return e->signalsmith ? e->feeder->ratio() : e->banks[0].ratio;
}

int AUDIOSTRETCH_Flush(_AUDIOSTRETCH* e) {
    if (!e) return 0;
    auto lock = lockOf(e);
    if (e->flushed) return 1;
    e->flushed = true;
    if (e->signalsmith) {
        try {
            return e->feeder->flush();
        } catch (...) {
            ZKDEBUG_Error(-1, "AUDIOSTRETCH_Flush: out of memory");
            return 0;
        }
    }
    for (Unit& b : e->banks)
        VEXO_SoundTouchFlush(b.engine);
    return 1;
}

int AUDIOSTRETCH_Destroy(_AUDIOSTRETCH** e) {
    if (!e || !*e) return 0;
    delete *e;
    *e = nullptr;
    return 1;
}

int AUDIOSTRETCH_NumBanks(_AUDIOSTRETCH* e) {
    return e && !e->signalsmith ? e->bankCount : 0;
}

_AUDIOSIGNALSMITH* AUDIOSIGNALSMITH_Create(const _AUDIOFORMAT* format, const char* params, ...) {
    if (!format) {
        ZKDEBUG_Error(-1, "AUDIOSIGNALSMITH_Create: no format");
        return nullptr;
    }
    try {
        va_list args;
        va_start(args, params);
        const std::string text = formatParams(params, args);
        va_end(args);
        StretchParams p;
        if (!p.read(text.c_str())) {
            ZKDEBUG_Error(-1, "AUDIOSIGNALSMITH_Create: malformed parameters");
            return nullptr;
        }
        const int channels = format->numChannels;
        if (!rateAccepted(format->sampleRate) || channels < 1 || channels > AUDIOSIGNALSMITH_MAX_CHANNELS) {
            ZKDEBUG_Error(-1, "AUDIOSIGNALSMITH_Create: %d channels at %d Hz are not supported", channels,
                          format->sampleRate);
            return nullptr;
        }
        auto e = std::make_unique<_AUDIOSIGNALSMITH>();
        e->format = *format;
        e->feeder = Feeder::create(channels, format->sampleRate, p.speech);
        if (!e->feeder) {
            ZKDEBUG_Error(-1, "AUDIOSIGNALSMITH_Create: cannot make the stretch engine");
            return nullptr;
        }
        const auto k = p.tempoOnlyFactors();
        e->feeder->setRatio(k.ratio);
        e->feeder->setPitch(k.pitch);
        return e.release();
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOSIGNALSMITH_Create: out of memory");
        return nullptr;
    }
}

int AUDIOSIGNALSMITH_Reconfigure(_AUDIOSIGNALSMITH* e, const char* params) {
    if (!e) return 0;
    StretchParams p;
    if (!p.read(params ? params : "")) {
        ZKDEBUG_Error(-1, "AUDIOSIGNALSMITH_Reconfigure: malformed parameters");
        return 0;
    }
    const auto k = p.tempoOnlyFactors();
    e->feeder->setRatio(k.ratio);
    e->feeder->setPitch(k.pitch);
    return 1;
}

int AUDIOSIGNALSMITH_PutSamples(_AUDIOSIGNALSMITH* e, const float* samples, int frames) {
    if (!e || !samples || frames <= 0) return 0;
    try {
        return e->feeder->put(samples, frames);
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOSIGNALSMITH_PutSamples: out of memory");
        return 0;
    }
}

int AUDIOSIGNALSMITH_ReceiveSamples(_AUDIOSIGNALSMITH* e, float* out, int frames) {
    return e ? e->feeder->receive(out, frames) : 0;
}

int AUDIOSIGNALSMITH_NumSamplesReady(_AUDIOSIGNALSMITH* e) {
    return e ? int(std::min<int64_t>(e->feeder->ready(), INT_MAX)) : 0;
}

int AUDIOSIGNALSMITH_NumUnprocessedSamples(_AUDIOSIGNALSMITH* e) {
    return e ? int(std::min<int64_t>(e->feeder->pendingFrames(), INT_MAX)) : 0;
}

double AUDIOSIGNALSMITH_DurationChange(_AUDIOSIGNALSMITH* e) {
    return e ? e->feeder->ratio() : 1.0;
}

int AUDIOSIGNALSMITH_Flush(_AUDIOSIGNALSMITH* e) {
    if (!e) return 0;
    try {
        return e->feeder->flush();
    } catch (...) {
        ZKDEBUG_Error(-1, "AUDIOSIGNALSMITH_Flush: out of memory");
        return 0;
    }
}

int AUDIOSIGNALSMITH_Destroy(_AUDIOSIGNALSMITH** e) {
    if (!e || !*e) return 0;
    delete *e;
    *e = nullptr;
    return 1;
}

} // extern "C"
