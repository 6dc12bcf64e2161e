// Start-up and stop of the signal library: locale, version, the libraries below, settings
// defaults and the registries.
#include "zavosignal/audio_init.h"

#include "vexo/vexo_core.h"
#include "vexo/vexo_window.h"
#include "zavokit/zk_core.h"
#include "zavokit/zk_settings.h"
#include "zavosignal/audio_blocks.h"
#include "zavosignal/audio_codec.h"
#include "zavosignal/audio_customtrack.h"
#include "zavosignal/audio_ddp.h"
#include "zavosignal/audio_effect.h"
#include "zavosignal/audio_filter.h"
#include "zavosignal/audio_labels.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regionfilter.h"

#include <clocale>
#include <cstdio>

namespace {

constexpr int kMajor = 3;
constexpr int kMinor = 21;
constexpr int kRelease = 0;
constexpr int kBuild = 1;

// Starts and stops happen at load, unload and in the start-up code of the libraries above, on one
// thread: a plain counter.
int g_startCount = 0;
char g_versionText[256];

} // namespace

extern "C" {

void AUDIO_SetDefaults(void) {
    ZKSETTINGS_SetDefaultEx(nullptr, "libzavosignal.audiosignal.audiopipe.defaultnumblocks=%d", 16);
    ZKSETTINGS_SetDefaultEx(nullptr, "libmirva.audioblocks.maxblocksinmemory=%d", 512);
    ZKSETTINGS_SetDefaultEx(nullptr, "libmirva.audioblocks.maxblockmemorysize_inMB=%d", -1);
    ZKSETTINGS_SetDefaultEx(nullptr, "libmirva.audioblocks.behavior=%s", AUDIOBLOCKS_WRITETHROUGH);
    ZKSETTINGS_SetDefaultEx(nullptr, "libmirva.audioblocks.cacheclearinterval=%d", 30001);
    ZKSETTINGS_SetDefaultEx(nullptr, "libmirva.dither.default=retangular");
    ZKSETTINGS_SetDefaultEx(nullptr, "libmirva.fftconfig.dynrange=%f", 110.0);
    ZKSETTINGS_SetDefaultEx(nullptr, "libmirva.fftconfig.fftlen=%d", 256);
    ZKSETTINGS_SetDefaultEx(nullptr, "libmirva.fftconfig.winsize=%d", 256);
    const char* window = VEXO_GetWindowName(6);
    ZKSETTINGS_SetDefaultEx(nullptr, "libmirva.fftconfig.wintype=%s", window ? window : "Blackman");
    static constexpr struct {
        int rate;
        int kbps;
    } kMp3Rates[] = {{8000, 16},  {11025, 24},  {12000, 24},  {16000, 32}, {22050, 80},
                     {24000, 80}, {32000, 112}, {44100, 160}, {48000, 256}};
    for (const auto& r : kMp3Rates)
        ZKSETTINGS_SetDefaultEx(nullptr, "libmirva.audioformat.mp3.bit_rate_%dHz=%d", r.rate, r.kbps);
    ZKSETTINGS_SetDefaultEx(nullptr, "libmirva.audioformat.mp3.default_bit_rate=%d", 128);
    ZKSETTINGS_SetDefaultEx(nullptr, "libmirva.fx.offline_create_offthread=%d", 1);
    ZKSETTINGS_SetDefaultEx(nullptr, "libmirva.fx.vst2.max_block=%d", 512);
    ZKSETTINGS_SetDefaultEx(nullptr, "libmirva.fx.vst3.max_block=%d", 512);
    ZKSETTINGS_SetDefaultEx(nullptr, "libmirva.fx.vst3.param_flush=%d", 1);
    ZKSETTINGS_SetDefaultEx(nullptr, "libmirva.fx.vst3.flush_silent_block=%d", 1);
}

int AUDIO_Initialize(void) {
    if (g_startCount > 0) return ++g_startCount;
    g_startCount = 1;
    std::setlocale(LC_NUMERIC, "C");
    ZKVERSION_Register("libmirva", kMajor, kMinor, kRelease, kBuild);
    ZKCORE_Initialize();
    VEXO_Initialize();
    AUDIOREGION_Initialize();
    AUDIO_SetDefaults();
    AUDIO_LoadFormatFiltres();
    AUDIO_InitializeFormatFilters();
    AUDIO_InitializeEffectFilters();
    AUDIO_InitializeRegionFilters();
    AUDIODDP_InstallIOHandler();
    AUDIO_InitializeCodecs();
    AUDIOCUE_Initialize();
    AUDIOBLOCKS_Initialize();
    return AUDIOCUSTOMTRACK_Initialize();
}

void AUDIO_Finalize(void) {
    if (--g_startCount != 0) return;
    AUDIO_FinalizeFormatFilters();
    AUDIO_FinalizeEffectFilters();
    AUDIO_FinalizeRegionFilters();
    AUDIO_FinalizeCodecs();
    AUDIOCUE_Finalize();
    AUDIOBLOCKS_Finalize();
    AUDIOREGION_Finalize();
    VEXO_Finalize();
    ZKCORE_Finalize();
}

const char* AUDIOVERSION_String(void) {
    std::snprintf(g_versionText, sizeof g_versionText, "libmirva version %d.%d.%d.%d (built in %s)", kMajor,
                  kMinor, kRelease, kBuild, __DATE__);
    return g_versionText;
}

void AUDIOVERSION_Number(int* major, int* minor, int* release, int* build) {
    if (major) *major = kMajor;
    if (minor) *minor = kMinor;
    if (release) *release = kRelease;
    if (build) *build = kBuild;
}

} // extern "C"

namespace {

__attribute__((constructor)) void signalLoad() {
    AUDIO_Initialize();
}
__attribute__((destructor)) void signalUnload() {
    AUDIO_Finalize();
}

} // namespace
