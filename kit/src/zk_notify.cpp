// Notifications: synchronous delivery to dispatcher handlers, then to the default handlers.
#include "zavokit/zk_notify.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "zavokit/zk_debug.h"
#include "zk_callgate.h"

namespace {

struct Entry {
    ZKNOTIFY_HANDLER handler;
    void* context;
    zk::CallGate gate;

    Entry(ZKNOTIFY_HANDLER h, void* c) : handler(h), context(c) {}
};

using EntryList = std::vector<std::shared_ptr<Entry>>;

// Senders take the current list as an immutable snapshot and call it without any lock, so
// handlers may add or remove handlers, or send, from inside their call.
class HandlerList {
  public:
    std::shared_ptr<const EntryList> snapshot() const {
        std::lock_guard lock(mutex_);
        return list_;
    }

    void add(ZKNOTIFY_HANDLER handler, void* context) {
        auto entry = std::make_shared<Entry>(handler, context);
        std::lock_guard lock(mutex_);
        auto next = std::make_shared<EntryList>(*list_);
        next->push_back(std::move(entry));
        list_ = std::move(next);
    }

    // Removes the first registration of (handler, context); null when there is none.
    std::shared_ptr<Entry> remove(ZKNOTIFY_HANDLER handler, void* context) {
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < list_->size(); ++i) {
            const auto& e = (*list_)[i];
            if (e->handler == handler && e->context == context) {
                auto removed = e;
                auto next = std::make_shared<EntryList>(*list_);
                next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
                list_ = std::move(next);
                return removed;
            }
        }
        return nullptr;
    }

    std::shared_ptr<const EntryList> clear() {
        std::lock_guard lock(mutex_);
        auto old = list_;
        list_ = std::make_shared<EntryList>();
        return old;
    }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const EntryList> list_ = std::make_shared<EntryList>();
};

thread_local int t_diagnosticDepth = 0;

std::atomic<uint64_t> g_nextId{1};

HandlerList& defaultHandlers() {
    static auto* list = new HandlerList;
    return *list;
}

} // namespace

struct _ZKDISPATCHER {
    void* owner;
    HandlerList handlers;
    explicit _ZKDISPATCHER(void* o) : owner(o) {}
};

namespace {

// Live dispatchers, so that a send holds its dispatcher alive and ZKNOTIFY_SendEvent can
// recognise one in its first argument.
class DispatcherRegistry {
  public:
    std::shared_ptr<_ZKDISPATCHER> find(const void* p) const {
        if (!p) return nullptr;
        std::shared_lock lock(mutex_);
        auto it = live_.find(p);
        return it == live_.end() ? nullptr : it->second;
    }
    void insert(std::shared_ptr<_ZKDISPATCHER> d) {
        std::unique_lock lock(mutex_);
        live_.emplace(d.get(), std::move(d));
    }
    std::shared_ptr<_ZKDISPATCHER> take(const void* p) {
        std::unique_lock lock(mutex_);
        auto it = live_.find(p);
        if (it == live_.end()) return nullptr;
        auto d = std::move(it->second);
        live_.erase(it);
        return d;
    }

  private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<const void*, std::shared_ptr<_ZKDISPATCHER>> live_;
};

DispatcherRegistry& dispatchers() {
    static auto* r = new DispatcherRegistry;
    return *r;
}

void deliver(const EntryList& list, const _EVENT_NOTIFICATION& event, int& result) {
    for (const auto& entry : list) {
        zk::GateCall call(entry->gate);
        if (!call.entered()) continue;
        // Each handler gets a fresh copy: one that edits its record does not change the next one's.
        _EVENT_NOTIFICATION copy = event;
        if (entry->handler(&copy, entry->context) == 0) result = 0;
    }
}

int send(_ZKDISPATCHER* dispatcher, void* sender, uint64_t senderId, int kind, void* payload1, void* payload2,
         uint64_t flags) {
    const _EVENT_NOTIFICATION event{kind, sender, senderId, payload1, payload2, flags};
    const bool diagnostic = kind >= ZKNOTIFY_TERMINALERROR && kind <= ZKNOTIFY_LOG;
    if (diagnostic) ++t_diagnosticDepth;
    int result = 1;
    try {
        if (dispatcher) deliver(*dispatcher->handlers.snapshot(), event, result);
        deliver(*defaultHandlers().snapshot(), event, result);
    } catch (...) {
        result = 0;
    }
    if (diagnostic) --t_diagnosticDepth;
    return result;
}

void closeAll(const EntryList& list) {
    for (const auto& e : list)
        e->gate.closeAndWait();
}

} // namespace

namespace zk {
bool inDiagnosticNotice() {
    return t_diagnosticDepth > 0;
}
} // namespace zk

extern "C" {

_ZKDISPATCHER* ZKNOTIFY_CreateDispatcher(void* owner) {
    try {
        auto d = std::make_shared<_ZKDISPATCHER>(owner);
        _ZKDISPATCHER* handle = d.get();
        dispatchers().insert(std::move(d));
        return handle;
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKNOTIFY_CreateDispatcher: out of memory");
        return nullptr;
    }
}

void ZKNOTIFY_DestroyDispatcher(_ZKDISPATCHER* dispatcher) {
    auto d = dispatchers().take(dispatcher);
    if (!d) return;
    auto list = d->handlers.clear();
    closeAll(*list);
}

ReturnStatus ZKNOTIFY_AddHandler(_ZKDISPATCHER* dispatcher, ZKNOTIFY_HANDLER handler, void* context) {
    if (!handler) {
        ZKDEBUG_Error(-1, "ZKNOTIFY_AddHandler: no handler function");
        return 0;
    }
    auto d = dispatchers().find(dispatcher);
    if (!d) {
        ZKDEBUG_Error(-1, "ZKNOTIFY_AddHandler: %p is not a dispatcher", static_cast<void*>(dispatcher));
        return 0;
    }
    try {
        d->handlers.add(handler, context);
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKNOTIFY_AddHandler: out of memory");
        return 0;
    }
    return 1;
}

ReturnStatus ZKNOTIFY_DelHandler(_ZKDISPATCHER* dispatcher, ZKNOTIFY_HANDLER handler, void* context) {
    auto d = dispatchers().find(dispatcher);
    if (!d) return 0;
    std::shared_ptr<Entry> removed;
    try {
        removed = d->handlers.remove(handler, context);
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKNOTIFY_DelHandler: out of memory");
        return 0;
    }
    if (!removed) return 0;
    removed->gate.closeAndWait();
    return 1;
}

ReturnStatus ZKNOTIFY_AddDefaultHandler(ZKNOTIFY_HANDLER handler, void* context, int /*flags*/) {
    if (!handler) {
        ZKDEBUG_Error(-1, "ZKNOTIFY_AddDefaultHandler: no handler function");
        return 0;
    }
    try {
        defaultHandlers().add(handler, context);
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKNOTIFY_AddDefaultHandler: out of memory");
        return 0;
    }
    return 1;
}

ReturnStatus ZKNOTIFY_DelDefaultHandler(ZKNOTIFY_HANDLER handler, void* context) {
    std::shared_ptr<Entry> removed;
    try {
        removed = defaultHandlers().remove(handler, context);
    } catch (...) {
        ZKDEBUG_Error(-1, "ZKNOTIFY_DelDefaultHandler: out of memory");
        return 0;
    }
    if (!removed) return 0;
    removed->gate.closeAndWait();
    return 1;
}

int ZKNOTIFY_SendEvent(void* source, uint64_t senderId, int kind, void* payload1, void* payload2) {
    if (auto d = dispatchers().find(source))
        return send(d.get(), d->owner, senderId, kind, payload1, payload2, 0);
    return send(nullptr, source, senderId, kind, payload1, payload2, 0);
}

int ZKNOTIFY_DispatcherSendEvent(_ZKDISPATCHER* dispatcher, uint64_t senderId, int kind, void* payload1,
                                 void* payload2) {
    return ZKNOTIFY_DispatcherSendEventEx(dispatcher, senderId, kind, payload1, payload2, 0);
}

int ZKNOTIFY_DispatcherSendEventEx(_ZKDISPATCHER* dispatcher, uint64_t senderId, int kind, void* payload1,
                                   void* payload2, uint64_t flags) {
    auto d = dispatchers().find(dispatcher);
    return send(d.get(), d ? d->owner : nullptr, senderId, kind, payload1, payload2, flags);
}

uint64_t ZKNOTIFY_GetUniqID(void) {
    return g_nextId.fetch_add(1);
}

const char* ZKNOTIFY_TranslateEventKind(int kind) {
    switch (kind) {
    case ZKNOTIFY_TERMINALERROR:
        return "ZKNOTIFY_TERMINALERROR";
    case ZKNOTIFY_ERROR:
        return "ZKNOTIFY_ERROR";
    case ZKNOTIFY_WARNING:
        return "ZKNOTIFY_WARNING";
    case ZKNOTIFY_LOG:
        return "ZKNOTIFY_LOG";
    case ZKNOTIFY_RUNINMAINTHREAD:
        return "ZKNOTIFY_RUNINMAINTHREAD";
    case ZKNOTIFY_RUNINMAINTHREAD2:
        return "ZKNOTIFY_RUNINMAINTHREAD2";
    case ZKNOTIFY_RUNINMAINTHREAD3:
        return "ZKNOTIFY_RUNINMAINTHREAD3";
    case ZKNOTIFY_CALLINMAINTHREAD1:
        return "ZKNOTIFY_CALLINMAINTHREAD1";
    case ZKNOTIFY_CALLINMAINTHREAD2:
        return "ZKNOTIFY_CALLINMAINTHREAD2";
    case ZKNOTIFY_POSTTOMAINTHREAD:
        return "ZKNOTIFY_POSTTOMAINTHREAD";
    case ZKNOTIFY_POSTTOMAINTHREAD2:
        return "ZKNOTIFY_POSTTOMAINTHREAD2";
    case ZKNOTIFY_POSTTOMAINTHREAD3:
        return "ZKNOTIFY_POSTTOMAINTHREAD3";
    case ZKNOTIFY_SETTINGCHANGED:
        return "ZKNOTIFY_SETTINGCHANGED";
    case ZKNOTIFY_FILECOPYPROGRESS:
        return "ZKNOTIFY_FILECOPYPROGRESS";
    default:
        return nullptr;
    }
}

} // extern "C"
