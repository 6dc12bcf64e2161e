#pragma once
// The time axis of one playback bus: limits, looping, play slices and where each input sits.

#include "qzm_global.h"

namespace QZavoMixer2 {

struct TimeSpan {
    double start = 0.0;
    double end = 0.0;
};

class QZAVOMIXER2_EXPORT Timeline {
public:
    struct Window {
        double start = 0.0;
        double length = 0.0;
    };

    Timeline();
    ~Timeline();
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    // Locked operations, callable from any thread.
    void reset();
    void setLimits(double start, double end);
    double start() const;
    double end() const;
    void setLooping(bool looping);
    bool isLooping() const;
    void addSlice(double start, double end);
    void removeSlice(double start, double end);
    void clearSlices();
    bool hasSlices() const;
    // A window of length 0 or less means nothing more to play.
    Window nextWindow(double position, double maxLength) const;
    double chunkEnd(double time) const;
    double clampToPlayable(double time) const;

    // The input list belongs to the owning bus's pump thread.
    int placeInput(double start, double duration);
    void removeInput(int index);
    double inputStartPoint(int index) const;
    void setInputStartPoint(int index, double start);
    bool mapToInput(int index, const Window& window, Window* inputWindow, double* offset) const;

private:
    struct Data;
    Data* d;
};

} // namespace QZavoMixer2
