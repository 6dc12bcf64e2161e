// The running-operation record of a document and its last error.
#include <cstring>

#include "document/document_internal.h"

using namespace zavo;

namespace {
char* copyOut(const std::string& text, char* buffer, int size) {
    if (!buffer) return nullptr;
    if (size <= 0) return buffer;
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return buffer;
}
} // namespace

extern "C" {

ZAVO_API ReturnStatus ZAVOAUDIO_ProcessStarted(_ZAVOAUDIO* h, int64_t id) {
    if (!ZAVOAUDIO_IsValid(h)) return 0;
    {
        std::lock_guard<std::mutex> guard(h->mutex);
        auto& op = h->operation;
        if (op.inProgress && op.cancelRequested) {
            ZKDEBUG_Log(1, "ZAVOAUDIO_ProcessStarted: an operation is being cancelled");
            return 0;
        }
        int64_t now = NowMs();
        op.remaining = -9999;
        op.referenceTime = now;
        if (!op.inProgress) op.startTime = now;
        op.id = id;
        op.cancelRequested = false;
        op.inProgress = true;
        op.canceled = false;
    }
    ZKNOTIFY_SendEvent(h, 0, ZAVOEVENT_PROCESS_STARTED, nullptr, nullptr);
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ProcessStartEx(_ZAVOAUDIO* h, bool unknownProgress, int64_t id) {
    if (!ZAVOAUDIO_ProcessStarted(h, id)) return 0;
    std::lock_guard<std::mutex> guard(h->mutex);
    h->operation.cancelRequested = false;
    if (unknownProgress) h->operation.progress = -1;
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ProcessStart(_ZAVOAUDIO* h, bool unknownProgress) {
    return ZAVOAUDIO_ProcessStartEx(h, unknownProgress, 0);
}

ZAVO_API ReturnStatus ZAVOAUDIO_ProcessFinished(_ZAVOAUDIO* h, bool wasCanceled) {
    if (!ZAVOAUDIO_IsValid(h)) return 0;
    {
        std::lock_guard<std::mutex> guard(h->mutex);
        h->operation.canceled = h->operation.cancelRequested;
        h->operation.cancelRequested = false;
        h->operation.inProgress = false;
    }
    ZKNOTIFY_SendEvent(h, 0, wasCanceled ? ZAVOEVENT_PROCESS_CANCELED : ZAVOEVENT_PROCESS_FINISHED, nullptr, nullptr);
    std::lock_guard<std::mutex> guard(h->mutex);
    h->operation.id = 0;
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ProcessFinish(_ZAVOAUDIO* h, bool wasCanceled) {
    return ZAVOAUDIO_ProcessFinished(h, wasCanceled);
}

static ReturnStatus reportAnswer(_ZAVOAUDIO* h) {
    auto& op = h->operation;
    if (op.cancelRequested) {
        op.canceled = true;
        op.cancelRequested = false;
        return 0;
    }
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_ProcessUpdateProgress(_ZAVOAUDIO* h, double value) {
    if (!ZAVOAUDIO_IsValid(h)) return 0;
    std::lock_guard<std::mutex> guard(h->mutex);
    h->operation.progress = value < 0 ? -1.0 : value > 1 ? 1.0 : value;
    return reportAnswer(h);
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetProcessProgress(_ZAVOAUDIO* h, double value) {
    return ZAVOAUDIO_ProcessUpdateProgress(h, value);
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetProcessLabel(_ZAVOAUDIO* h, const char* text) {
    if (!ZAVOAUDIO_IsValid(h)) return 0;
    std::lock_guard<std::mutex> guard(h->mutex);
    h->operation.label = text ? text : "";
    if (!h->operation.inProgress) h->operation.startTime = h->operation.referenceTime = NowMs();
    return 1;
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetProcessStateLabel(_ZAVOAUDIO* h, const char* text) {
    if (!ZAVOAUDIO_IsValid(h)) return 0;
    std::lock_guard<std::mutex> guard(h->mutex);
    h->operation.stateLabel = text ? text : "";
    return reportAnswer(h);
}

ZAVO_API ReturnStatus ZAVOAUDIO_ProcessCancel(_ZAVOAUDIO* h) {
    if (!ZAVOAUDIO_IsValid(h)) return 0;
    int64_t id;
    {
        std::lock_guard<std::mutex> guard(h->mutex);
        h->operation.cancelRequested = true;
        id = h->operation.id;
    }
    if (id > 0) ZKNOTIFY_SendEvent(h, static_cast<uint64_t>(id), ZAVOEVENT_PROCESS_CANCEL_REQUESTED, h, nullptr);
    return 1;
}

ZAVO_API double ZAVOAUDIO_ProcessProgress(_ZAVOAUDIO* h) {
    if (!ZAVOAUDIO_IsValid(h)) return 0;
    std::lock_guard<std::mutex> guard(h->mutex);
    return h->operation.progress;
}

ZAVO_API bool ZAVOAUDIO_ProcessInProgress(_ZAVOAUDIO* h) {
    if (!ZAVOAUDIO_IsValid(h)) return false;
    std::lock_guard<std::mutex> guard(h->mutex);
    return h->editDepth > 0 || h->operation.inProgress;
}

ZAVO_API bool ZAVOAUDIO_ProcessWasCanceled(_ZAVOAUDIO* h) {
    if (!ZAVOAUDIO_IsValid(h)) return false;
    std::lock_guard<std::mutex> guard(h->mutex);
    return h->operation.cancelRequested || h->operation.canceled;
}

ZAVO_API char* ZAVOAUDIO_ProcessLabel(_ZAVOAUDIO* h, char* buffer, int size) {
    if (!ZAVOAUDIO_IsValid(h)) return nullptr;
    std::lock_guard<std::mutex> guard(h->mutex);
    return copyOut(h->operation.label, buffer, size);
}

ZAVO_API char* ZAVOAUDIO_ProcessStateLabel(_ZAVOAUDIO* h, char* buffer, int size) {
    if (!ZAVOAUDIO_IsValid(h)) return nullptr;
    std::lock_guard<std::mutex> guard(h->mutex);
    return copyOut(h->operation.stateLabel, buffer, size);
}

ZAVO_API int32_t ZAVOAUDIO_ProcessTime(_ZAVOAUDIO* h) {
    if (!ZAVOAUDIO_IsValid(h)) return -1;
    std::lock_guard<std::mutex> guard(h->mutex);
    return static_cast<int32_t>(NowMs() - h->operation.startTime);
}

ZAVO_API int32_t ZAVOAUDIO_ProcessRemainingTime(_ZAVOAUDIO* h) {
    if (!ZAVOAUDIO_IsValid(h)) return -1;
    std::lock_guard<std::mutex> guard(h->mutex);
    double p = h->operation.progress;
    int64_t e = NowMs() - h->operation.referenceTime;
    if (e > 500 && p > 0.01) {
        auto d = static_cast<int64_t>(static_cast<double>(e) / p - static_cast<double>(e) + 500.0);
        int64_t c = h->operation.remaining < 0 ? d : h->operation.remaining;
        auto estimate = static_cast<int64_t>(0.9 * static_cast<double>(c) + 0.1 * static_cast<double>(d));
        if (estimate > INT32_MAX) estimate = INT32_MAX;
        h->operation.remaining = static_cast<int32_t>(estimate);
        return h->operation.remaining;
    }
    return -1;
}

ZAVO_API int ZAVOAUDIO_GetLastError(_ZAVOAUDIO* h, bool clear) {
    if (!Alive(h)) return ZAVOAUDIOERROR_NODOCUMENT;
    int code = h->lastError;
    if (clear && code != ZAVOAUDIOERROR_MESSAGE) h->lastError = 0;
    return code;
}

ZAVO_API const char* ZAVOAUDIO_GetLastErrorMessage(_ZAVOAUDIO* h, bool clear) {
    if (!Alive(h) || h->lastError != ZAVOAUDIOERROR_MESSAGE) return nullptr;
    if (clear) {
        // The text of the message is handed out once more from a per-thread copy.
        thread_local std::string last;
        last = h->errorMessage;
        h->lastError = 0;
        h->errorMessage.clear();
        return last.c_str();
    }
    return h->errorMessage.c_str();
}

ZAVO_API ReturnStatus ZAVOAUDIO_SetErrorMessage(_ZAVOAUDIO* h, const char* text) {
    if (!Alive(h) || !text) return 0;
    h->errorMessage = text;
    h->lastError = ZAVOAUDIOERROR_MESSAGE;
    return 1;
}

} // extern "C"
