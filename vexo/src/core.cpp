// Library start-up, shut-down and version.
#include "vexo/vexo_core.h"

#include "vexo/vexo_fft.h"
#include "zavokit/zk_core.h"
#include "zavokit/zk_settings.h"

#include <cstdio>

namespace {

constexpr int kMajor = 3;
constexpr int kMinor = 21;
constexpr int kRevision = 0;
constexpr int kBuild = 1;

// Start-up and shut-down run on the loading thread, so the counter needs no lock.
int g_initCount = 0;
char g_versionText[256];

} // namespace

extern "C" {

int VEXO_Initialize(void) {
    if (g_initCount > 0) return ++g_initCount;
    ZKVERSION_Register("libvexo", kMajor, kMinor, kRevision, kBuild);
    ZKSETTINGS_SetDefaultEx(nullptr, "vexo.fftw.prepare_plans=%d", 0);
    ZKCORE_Initialize();
    const int result = VEXO_InitializeFFT();
    g_initCount = 1;
    return result;
}

void VEXO_Finalize(void) {
    if (--g_initCount != 0) return;
    VEXO_FinalizeFFT();
    ZKCORE_Finalize();
}

const char* VEXOVERSION_String(void) {
    std::snprintf(g_versionText, sizeof g_versionText, "libvexo version %d.%d.%d.%d (built in %s)", kMajor,
                  kMinor, kRevision, kBuild, __DATE__);
    return g_versionText;
}

void VEXOVERSION_Number(int* major, int* minor, int* revision, int* build) {
    if (major) *major = kMajor;
    if (minor) *minor = kMinor;
    if (revision) *revision = kRevision;
    if (build) *build = kBuild;
}

} // extern "C"

namespace {

__attribute__((constructor)) void vexoLoad() {
    VEXO_Initialize();
}
__attribute__((destructor)) void vexoUnload() {
    VEXO_Finalize();
}

} // namespace
