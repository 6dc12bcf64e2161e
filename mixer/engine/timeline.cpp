#include "qtzavomixer2/timeline.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace QZavoMixer2 {

struct Timeline::Data {
    double startLimit = 0.0;
    double endLimit = 0.0;
    bool looping = false;
    std::vector<TimeSpan> slices;
    std::vector<TimeSpan> inputs;
    mutable std::mutex mutex;

    void sortSlices()
    {
        // NaN starts go first, so the order stays strict even for them.
        std::stable_sort(slices.begin(), slices.end(), [](const TimeSpan& a, const TimeSpan& b) {
            const bool an = std::isnan(a.start), bn = std::isnan(b.start);
            if (an || bn)
                return an && !bn;
            return a.start < b.start;
        });
    }
};

Timeline::Timeline() : d(new Data) {}
Timeline::~Timeline() { delete d; }

void Timeline::reset()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->startLimit = d->endLimit = 0.0;
    d->looping = false;
    d->slices.clear();
    d->inputs.clear();
}

void Timeline::setLimits(double start, double end)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->startLimit = start;
    d->endLimit = end;
}

double Timeline::start() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->startLimit;
}

double Timeline::end() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->endLimit;
}

void Timeline::setLooping(bool looping)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->looping = looping;
}

bool Timeline::isLooping() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->looping;
}

void Timeline::addSlice(double start, double end)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->slices.push_back({start, end});
    d->sortSlices();
}

void Timeline::removeSlice(double a, double b)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    std::vector<TimeSpan> out;
    out.reserve(d->slices.size() + 1);
    for (const TimeSpan& s : d->slices) {
        if (a >= s.end || b <= s.start) {
            out.push_back(s);
            continue;
        }
        if (a > s.start)
            out.push_back({s.start, a});
        if (s.end > b)
            out.push_back({b, s.end});
    }
    d->slices.swap(out);
    d->sortSlices();
}

void Timeline::clearSlices()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->slices.clear();
}

bool Timeline::hasSlices() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return !d->slices.empty();
}

Timeline::Window Timeline::nextWindow(double position, double maxLength) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // A window that does not start at a finite time, or has no finite length, ends playback.
    auto fit = [&](double p, double bound) -> Window {
        Window w = p + maxLength <= bound ? Window{p, maxLength} : Window{p, bound - p};
        if (!std::isfinite(w.start) || !std::isfinite(w.length))
            w.length = 0.0;
        return w;
    };
    // Limits that are not numbers bound nothing: nothing is playable.
    if (std::isnan(d->startLimit) || std::isnan(d->endLimit))
        return {std::isnan(position) ? 0.0 : position, 0.0};
    for (int pass = 0; pass < 2; ++pass) {
        double p = std::max(d->startLimit, position);
        if (!(p < d->endLimit)) {
            if (!d->looping)
                return {p, 0.0};
            p = d->startLimit;
        }
        if (d->slices.empty())
            return fit(p, d->endLimit);
        const TimeSpan* later = nullptr;
        for (const TimeSpan& s : d->slices) {
            if (s.start <= p && p < s.end)
                return fit(p, std::min(s.end, d->endLimit));
            if (!later && s.start > p)
                later = &s;
        }
        if (later)
            return fit(later->start, std::min(later->end, d->endLimit));
        if (!(d->looping && pass == 0))
            return {p, 0.0};
        position = d->startLimit;
    }
    return {position, 0.0};
}

double Timeline::chunkEnd(double t) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (d->slices.empty())
        return d->endLimit;
    for (size_t i = 0; i < d->slices.size(); ++i) {
        const TimeSpan& s = d->slices[i];
        if (s.start <= t && t <= s.end)
            return s.end;
        if (t < s.start)
            return i > 0 ? d->slices[i - 1].end : s.end;
    }
    return d->slices.back().end;
}

double Timeline::clampToPlayable(double t) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const double c = std::min(d->endLimit, std::max(d->startLimit, t));
    if (d->slices.empty())
        return c;
    for (size_t i = 0; i < d->slices.size(); ++i) {
        const TimeSpan& s = d->slices[i];
        if (s.start <= c && c <= s.end)
            return c;
        if (c < s.start) {
            if (i == 0)
                return s.start;
            const double prevEnd = d->slices[i - 1].end;
            return (c - prevEnd) <= (s.start - c) ? prevEnd : s.start;
        }
    }
    return d->slices.back().end;
}

int Timeline::placeInput(double start, double duration)
{
    d->inputs.push_back({start, start + duration});
    return static_cast<int>(d->inputs.size()) - 1;
}

void Timeline::removeInput(int index)
{
    if (index >= 0 && index < static_cast<int>(d->inputs.size()))
        d->inputs[static_cast<size_t>(index)] = {0.0, 0.0};
}

double Timeline::inputStartPoint(int index) const
{
    if (index >= 0 && index < static_cast<int>(d->inputs.size()))
        return d->inputs[static_cast<size_t>(index)].start;
    return 0.0;
}

void Timeline::setInputStartPoint(int index, double start)
{
    if (index < 0 || index >= static_cast<int>(d->inputs.size()))
        return;
    TimeSpan& s = d->inputs[static_cast<size_t>(index)];
    const double len = s.end - s.start;
    s = {start, start + len};
}

bool Timeline::mapToInput(int index, const Window& window, Window* inputWindow, double* offset) const
{
    if (index < 0 || index >= static_cast<int>(d->inputs.size()))
        return false;
    const TimeSpan& s = d->inputs[static_cast<size_t>(index)];
    // An input placed at a non-finite time never sounds.
    if (!std::isfinite(s.start) || std::isnan(s.end) || std::isnan(window.start) || std::isnan(window.length))
        return false;
    const double lo = std::max(window.start, s.start);
    const double hi = std::min(window.start + window.length, s.end);
    if (!(lo < hi))
        return false;
    if (inputWindow)
        *inputWindow = {lo - s.start, hi - lo};
    if (offset)
        *offset = lo - window.start;
    return true;
}

} // namespace QZavoMixer2
