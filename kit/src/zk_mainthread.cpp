// Running and posting routines on the main thread through the default notification handlers.
#include "zavokit/zk_mainthread.h"

#include "zavokit/zk_notify.h"
#include "zavokit/zk_thread.h"

namespace {

// Handed to the handler as the routine of kind 5, so the kit knows whether anybody ran it:
// a send with no handler at all also answers 1.
struct RunRecord {
    FUNCTION_ROUTINE routine;
    void* argument;
    bool ran;
    bool result;
};

bool runTrampoline(void* p) {
    auto* record = static_cast<RunRecord*>(p);
    record->result = record->routine(record->argument);
    record->ran = true;
    return record->result;
}

} // namespace

extern "C" {

ZK_API int ZKTHREAD_RunInMainThread(FUNCTION_ROUTINE routine, void* argument) {
    if (!routine) return 0;
    if (ZKTHREAD_IsRunningInMainThread()) return routine(argument) ? 1 : 0;
    RunRecord record{routine, argument, false, false};
    ZKNOTIFY_SendEvent(nullptr, 0, ZKNOTIFY_RUNINMAINTHREAD, reinterpret_cast<void*>(&runTrampoline),
                       &record);
    return record.ran && record.result ? 1 : 0;
}

ZK_API ReturnStatus ZKTHREAD_PostToMainThread3(FUNCTION_POST_ROUTINE_3 routine, void* a1, void* a2,
                                               void* a3) {
    if (!routine) return 0;
    if (ZKTHREAD_IsRunningInMainThread()) return routine(a1, a2, a3) ? 1 : 0;
    _ZKPOSTEDCALL call{{a1, a2, a3}, 0};
    const int answer =
        ZKNOTIFY_SendEvent(nullptr, 0, ZKNOTIFY_POSTTOMAINTHREAD3, reinterpret_cast<void*>(routine), &call);
    return answer == 1 && call.accepted ? 1 : 0;
}

} // extern "C"
