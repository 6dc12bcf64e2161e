// Set-up shared by the effect tests: the effect registry for the whole program, and formats.
#pragma once

#include "zavosignal/audio_effect.h"
#include "zavosignal/audio_format.h"

#include <gtest/gtest.h>

namespace fxtest {

// Register with testing::AddGlobalTestEnvironment(new fxtest::EffectsEnvironment).
class EffectsEnvironment : public testing::Environment {
  public:
    void SetUp() override { AUDIO_InitializeEffectFilters(); }
    void TearDown() override { AUDIO_FinalizeEffectFilters(); }
};

// A 16-bit format of that rate and channel count.
inline _AUDIOFORMAT format(int rate, int channels) {
    _AUDIOFORMAT f{};
    AUDIO_FormatEx(&f, rate, channels, 16);
    return f;
}

} // namespace fxtest
