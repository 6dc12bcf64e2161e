// Plain-function access to SoundTouch's tempo, rate and pitch processor. SoundTouch reports bad
// values by throwing; no exception leaves these functions.
#include "vexo/vexo_stretch.h"

#include "zavokit/zk_debug.h"

#include <SoundTouch.h>

#include <cmath>

namespace {

soundtouch::SoundTouch* stOf(_VEXO_SOUNDTOUCH* h) {
    return reinterpret_cast<soundtouch::SoundTouch*>(h);
}

// This library's setting index to SoundTouch's setting identifier.
constexpr int kSettingIds[VEXO_SOUNDTOUCH_SETTING_COUNT] = {
    SETTING_USE_AA_FILTER,           SETTING_USE_QUICKSEEK,  SETTING_SEQUENCE_MS,
    SETTING_SEEKWINDOW_MS,           SETTING_OVERLAP_MS,     SETTING_NOMINAL_INPUT_SEQUENCE,
    SETTING_NOMINAL_OUTPUT_SEQUENCE, SETTING_INITIAL_LATENCY};

// Factors of zero, below zero or not finite would divide by zero inside SoundTouch.
bool validFactor(double v) {
    return v > 0.0 && std::isfinite(v);
}

template <typename F> void guarded(F f) {
    try {
        f();
    } catch (...) {
    }
}

} // namespace

extern "C" {

_VEXO_SOUNDTOUCH* VEXO_SoundTouchCreate(int channels, int sampleRate) {
    if (channels <= 0 || sampleRate <= 0) return nullptr;
    try {
        auto* st = new soundtouch::SoundTouch();
        try {
            st->setChannels(static_cast<unsigned>(channels));
            st->setSampleRate(static_cast<unsigned>(sampleRate));
        } catch (...) {
            delete st;
            throw;
        }
        return reinterpret_cast<_VEXO_SOUNDTOUCH*>(st);
    } catch (...) {
        ZKDEBUG_Error(-1, "VEXO_SoundTouchCreate: cannot make a processor for %d channels at %d Hz", channels,
                      sampleRate);
        return nullptr;
    }
}

void VEXO_SoundTouchDestroy(_VEXO_SOUNDTOUCH* h) {
    delete stOf(h);
}

void VEXO_SoundTouchSetTempo(_VEXO_SOUNDTOUCH* h, double tempo) {
    if (h && validFactor(tempo)) guarded([&] { stOf(h)->setTempo(tempo); });
}

void VEXO_SoundTouchSetRate(_VEXO_SOUNDTOUCH* h, double rate) {
    if (h && validFactor(rate)) guarded([&] { stOf(h)->setRate(rate); });
}

void VEXO_SoundTouchSetTempoChange(_VEXO_SOUNDTOUCH* h, double percent) {
    if (h && validFactor(1.0 + percent / 100.0)) guarded([&] { stOf(h)->setTempoChange(percent); });
}

void VEXO_SoundTouchSetRateChange(_VEXO_SOUNDTOUCH* h, double percent) {
    if (h && validFactor(1.0 + percent / 100.0)) guarded([&] { stOf(h)->setRateChange(percent); });
}

void VEXO_SoundTouchSetPitch(_VEXO_SOUNDTOUCH* h, double pitch) {
    if (h && validFactor(pitch)) guarded([&] { stOf(h)->setPitch(pitch); });
}

void VEXO_SoundTouchSetPitchSemiTones(_VEXO_SOUNDTOUCH* h, double semitones) {
    if (h && validFactor(std::pow(2.0, semitones / 12.0)))
        guarded([&] { stOf(h)->setPitchSemiTones(static_cast<float>(semitones)); });
}

ReturnStatus VEXO_SoundTouchSetSetting(_VEXO_SOUNDTOUCH* h, unsigned index, int value) {
    if (!h || index >= VEXO_SOUNDTOUCH_SETTING_COUNT) return 0;
    bool ok = false;
    guarded([&] { ok = stOf(h)->setSetting(kSettingIds[index], value); });
    return ok ? 1 : 0;
}

int VEXO_SoundTouchGetSetting(_VEXO_SOUNDTOUCH* h, unsigned index) {
    if (!h || index >= VEXO_SOUNDTOUCH_SETTING_COUNT) return 0;
    int value = 0;
    guarded([&] { value = stOf(h)->getSetting(kSettingIds[index]); });
    return value;
}

int VEXO_SoundTouchInitialLatency(_VEXO_SOUNDTOUCH* h) {
    return VEXO_SoundTouchGetSetting(h, VEXO_SOUNDTOUCH_INITIAL_LATENCY);
}

int VEXO_SoundTouchNumChannels(_VEXO_SOUNDTOUCH* h) {
    return h ? static_cast<int>(stOf(h)->numChannels()) : 0;
}

int VEXO_SoundTouchNumSamplesReady(_VEXO_SOUNDTOUCH* h) {
    return h ? static_cast<int>(stOf(h)->numSamples()) : 0;
}

int VEXO_SoundTouchNumUnprocessedSamples(_VEXO_SOUNDTOUCH* h) {
    return h ? static_cast<int>(stOf(h)->numUnprocessedSamples()) : 0;
}

void VEXO_SoundTouchPutSamples(_VEXO_SOUNDTOUCH* h, const float* interleaved, int frames) {
    if (!h || !interleaved || frames < 1) return;
    guarded([&] { stOf(h)->putSamples(interleaved, static_cast<unsigned>(frames)); });
}

int VEXO_SoundTouchReceiveSamples(_VEXO_SOUNDTOUCH* h, float* interleaved, int maxFrames) {
    if (!h || !interleaved || maxFrames < 1) return 0;
    unsigned got = 0;
    guarded([&] { got = stOf(h)->receiveSamples(interleaved, static_cast<unsigned>(maxFrames)); });
    return static_cast<int>(got);
}

void VEXO_SoundTouchFlush(_VEXO_SOUNDTOUCH* h) {
    if (h) guarded([&] { stOf(h)->flush(); });
}

void VEXO_SoundTouchClear(_VEXO_SOUNDTOUCH* h) {
    if (h) guarded([&] { stOf(h)->clear(); });
}

} // extern "C"
