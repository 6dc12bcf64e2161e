#include "qtzavomixer2/meter.h"

#include <vexo/vexo_statistics.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace QZavoMixer2 {

// ---- MeterValues ----------------------------------------------------------------------------

MeterValues::MeterValues(int numChannels) : channelCount(numChannels) {}
bool MeterValues::isValid() const { return channelCount > 0; }
int MeterValues::numChannels() const { return channelCount; }

int MeterValues::realChannelNumber(int index) const
{
    if (index < 0 || index >= channelCount || index >= MaxChannels)
        return index;
    return realChannels[index];
}

double MeterValues::momentaryLoudness() const { return channelCount > 0 ? momentary : -120.0; }
double MeterValues::shortTermLoudness() const { return channelCount > 0 ? shortTerm : -120.0; }

double MeterValues::toDecibels(double v)
{
    if (!(v > 0.0))
        return -120.0;
    return std::clamp(20.0 * std::log10(v), -120.0, 0.0);
}

double MeterValues::channelValue(const float* values, int index) const
{
    if (channelCount <= 0 || index < 0 || index >= channelCount || index >= MaxChannels)
        return -120.0;
    return toDecibels(values[index]);
}

double MeterValues::level(int i) const { return channelValue(levels, i); }
double MeterValues::hold_level(int i) const { return channelValue(holds, i); }
double MeterValues::true_peak_level(int i) const { return channelValue(truePeaks, i); }
double MeterValues::true_peak_hold_level(int i) const { return channelValue(truePeakHolds, i); }

// ---- MeterSink ------------------------------------------------------------------------------

struct MeterSink::Data {
    explicit Data(int n)
        : channels(n), peak(new std::atomic<float>[static_cast<size_t>(n)]),
          rms(new std::atomic<float>[static_cast<size_t>(n)]), level(n, 0.0f), hold(n, 0.0f), tpLevel(n, 0.0f),
          tpHold(n, 0.0f), levelCount(n, 0), holdCount(n, 0), tpLevelCount(n, 0), tpHoldCount(n, 0),
          peakAcc(n, 0.0f), tpAcc(n, 0.0f), enabled(n, true)
    {
        for (int i = 0; i < n; ++i) {
            peak[i].store(0.0f);
            rms[i].store(0.0f);
        }
    }

    int channels;
    std::unique_ptr<std::atomic<float>[]> peak;
    std::unique_ptr<std::atomic<float>[]> rms;
    mutable std::mutex statsMutex;
    mutable std::mutex displayMutex;
    std::vector<float> level, hold, tpLevel, tpHold;
    std::vector<int> levelCount, holdCount, tpLevelCount, tpHoldCount;
    std::vector<float> peakAcc, tpAcc;
    int framesSinceTick = 0;
    float momentary = std::numeric_limits<float>::quiet_NaN();
    float shortTerm = std::numeric_limits<float>::quiet_NaN();
    std::vector<bool> enabled;
    std::atomic<int> sampleRate{48000};
    bool truePeak = false;
    bool loudness = false;
    QList<int> roles;
    _VEXO_STATISTICS_STATE* stats = nullptr;
    std::vector<int> lanes;
    std::vector<float> gather;
    std::atomic<bool> reconfigure{true};

    std::vector<bool> enabledCopy() const
    {
        std::lock_guard<std::mutex> lock(displayMutex);
        return enabled;
    }

    // Under statsMutex.
    void rebuild(const std::vector<bool>& on)
    {
        lanes.clear();
        for (int c = 0; c < channels; ++c)
            if (on[static_cast<size_t>(c)])
                lanes.push_back(c);
        if (stats)
            VEXO_StatisticsDestroy(&stats);
        unsigned mask = 0;
        if (truePeak && loudness)
            mask = 0xE00;
        else if (truePeak)
            mask = 0x200;
        else if (loudness)
            mask = 0xC00;
        if (mask && !lanes.empty()) {
            stats = VEXO_StatisticsCreate(sampleRate.load(), static_cast<int>(lanes.size()), 16, mask);
            if (stats && !roles.isEmpty()) {
                std::vector<int> laneRoles;
                for (int c : lanes)
                    laneRoles.push_back(c < roles.size() ? roles[c] : 0);
                VEXO_StatisticsSetChannelRoles(stats, laneRoles.data(), static_cast<int>(laneRoles.size()));
            }
        }
        std::fill(tpAcc.begin(), tpAcc.end(), 0.0f);
    }

    // One display tick of a falling level with its countdown.
    static void step(float u, float& value, int& count, int ticks)
    {
        if (count > 0) {
            if (u > value) {
                value = u;
                count = ticks;
            } else {
                --count;
            }
        } else {
            value *= 0.75f;
            if (u > value) {
                value = u;
                count = ticks;
            }
        }
    }
};

MeterSink::MeterSink(int channels, int capacity)
    : Endpoint(), Sink(channels, capacity, EndpointKind::Meter), d(new Data(std::max(0, channels)))
{
}

MeterSink::~MeterSink()
{
    finishThread();
    if (d->stats)
        VEXO_StatisticsDestroy(&d->stats);
    delete d;
}

void MeterSink::consumeBlock(const float* frames, int count)
{
    const int n = d->channels;
    if (count <= 0 || n <= 0 || !frames)
        return;
    for (int c = 0; c < n; ++c) {
        float pk = 0.0f;
        double sum = 0.0;
        for (int i = 0; i < count; ++i) {
            const float s = frames[static_cast<size_t>(i) * n + c];
            pk = std::max(pk, std::fabs(s));
            sum += static_cast<double>(s) * s;
        }
        if (pk > d->peak[c].load(std::memory_order_relaxed))
            d->peak[c].store(pk, std::memory_order_relaxed);
        d->rms[c].store(static_cast<float>(std::sqrt(sum / count)), std::memory_order_relaxed);
        d->peakAcc[static_cast<size_t>(c)] = std::max(d->peakAcc[static_cast<size_t>(c)], pk);
    }
    {
        std::unique_lock<std::mutex> lock(d->statsMutex, std::defer_lock);
        if (d->reconfigure.exchange(false)) {
            const std::vector<bool> on = d->enabledCopy();
            lock.lock();
            d->rebuild(on);
        } else {
            lock.lock();
        }
        if (d->stats && !d->lanes.empty()) {
            const float* feed = frames;
            if (static_cast<int>(d->lanes.size()) != n) {
                const size_t lanes = d->lanes.size();
                d->gather.resize(static_cast<size_t>(count) * lanes);
                for (int i = 0; i < count; ++i)
                    for (size_t l = 0; l < lanes; ++l)
                        d->gather[static_cast<size_t>(i) * lanes + l] = frames[static_cast<size_t>(i) * n + d->lanes[l]];
                feed = d->gather.data();
            }
            VEXO_StatisticsAddFrames(d->stats, feed, count);
            if (d->truePeak) {
                for (size_t l = 0; l < d->lanes.size(); ++l) {
                    double v = 0.0;
                    if (VEXO_StatisticsMomentaryTruePeak(d->stats, static_cast<unsigned>(l), &v)) {
                        float& acc = d->tpAcc[static_cast<size_t>(d->lanes[l])];
                        acc = std::max(acc, static_cast<float>(v));
                    }
                }
            }
        }
    }
    const int rate = d->sampleRate.load();
    const int tickFrames = rate * 21 / 1000;
    d->framesSinceTick += count;
    if (d->framesSinceTick < tickFrames)
        return;
    d->framesSinceTick = 0;
    bool haveLoudness = false;
    float momentary = std::numeric_limits<float>::quiet_NaN(), shortTerm = momentary;
    bool truePeak = false;
    {
        std::lock_guard<std::mutex> lock(d->statsMutex);
        truePeak = d->truePeak;
        if (d->loudness && d->stats) {
            haveLoudness = true;
            double v = 0.0;
            if (VEXO_StatisticsMomentaryLoudness(d->stats, &v))
                momentary = static_cast<float>(v);
            if (VEXO_StatisticsShortTermLoudness(d->stats, &v))
                shortTerm = static_cast<float>(v);
        }
    }
    const int tf = std::max(1, tickFrames);
    const int levelTicks = static_cast<int>(static_cast<float>(rate) * 0.05f / static_cast<float>(tf));
    const int holdTicks = static_cast<int>(2.0f * static_cast<float>(rate) / static_cast<float>(tf));
    std::lock_guard<std::mutex> lock(d->displayMutex);
    for (int c = 0; c < n; ++c) {
        const size_t i = static_cast<size_t>(c);
        const float u = d->peakAcc[i];
        d->peakAcc[i] = 0.0f;
        Data::step(u, d->level[i], d->levelCount[i], levelTicks);
        Data::step(u, d->hold[i], d->holdCount[i], holdTicks);
    }
    if (truePeak) {
        for (int c = 0; c < n; ++c) {
            const size_t i = static_cast<size_t>(c);
            const float u = d->tpAcc[i];
            d->tpAcc[i] = 0.0f;
            Data::step(u, d->tpLevel[i], d->tpLevelCount[i], levelTicks);
            Data::step(u, d->tpHold[i], d->tpHoldCount[i], holdTicks);
        }
    }
    if (haveLoudness) {
        d->momentary = momentary;
        d->shortTerm = shortTerm;
    }
}

void MeterSink::getSnapshot(Snapshot& s) const
{
    std::lock_guard<std::mutex> lock(d->displayMutex);
    const int n = d->channels;
    s.level.resize(n);
    s.hold.resize(n);
    s.truePeakLevel.resize(n);
    s.truePeakHold.resize(n);
    for (int c = 0; c < n; ++c) {
        const size_t i = static_cast<size_t>(c);
        const bool on = d->enabled[i];
        s.level[c] = on ? d->level[i] : 0.0f;
        s.hold[c] = on ? d->hold[i] : 0.0f;
        s.truePeakLevel[c] = on ? d->tpLevel[i] : 0.0f;
        s.truePeakHold[c] = on ? d->tpHold[i] : 0.0f;
    }
    s.momentaryLoudness = d->momentary;
    s.shortTermLoudness = d->shortTerm;
}

std::pair<float, float> MeterSink::levels(int channel) const
{
    if (channel < 0 || channel >= d->channels)
        return {0.0f, 0.0f};
    return {d->peak[channel].load(std::memory_order_relaxed), d->rms[channel].load(std::memory_order_relaxed)};
}

void MeterSink::resetPeaks()
{
    for (int c = 0; c < d->channels; ++c)
        d->peak[c].store(0.0f, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(d->displayMutex);
    std::fill(d->hold.begin(), d->hold.end(), 0.0f);
    std::fill(d->tpLevel.begin(), d->tpLevel.end(), 0.0f);
    std::fill(d->tpHold.begin(), d->tpHold.end(), 0.0f);
}

void MeterSink::setSampleRate(int rate)
{
    std::lock_guard<std::mutex> lock(d->statsMutex);
    if (rate <= 0 || rate == d->sampleRate.load())
        return;
    d->sampleRate.store(rate);
    d->reconfigure.store(true);
}

void MeterSink::setTruePeakEnabled(bool on)
{
    std::lock_guard<std::mutex> lock(d->statsMutex);
    if (on == d->truePeak)
        return;
    d->truePeak = on;
    d->reconfigure.store(true);
}

void MeterSink::setChannelEnabled(int channel, bool on)
{
    std::lock_guard<std::mutex> lock(d->displayMutex);
    if (channel < 0 || channel >= d->channels || d->enabled[static_cast<size_t>(channel)] == on)
        return;
    d->enabled[static_cast<size_t>(channel)] = on;
    d->reconfigure.store(true);
}

void MeterSink::setLoudnessEnabled(bool on, const QList<int>& roles)
{
    {
        std::lock_guard<std::mutex> lock(d->statsMutex);
        d->loudness = on;
        d->roles = roles;
        d->reconfigure.store(true);
    }
    if (!on) {
        std::lock_guard<std::mutex> lock(d->displayMutex);
        d->momentary = std::numeric_limits<float>::quiet_NaN();
        d->shortTerm = std::numeric_limits<float>::quiet_NaN();
    }
}

} // namespace QZavoMixer2
