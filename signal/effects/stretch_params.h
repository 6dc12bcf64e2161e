// The parameter keys of the time stretch engines and the factors they resolve to.
#pragma once

#include "core/format/param_text.h"
#include "zavokit/zk_string.h"

#include <algorithm>
#include <cmath>

namespace zavo::signal::fx {

constexpr double kMinStretchRatio = 1.0 / 64.0;
constexpr double kMaxStretchRatio = 64.0;
// The pitch range SoundTouch's own tool offers; it also bounds the engines' inner rates.
constexpr double kMaxPitchSemitones = 60.0;
constexpr int kMaxBackendLength = 63;

// A factor the engines accept: above 0 and finite.
inline bool acceptedFactor(double v) {
    return v > 0.0 && std::isfinite(v);
}

struct StretchFactors {
    double ratio = 1.0; // duration ratio
    double pitch = 0.0; // semitones
};

struct SoundTouchFactors {
    double tempo = 1.0, rate = 1.0, ratio = 1.0;
};

struct StretchParams {
    bool signalsmith = false;
    double tempo = -1.0, tempoChange = 0.0, rate = -1.0, rateChange = 0.0, pitch = 0.0;
    bool speech = false, quick = false, noAntiAliasing = false, allowReconfigure = false;

    // False for a "backend" longer than it may be.
    bool read(const char* text) {
        if (!text) text = "";
        const int length = ZKSTRING_GetStringLengthFromString(text, "backend");
        if (length > kMaxBackendLength) return false;
        char backend[kMaxBackendLength + 1] = {};
        ZKSTRING_GetStringValueFromString(text, "backend", "soundtouch", backend, int(sizeof backend));
        signalsmith = equalsIgnoreCase(backend, "signalsmith");
        tempo = ZKSTRING_GetDoubleValueFromString(text, "tempo", -1.0);
        tempoChange = ZKSTRING_GetDoubleValueFromString(text, "tempoChange", 0.0);
        rate = ZKSTRING_GetDoubleValueFromString(text, "rate", -1.0);
        rateChange = ZKSTRING_GetDoubleValueFromString(text, "rateChange", 0.0);
        pitch = ZKSTRING_GetDoubleValueFromString(text, "pitch", 0.0);
        if (!std::isfinite(pitch)) pitch = 0.0;
        pitch = std::clamp(pitch, -kMaxPitchSemitones, kMaxPitchSemitones);
        speech = ZKSTRING_GetBooleanValueFromString(text, "speech", false);
        quick = ZKSTRING_GetBooleanValueFromString(text, "quick", false);
        noAntiAliasing = ZKSTRING_GetBooleanValueFromString(text, "noantialiasing", false);
        allowReconfigure = ZKSTRING_GetBooleanValueFromString(text, "allow_reconfigure", false);
        return true;
    }

    // An absolute factor when given and accepted, else the change in percent; 1 when neither is.
    static double factor(double absolute, double change, bool changeWins) {
        const double fromChange = 1.0 + change / 100.0;
        const bool changeGiven = change != 0.0 && acceptedFactor(fromChange);
        if (changeGiven && (changeWins || !acceptedFactor(absolute))) return fromChange;
        if (acceptedFactor(absolute)) return absolute;
        return 1.0;
    }

    // The stretch layer with tempo and rate: ratio 1 / (T R), a rate also shifts the pitch.
    StretchFactors layerFactors() const {
        const double t = factor(tempo, tempoChange, false);
        const double r = std::clamp(factor(rate, rateChange, false), kMinStretchRatio, kMaxStretchRatio);
        StretchFactors k;
        k.ratio = std::clamp(1.0 / (t * r), kMinStretchRatio, kMaxStretchRatio);
        k.pitch = std::clamp(12.0 * std::log2(r) + pitch, -kMaxPitchSemitones, kMaxPitchSemitones);
        return k;
    }

    // The stretch layer with tempo only.
    StretchFactors tempoOnlyFactors() const {
        StretchFactors k;
        k.ratio = std::clamp(1.0 / factor(tempo, tempoChange, false), kMinStretchRatio, kMaxStretchRatio);
        k.pitch = pitch;
        return k;
    }

    // SoundTouch: at creation a change in percent wins over an absolute factor, on reconfiguration
    // the absolute one wins. SoundTouch runs its stretcher at T / P and its resampler at P R (P the
    // pitch factor); both are held within 1/64 .. 64 like the ratio, so no stage grows the signal
    // by more than 64.
    SoundTouchFactors soundTouchFactors(bool reconfiguring) const {
        const double t = factor(tempo, tempoChange, !reconfiguring);
        const double r = factor(rate, rateChange, !reconfiguring);
        const double p = std::pow(2.0, pitch / 12.0);
        double te = std::clamp(t / p, kMinStretchRatio, kMaxStretchRatio);
        const double re = std::clamp(p * r, kMinStretchRatio, kMaxStretchRatio);
        if (1.0 / (te * re) > kMaxStretchRatio) te = 1.0 / (kMaxStretchRatio * re);
        if (1.0 / (te * re) < kMinStretchRatio) te = kMaxStretchRatio / re;
        SoundTouchFactors k;
        if (te == t / p && re == p * r) {
            k.tempo = t;
            k.rate = r;
        } else {
            k.tempo = te * p;
            k.rate = re / p;
        }
        k.ratio = std::clamp(1.0 / (k.tempo * k.rate), kMinStretchRatio, kMaxStretchRatio);
        return k;
    }
};

} // namespace zavo::signal::fx
