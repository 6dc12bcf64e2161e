// Library start-up: the handler installation count and the process-wide constant tables.
#include "qtzavocore/qzavo.h"
#include "qtzavocore/qzavoaudioformat.h"
#include "qtzavocore/qzavosetting.h"

#include "qtzavocore/qzavoaudiosignal.h"
#include "qtzavocore/qzavoiohandlers.h"

#include "zavokit/zk_debug.h"

namespace qzavocore_init {

// Load, unload and the explicit calls all run on one thread.
int startCount = 0;

// Made in this order at load and destroyed in reverse at unload (one translation unit, so the
// order is the order of definition).
struct Startup {
    Startup() { QTZAVOCORE_Initialize(); }
    ~Startup() { QTZAVOCORE_Finalize(); }
};

}  // namespace qzavocore_init

void QTZAVOCORE_Initialize(void) {
    if (qzavocore_init::startCount > 0) {
        ++qzavocore_init::startCount;
        return;
    }
    qzavocore_init::startCount = 1;
    QTZAVOIO_AddQFileHandler();
    QTZAVOIO_AddLockHandler();
}

void QTZAVOCORE_Finalize(void) {
    if (qzavocore_init::startCount == 0) return;
    if (--qzavocore_init::startCount > 0) return;
    // Pipes destroyed while open are still closing on their own threads: their last captured
    // blocks must reach the signal before the library goes.
    if (!QZavoAudioSignal::Pipe::waitForDisposals(10000)) {
        ZKDEBUG_Warning(-1, "QTZAVOCORE_Finalize: still waiting for %d pipes to close",
                        QZavoAudioSignal::Pipe::pendingDisposals());
        QZavoAudioSignal::Pipe::waitForDisposals(-1);
    }
    QTZAVOIO_DelQFileHandler();
    QTZAVOIO_DelLockHandler();
}

int QTZAVOCORE_InitializeCount(void) { return qzavocore_init::startCount; }

void QZavo::initialize() { QTZAVOCORE_Initialize(); }
void QZavo::finalize() { QTZAVOCORE_Finalize(); }

// Static objects of the library, in load order. init_priority places them before the static
// objects of libraries and programs linked against this one run.
namespace qzavocore_init {

__attribute__((init_priority(200))) Startup startup;
__attribute__((init_priority(201))) const QList<int> defaultRates = {
    6000, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000, 192000};
__attribute__((init_priority(202))) QZavoSetting globalSetting;

}  // namespace qzavocore_init

QZavoSetting &QZavoSetting::global() { return qzavocore_init::globalSetting; }
const QList<int> &QZavoAudioFormat::defaultSampleRates() { return qzavocore_init::defaultRates; }
