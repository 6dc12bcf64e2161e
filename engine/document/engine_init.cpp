// Start-up and finalise of the engine library, reference counted, run at load and unload.
#include "document/document_internal.h"
#include "vexo/vexo_core.h"
#include "zavo/zavo_config.h"
#include "zavo/zavo_graph.h"
#include "zavo/zavo_paint.h"
#include "zavo/zavo_proc.h"
#include "zavo/zavo_resources.h"

// Services of other engine subsystems; until they are built in these stay null and are skipped.
extern "C" {
__attribute__((weak)) int ZAVOTOOLCONTROLS_Initialize(void);
__attribute__((weak)) void ZAVOTOOLCONTROLS_Finalize(void);
}

namespace {
int g_count = 0;
constexpr const char* kSelectEffect =
    "ARO:MVAD[padding_begin=0.1,padding_end=0.1,min_part_duration=5.0,max_part_duration=15.0,"
    "max_interval_duration=0.5]";
} // namespace

extern "C" ZAVO_API int ZAVO_Initialize(void) {
    if (g_count > 0) return ++g_count;
    ZKCORE_Initialize();
    VEXO_Initialize();
    AUDIO_Initialize();
    _ZKSETTINGS* s = ZKSETTINGS_GlobalSettings();
    ZKSETTINGS_ChangeEx(s, "vexo.fftw.prepare_plans=1");
    ZKSETTINGS_SetDefaultEx(s, "libzavo.editoptions.smoothboundaries=%d", 1);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.editoptions.smoothduration=%f", 0.004);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.editoptions.apply_gain_on_clear_selections=%d", 1);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.saveoptions.keeporiginalfile=%d", 0);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.zoom.normalized_factor=%f", 0.9);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.zoom.normalized_on_open=%d", 0);
    ZKSETTINGS_SetDefaultEx(s, "libzavo.selection.select_effect=%s", kSelectEffect);
    for (int c = 0; c < 32; ++c)
        ZKSETTINGS_SetDefaultEx(s, "libzavo.customtrack.channel_%02d_track.audiochannel=%d", c, c);
    int major = 0, minor = 0, revision = 0, build = 0;
    ZAVOVERSION_Number(&major, &minor, &revision, &build);
    ZKVERSION_Register("libzavo", major, minor, revision, build);
    ZAVOCONFIG_ResetConfiguration();
    ZAVOGRAPHDRAW_SetDefaultSettings();
    ZAVOPROC_Initialize();
    if (ZAVOTOOLCONTROLS_Initialize) ZAVOTOOLCONTROLS_Initialize();
    ZAVOCURVES_Initialize(); // last: curves are the final service started
    g_count = 1;
    return 1;
}

extern "C" ZAVO_API void ZAVO_Finalize(void) {
    if (g_count == 0) return;
    if (--g_count > 0) return;
    ZAVOCOLORMAP_Finalize(); // first
    if (ZAVOTOOLCONTROLS_Finalize) ZAVOTOOLCONTROLS_Finalize();
    ZAVOPROC_Finalize();
    AUDIO_Finalize();
    ZAVOCURVES_Finalize();
    VEXO_Finalize();
    ZKCORE_Finalize();
}

namespace {
__attribute__((constructor)) void zavoLoad() { ZAVO_Initialize(); }
__attribute__((destructor)) void zavoUnload() { ZAVO_Finalize(); }
} // namespace
