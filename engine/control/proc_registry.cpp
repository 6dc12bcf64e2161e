// The running-operation registry: operation identifiers of the signal library's long operations
// mapped to the documents that run them, fed by a default notice handler.
//
// Documents may be destroyed on the GUI thread while a worker reports progress. The handler
// therefore checks a document against the live-document set (without reading through it) while
// it holds the registry mutex, and counts the call as in flight before releasing the mutex; a
// destroyed document's ZAVOPROC_AudioDestroyed waits for those calls to end.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "document/document_internal.h"
#include "zavo/zavo_notify.h"
#include "zavo/zavo_proc.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_notify.h"
#include "zavosignal/audio_notify.h"

namespace {

constexpr size_t kGrowth = 256;
constexpr int kPendingCells = 16;
constexpr int kLoggedSlots = 64;

struct Slot {
    uint64_t id = 0;
    _ZAVOAUDIO* document = nullptr;
    bool cancelRequested = false;
    int32_t kind = 0;
    int64_t startTime = 0;
};

struct InFlight {
    _ZAVOAUDIO* document;
    std::thread::id thread;
};

struct Registry {
    std::mutex mutex;
    std::condition_variable callsEnded;
    std::vector<Slot> slots; // the first count are in use
    size_t count = 0;
    uint64_t pendingIds[kPendingCells] = {};
    int32_t pendingKinds[kPendingCells] = {};
    int ringIndex = 0;
    std::vector<InFlight> inFlight;

    Slot* find(uint64_t id) {
        for (size_t i = 0; i < count; ++i)
            if (slots[i].id == id) return &slots[i];
        return nullptr;
    }

    // False when the slot array could not grow.
    bool add(uint64_t id, _ZAVOAUDIO* document, int32_t kind) {
        const int64_t now = zavo::NowMs();
        if (Slot* s = find(id)) {
            *s = Slot{id, document, false, kind, now};
            return true;
        }
        if (count == slots.size()) {
            try {
                slots.resize(slots.size() + kGrowth);
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        slots[count++] = Slot{id, document, false, kind, now};
        return true;
    }

    void removeAt(size_t i) {
        slots[i] = slots[count - 1];
        slots[count - 1] = Slot{};
        --count;
    }

    _ZAVOAUDIO* remove(uint64_t id) {
        for (size_t i = 0; i < count; ++i)
            if (slots[i].id == id) {
                _ZAVOAUDIO* d = slots[i].document;
                removeAt(i);
                return d;
            }
        return nullptr;
    }

    // A live document gets a call in flight; answers it, or null. Under the mutex.
    _ZAVOAUDIO* enter(_ZAVOAUDIO* document) {
        if (!document || !zavo::IsLiveDocument(document)) return nullptr;
        inFlight.push_back({document, std::this_thread::get_id()});
        return document;
    }

    // The same for the document of a registered operation; takes the mutex.
    _ZAVOAUDIO* enterOperation(uint64_t id) {
        std::lock_guard<std::mutex> guard(mutex);
        const Slot* s = find(id);
        return s ? enter(s->document) : nullptr;
    }

    void leave(_ZAVOAUDIO* document) {
        std::lock_guard<std::mutex> guard(mutex);
        const auto self = std::this_thread::get_id();
        const auto it = std::find_if(inFlight.begin(), inFlight.end(), [&](const InFlight& f) {
            return f.document == document && f.thread == self;
        });
        if (it != inFlight.end()) inFlight.erase(it);
        callsEnded.notify_all();
    }
};

Registry* g_registry = nullptr;

// A call into a document admitted under the registry mutex, ended when the scope ends.
class DocumentCall {
  public:
    DocumentCall(Registry* r, _ZAVOAUDIO* document) : r_(r), document_(document) {}
    DocumentCall(const DocumentCall&) = delete;
    DocumentCall& operator=(const DocumentCall&) = delete;
    ~DocumentCall() {
        if (document_) r_->leave(document_);
    }
    // A document that is live and valid (view not disabled), else null.
    _ZAVOAUDIO* valid() const { return document_ && ZAVOAUDIO_IsValid(document_) ? document_ : nullptr; }
    _ZAVOAUDIO* get() const { return document_; }

  private:
    Registry* r_;
    _ZAVOAUDIO* document_;
};

std::string fileNameOf(_ZAVOAUDIO* document) {
    const char* full = document ? ZAVOAUDIO_GetFileName(document) : nullptr;
    std::string name = full ? full : "";
    if (const size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (name.size() > 512) name.resize(512);
    return name;
}

bool twoValues(const _EVENT_NOTIFICATION* e, int64_t& done, int64_t& total) {
    if (!e->payload1 || !e->payload2) return false;
    std::memcpy(&done, e->payload1, sizeof done);
    std::memcpy(&total, e->payload2, sizeof total);
    return true;
}

// done / total kept within 0..1; 0 when the total is not positive.
double fraction(int64_t done, int64_t total) {
    if (total <= 0) return 0;
    return std::clamp(double(done) / double(total), 0.0, 1.0);
}

int onProgress(Registry* r, const _EVENT_NOTIFICATION* e) {
    int64_t done = 0, total = 0;
    if (!twoValues(e, done, total)) return 1;
    DocumentCall call(r, r->enterOperation(e->senderId));
    if (_ZAVOAUDIO* d = call.valid()) return ZAVOAUDIO_ProcessUpdateProgress(d, fraction(done, total));
    return 1;
}

int onStart(Registry* r, const _EVENT_NOTIFICATION* e) {
    auto* candidate = static_cast<_ZAVOAUDIO*>(e->payload1);
    _ZAVOAUDIO* document;
    bool registered = true;
    {
        std::lock_guard<std::mutex> guard(r->mutex);
        document = r->enter(candidate);
        if (document && ZAVOAUDIO_IsValid(document)) {
            int32_t kind = e->kind;
            for (int i = 0; i < kPendingCells; ++i)
                if (r->pendingIds[i] == e->senderId) {
                    kind = r->pendingKinds[i];
                    r->pendingIds[i] = 0;
                    r->pendingKinds[i] = 0;
                    break;
                }
            registered = r->add(e->senderId, document, kind);
        }
    }
    DocumentCall call(r, document);
    if (!registered) {
        ZKLOG_Log(nullptr, ZKLOG_LEVEL_ERROR, "ZAVOPROC: operation %llu not registered: out of memory",
                  static_cast<unsigned long long>(e->senderId));
        return 1;
    }
    if (_ZAVOAUDIO* d = call.valid()) return ZAVOAUDIO_ProcessStarted(d, int64_t(e->senderId));
    return 1;
}

int onFinish(Registry* r, const _EVENT_NOTIFICATION* e, bool failed) {
    _ZAVOAUDIO* document;
    {
        std::lock_guard<std::mutex> guard(r->mutex);
        document = r->enter(r->remove(e->senderId));
    }
    DocumentCall call(r, document);
    if (_ZAVOAUDIO* d = call.valid()) ZAVOAUDIO_ProcessFinished(d, failed);
    return 1;
}

int onStateLabel(Registry* r, const _EVENT_NOTIFICATION* e) {
    static const char* const kLabels[] = {"Appending", "Inserting", "Updating", "Pre-Processing", nullptr, nullptr};
    DocumentCall call(r, r->enterOperation(e->senderId));
    _ZAVOAUDIO* d = call.valid();
    if (!d) return 1;
    // Setting the label already takes a pending cancel: its refusal must reach the sender too.
    const int labelled = ZAVOAUDIO_SetProcessStateLabel(d, kLabels[e->kind - 42]);
    int64_t done = 0, total = 0;
    double value = 0;
    if (twoValues(e, done, total))
        value = fraction(done, total);
    else if (e->kind == 47)
        value = 1.0;
    const int progressed = ZAVOAUDIO_ProcessUpdateProgress(d, value);
    return labelled && progressed ? 1 : 0;
}

int onAnnounce(Registry* r, const _EVENT_NOTIFICATION* e) {
    std::lock_guard<std::mutex> guard(r->mutex);
    r->pendingIds[r->ringIndex] = e->senderId;
    r->pendingKinds[r->ringIndex] = e->kind;
    r->ringIndex = (r->ringIndex + 1) % kPendingCells;
    return 1;
}

int onMessage(Registry* r, const _EVENT_NOTIFICATION* e) {
    const auto* text = static_cast<const char*>(e->payload1);
    if (!text) return 1;
    DocumentCall call(r, r->enterOperation(e->senderId));
    _ZAVOAUDIO* d = call.valid();
    if (!d) return 1;
    static const struct {
        const char* name;
        int level;
    } kLines[] = {{"AUDIOSIGNAL_NOTIFY_INFO", ZKLOG_LEVEL_INFO},
                  {"AUDIOSIGNAL_NOTIFY_DEBUG", ZKLOG_LEVEL_DEBUG},
                  {"AUDIOSIGNAL_NOTIFY_WARNING", ZKLOG_LEVEL_WARNING}};
    const auto& line = kLines[e->kind - 54];
    ZKLOG_Log(nullptr, line.level, "%s: %s / %s", line.name, fileNameOf(d).c_str(), text);
    return 1;
}

int onForward(Registry* r, const _EVENT_NOTIFICATION* e, int kind) {
    _ZAVOAUDIO* document;
    {
        std::lock_guard<std::mutex> guard(r->mutex);
        document = r->enter(static_cast<_ZAVOAUDIO*>(e->payload1));
    }
    DocumentCall call(r, document);
    if (_ZAVOAUDIO* d = call.valid()) return ZKNOTIFY_DispatcherSendEvent(ZAVOAUDIO_Dispatcher(d), 0, kind, nullptr, nullptr);
    return 1;
}

int onTempoStart(Registry* r, const _EVENT_NOTIFICATION* e) {
    _ZAVOAUDIO* document;
    bool registered = false;
    {
        std::lock_guard<std::mutex> guard(r->mutex);
        document = r->enter(static_cast<_ZAVOAUDIO*>(e->payload1));
        if (document && ZAVOAUDIO_IsValid(document)) registered = r->add(e->senderId, document, e->kind);
    }
    DocumentCall call(r, document);
    if (registered)
        ZKLOG_Log(nullptr, ZKLOG_LEVEL_INFO, "AUDIOBPMDETECT: started (op %llu) / %s",
                  static_cast<unsigned long long>(e->senderId), fileNameOf(call.get()).c_str());
    return 1;
}

int onTempoProgress(Registry* r, const _EVENT_NOTIFICATION* e) {
    std::lock_guard<std::mutex> guard(r->mutex);
    const Slot* s = r->find(e->senderId);
    return s && s->cancelRequested ? 0 : 1;
}

int onTempoEnd(Registry* r, const _EVENT_NOTIFICATION* e) {
    _ZAVOAUDIO* document;
    {
        std::lock_guard<std::mutex> guard(r->mutex);
        document = r->enter(r->remove(e->senderId));
    }
    DocumentCall call(r, document);
    static const char* const kWhat[] = {"finished", "interrupted", "failed"};
    _ZAVOAUDIO* d = call.valid();
    ZKLOG_Log(nullptr, ZKLOG_LEVEL_INFO, "AUDIOBPMDETECT: %s (op %llu) / %s", kWhat[e->kind - 107],
              static_cast<unsigned long long>(e->senderId), d ? fileNameOf(d).c_str() : "<unregistered>");
    return 1;
}

int defaultHandler(_EVENT_NOTIFICATION* e, void* context) {
    auto* r = static_cast<Registry*>(context);
    // Every notice of the process passes here: the others leave at once, without the mutex.
    if (!e || !r || e->senderId == 0) return 1;
    switch (e->kind) {
    case 15: case 25: case 34: case 46: case AUDIOSIGNAL_NOTIFY_PROGRESS: case AUDIOSIGNAL_READREGION_PROGRESS:
    case AUDIOCONVERT_PROGRESS:
        return onProgress(r, e);
    case 17: case 24: case 33: case AUDIOSIGNAL_NOTIFY_START: case AUDIOSIGNAL_READREGION_START:
    case AUDIOCONVERT_START:
        return onStart(r, e);
    case 26: case 27: case 35: case 36: case AUDIOSIGNAL_NOTIFY_END: case AUDIOSIGNAL_READREGION_END:
    case AUDIOSIGNAL_READREGION_FAIL: case AUDIOCONVERT_FINISH:
        return onFinish(r, e, false);
    case 28: case 37: case AUDIOSIGNAL_NOTIFY_FAIL: case AUDIOSIGNAL_NOTIFY_INTERRUPT:
    case AUDIOSIGNAL_READREGION_INTERRUPT: case AUDIOCONVERT_INTERRUPT:
        return onFinish(r, e, true);
    case 42: case 43: case 44: case 45: case 47:
        return onStateLabel(r, e);
    case AUDIOSIGNAL_NOTIFY_LOAD: case AUDIOSIGNAL_SAVE: case AUDIOSIGNAL_FX_TRANSFORM:
    case AUDIOSIGNAL_FX_LINEAR_TRANSFORM: case AUDIOSIGNAL_BUIL_POWER_PROFILE:
        return onAnnounce(r, e);
    case 54: case 55: case 56:
        return onMessage(r, e);
    case 86:
        return onForward(r, e, ZAVOAUDIO_METADATA_REPLACED);
    case 87:
        return onForward(r, e, ZAVOAUDIO_REGION_CHANGED);
    case AUDIOBPMDETECT_ESTIMATE_STARTED:
        return onTempoStart(r, e);
    case AUDIOBPMDETECT_ESTIMATE_PROGRESS:
        return onTempoProgress(r, e);
    case AUDIOBPMDETECT_ESTIMATE_FINISHED: case AUDIOBPMDETECT_ESTIMATE_INTERRUPTED: case 109:
        return onTempoEnd(r, e);
    default:
        return 1;
    }
}

const char* kindName(int kind, char* buffer, size_t size) {
    if (const char* n = ZKNOTIFY_TranslateEventKind(kind)) return n;
    if (const char* n = AUDIONOTIFY_TranslateEventKind(kind)) return n;
    if (const char* n = ZAVONOTIFY_TranslateEventKind(kind)) return n;
    std::snprintf(buffer, size, "<kind %d>", kind);
    return buffer;
}

} // namespace

extern "C" {

ZAVO_API int ZAVOPROC_Initialize(void) {
    if (g_registry) return 1;
    auto* r = new (std::nothrow) Registry();
    if (!r) return 0;
    try {
        r->slots.resize(kGrowth);
    } catch (const std::bad_alloc&) {
        delete r;
        return 0;
    }
    g_registry = r;
    ZKNOTIFY_AddDefaultHandler(defaultHandler, r, 0);
    return 1;
}

ZAVO_API void ZAVOPROC_Finalize(void) {
    Registry* r = g_registry;
    if (!r) return;
    // Waits for handler calls still running on other threads.
    ZKNOTIFY_DelDefaultHandler(defaultHandler, r);
    g_registry = nullptr;
    delete r;
}

ZAVO_API _ZAVOAUDIO* ZAVOPROC_FindAudio(uint64_t operation) {
    Registry* r = g_registry;
    if (!r) return nullptr;
    std::lock_guard<std::mutex> guard(r->mutex);
    const Slot* s = r->find(operation);
    return s ? s->document : nullptr;
}

ZAVO_API int ZAVOPROC_CancelOperation(uint64_t operation) {
    Registry* r = g_registry;
    if (!r) return 0;
    DocumentCall call(r, r->enterOperation(operation));
    return call.get() ? ZAVOAUDIO_ProcessCancel(call.get()) : 0;
}

ZAVO_API int ZAVOPROC_AudioClosed(_ZAVOAUDIO* document) {
    Registry* r = g_registry;
    if (!r || !document) return 0;
    std::lock_guard<std::mutex> guard(r->mutex);
    for (size_t i = 0; i < r->count; ++i)
        if (r->slots[i].document == document) r->slots[i].cancelRequested = true;
    return 1;
}

ZAVO_API int ZAVOPROC_AudioDestroyed(_ZAVOAUDIO* document) {
    Registry* r = g_registry;
    if (!r || !document) return 0;
    int dropped = 0;
    {
        std::unique_lock<std::mutex> lock(r->mutex);
        for (size_t i = r->count; i-- > 0;)
            if (r->slots[i].document == document) {
                r->removeAt(i);
                ++dropped;
            }
        // A call on this very thread (a document destroyed from inside a handler) is not waited for.
        const auto self = std::this_thread::get_id();
        r->callsEnded.wait(lock, [&] {
            return std::none_of(r->inFlight.begin(), r->inFlight.end(),
                                [&](const InFlight& f) { return f.document == document && f.thread != self; });
        });
    }
    if (dropped > 0)
        ZKLOG_Log(nullptr, ZKLOG_LEVEL_INFO, "ZAVOPROC: dropped %d operation(s) still registered for a destroyed audio",
                  dropped);
    return 1;
}

ZAVO_API int ZAVOPROC_LogActiveOperations(const char* label) {
    Registry* r = g_registry;
    if (!r) return 0;
    const char* l = label ? label : "";
    std::vector<Slot> copy;
    size_t count;
    {
        std::lock_guard<std::mutex> guard(r->mutex);
        count = r->count;
        copy.assign(r->slots.begin(), r->slots.begin() + long(std::min<size_t>(count, kLoggedSlots)));
    }
    const int64_t now = zavo::NowMs();
    if (count == 0) {
        ZKLOG_Log(nullptr, ZKLOG_LEVEL_INFO, "ZAVOPROC [%s]: no operation registered", l);
        return 0;
    }
    ZKLOG_Log(nullptr, ZKLOG_LEVEL_INFO, "ZAVOPROC [%s]: %d operation(s) still registered", l, int(count));
    for (const Slot& s : copy) {
        char buffer[32];
        ZKLOG_Log(nullptr, ZKLOG_LEVEL_INFO, "ZAVOPROC [%s]:   op %llu  %s  running for %.1f s%s", l,
                  static_cast<unsigned long long>(s.id), kindName(s.kind, buffer, sizeof buffer),
                  double(now - s.startTime) / 1000.0, s.cancelRequested ? "  (cancel requested)" : "");
        _ZAVOAUDIO* document;
        {
            std::lock_guard<std::mutex> guard(r->mutex);
            document = r->enter(s.document);
        }
        DocumentCall call(r, document);
        _ZAVOAUDIO* d = call.valid();
        ZKLOG_Log(nullptr, ZKLOG_LEVEL_INFO, "ZAVOPROC [%s]:   op %llu  audio: %s", l,
                  static_cast<unsigned long long>(s.id), d ? ZAVOAUDIO_GetFileName(d) : "<invalid audio>");
    }
    return int(count);
}

} // extern "C"
