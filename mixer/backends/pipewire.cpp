// The device API over a PipeWire daemon, with the client library loaded at run time: one graph
// connection (a thread loop) per API object, a registry-fed device probe, one stream per direction,
// or one filter node linked to both devices for a duplex stream.

#include "qtzavomixer2/rtaudio.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/dict.h>
#include <spa/utils/json.h>

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include <zavokit/zk_debug.h>

extern "C" {
void qzavomixer2_rt_enter(void);
void qzavomixer2_rt_leave(void);
}

namespace Rt {

struct PipeWireLoader {
    struct Api {
        decltype(&::pw_init) pw_init;
        decltype(&::pw_thread_loop_new) pw_thread_loop_new;
        decltype(&::pw_thread_loop_destroy) pw_thread_loop_destroy;
        decltype(&::pw_thread_loop_start) pw_thread_loop_start;
        decltype(&::pw_thread_loop_stop) pw_thread_loop_stop;
        decltype(&::pw_thread_loop_lock) pw_thread_loop_lock;
        decltype(&::pw_thread_loop_unlock) pw_thread_loop_unlock;
        decltype(&::pw_thread_loop_wait) pw_thread_loop_wait;
        decltype(&::pw_thread_loop_timed_wait) pw_thread_loop_timed_wait;
        decltype(&::pw_thread_loop_signal) pw_thread_loop_signal;
        decltype(&::pw_thread_loop_get_loop) pw_thread_loop_get_loop;
        decltype(&::pw_context_new) pw_context_new;
        decltype(&::pw_context_destroy) pw_context_destroy;
        decltype(&::pw_context_connect) pw_context_connect;
        decltype(&::pw_core_disconnect) pw_core_disconnect;
        decltype(&::pw_proxy_destroy) pw_proxy_destroy;
        decltype(&::pw_properties_new) pw_properties_new;
        decltype(&::pw_properties_free) pw_properties_free;
        decltype(&::pw_properties_set) pw_properties_set;
        decltype(&::pw_properties_setf) pw_properties_setf;
        decltype(&::pw_stream_new) pw_stream_new;
        decltype(&::pw_stream_destroy) pw_stream_destroy;
        decltype(&::pw_stream_add_listener) pw_stream_add_listener;
        decltype(&::pw_stream_connect) pw_stream_connect;
        decltype(&::pw_stream_disconnect) pw_stream_disconnect;
        decltype(&::pw_stream_set_active) pw_stream_set_active;
        decltype(&::pw_stream_get_state) pw_stream_get_state;
        int (*pw_stream_get_time)(pw_stream*, pw_time*);
        decltype(&::pw_stream_dequeue_buffer) pw_stream_dequeue_buffer;
        decltype(&::pw_stream_queue_buffer) pw_stream_queue_buffer;
        decltype(&::pw_stream_update_params) pw_stream_update_params;
        decltype(&::pw_stream_get_node_id) pw_stream_get_node_id;
        decltype(&::pw_stream_flush) pw_stream_flush;
        decltype(&::pw_filter_new) pw_filter_new;
        decltype(&::pw_filter_destroy) pw_filter_destroy;
        decltype(&::pw_filter_add_listener) pw_filter_add_listener;
        decltype(&::pw_filter_add_port) pw_filter_add_port;
        decltype(&::pw_filter_connect) pw_filter_connect;
        decltype(&::pw_filter_disconnect) pw_filter_disconnect;
        decltype(&::pw_filter_set_active) pw_filter_set_active;
        decltype(&::pw_filter_get_state) pw_filter_get_state;
        int (*pw_filter_get_time)(pw_filter*, pw_time*);
        decltype(&::pw_filter_get_node_id) pw_filter_get_node_id;
        decltype(&::pw_filter_get_dsp_buffer) pw_filter_get_dsp_buffer;
    };

    static bool loadInto(Api& api)
    {
        std::vector<std::string> candidates;
        const char* env = getenv("RTAUDIO_PIPEWIRE_LIBRARY");
        if (env && *env)
            candidates.emplace_back(env);
        else
            candidates = {"libpipewire-0.3.so.0", "libpipewire-0.3.so"};
        for (const auto& path : candidates) {
            void* lib = dlopen(path.c_str(), RTLD_LAZY);
            if (!lib)
                continue;
            bool ok = true;
            auto resolve = [&](auto& slot, const char* symbol) {
                if (!ok)
                    return;
                void* p = dlsym(lib, symbol);
                if (!p)
                    ok = false;
                else
                    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(p);
            };
#define RT_PW_RESOLVE(name) resolve(api.name, #name)
            RT_PW_RESOLVE(pw_init);
            RT_PW_RESOLVE(pw_thread_loop_new);
            RT_PW_RESOLVE(pw_thread_loop_destroy);
            RT_PW_RESOLVE(pw_thread_loop_start);
            RT_PW_RESOLVE(pw_thread_loop_stop);
            RT_PW_RESOLVE(pw_thread_loop_lock);
            RT_PW_RESOLVE(pw_thread_loop_unlock);
            RT_PW_RESOLVE(pw_thread_loop_wait);
            RT_PW_RESOLVE(pw_thread_loop_timed_wait);
            RT_PW_RESOLVE(pw_thread_loop_signal);
            RT_PW_RESOLVE(pw_thread_loop_get_loop);
            RT_PW_RESOLVE(pw_context_new);
            RT_PW_RESOLVE(pw_context_destroy);
            RT_PW_RESOLVE(pw_context_connect);
            RT_PW_RESOLVE(pw_core_disconnect);
            RT_PW_RESOLVE(pw_proxy_destroy);
            RT_PW_RESOLVE(pw_properties_new);
            RT_PW_RESOLVE(pw_properties_free);
            RT_PW_RESOLVE(pw_properties_set);
            RT_PW_RESOLVE(pw_properties_setf);
            RT_PW_RESOLVE(pw_stream_new);
            RT_PW_RESOLVE(pw_stream_destroy);
            RT_PW_RESOLVE(pw_stream_add_listener);
            RT_PW_RESOLVE(pw_stream_connect);
            RT_PW_RESOLVE(pw_stream_disconnect);
            RT_PW_RESOLVE(pw_stream_set_active);
            RT_PW_RESOLVE(pw_stream_get_state);
            RT_PW_RESOLVE(pw_stream_get_time);
            RT_PW_RESOLVE(pw_stream_dequeue_buffer);
            RT_PW_RESOLVE(pw_stream_queue_buffer);
            RT_PW_RESOLVE(pw_stream_update_params);
            RT_PW_RESOLVE(pw_stream_get_node_id);
            RT_PW_RESOLVE(pw_stream_flush);
            RT_PW_RESOLVE(pw_filter_new);
            RT_PW_RESOLVE(pw_filter_destroy);
            RT_PW_RESOLVE(pw_filter_add_listener);
            RT_PW_RESOLVE(pw_filter_add_port);
            RT_PW_RESOLVE(pw_filter_connect);
            RT_PW_RESOLVE(pw_filter_disconnect);
            RT_PW_RESOLVE(pw_filter_set_active);
            RT_PW_RESOLVE(pw_filter_get_state);
            RT_PW_RESOLVE(pw_filter_get_time);
            RT_PW_RESOLVE(pw_filter_get_node_id);
            RT_PW_RESOLVE(pw_filter_get_dsp_buffer);
#undef RT_PW_RESOLVE
            if (ok)
                return true;
            dlclose(lib);
        }
        return false;
    }

    static Api* instance()
    {
        static Api api{};
        static const bool loaded = loadInto(api);
        return loaded ? &api : nullptr;
    }
};

} // namespace Rt

namespace {

bool pwInitCalled = false;
// The largest graph cycle a process event serves in one go; the queues are sized for it at open.
constexpr uint32_t kMaxQuantum = 8192;

// A byte queue of fixed capacity (set at open): consumed bytes leave the front by a move.
class PwFifo {
public:
    void reserve(size_t capacity)
    {
        buf_.assign(capacity, 0);
        size_ = 0;
    }
    void release()
    {
        std::vector<char>().swap(buf_);
        size_ = 0;
    }
    size_t size() const { return size_; }
    size_t capacity() const { return buf_.size(); }
    void clear() { size_ = 0; }
    // Appends what fits; a full queue takes no more (callers size it so that this never happens).
    void append(const void* data, size_t n)
    {
        n = std::min(n, buf_.size() - size_);
        if (data)
            memcpy(buf_.data() + size_, data, n);
        else
            memset(buf_.data() + size_, 0, n);
        size_ += n;
    }
    // Room for n more bytes at the end, dropping the oldest ones when the queue would pass limit.
    char* appendSpace(size_t n, size_t limit)
    {
        limit = std::min(limit, buf_.size());
        n = std::min(n, limit);
        if (size_ + n > limit)
            discard(size_ + n - limit);
        char* p = buf_.data() + size_;
        size_ += n;
        return p;
    }
    size_t take(void* out, size_t n)
    {
        n = std::min(n, size_);
        memcpy(out, buf_.data(), n);
        discard(n);
        return n;
    }
    const char* data() const { return buf_.data(); }
    void discard(size_t n)
    {
        n = std::min(n, size_);
        memmove(buf_.data(), buf_.data() + n, size_ - n);
        size_ -= n;
    }

private:
    std::vector<char> buf_;
    size_t size_ = 0;
};

} // namespace

struct RtPwNode {
    std::string name;
    std::string description;
    bool isSink = false;
};

struct RtPwPort {
    uint32_t node = 0;
    uint32_t portId = 0;
    bool isInput = false;
    bool isMonitor = false;
};

struct RtPwDeviceRecord {
    std::string playbackNode;
    std::string captureNode;
    bool monitor = false;
};

struct RtPwStreamSide {
    RtApiPipeWire* owner = nullptr;
    RtPwState* pwState = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    PwFifo fifo;
    spa_io_position* position = nullptr;
};

struct RtPwFilterSide {
    RtApiPipeWire* owner = nullptr;
    RtPwState* pwState = nullptr;
    pw_filter* filter = nullptr;
    spa_hook listener{};
};

struct RtPwState {
    Rt::PipeWireLoader::Api* api = nullptr;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    spa_hook coreListener{};
    spa_hook registryListener{};
    std::vector<std::pair<pw_proxy*, spa_hook*>> metadataBindings;
    std::map<uint32_t, RtPwNode> nodes;
    std::map<uint32_t, RtPwPort> ports;
    std::string defaultSinkName;
    std::string defaultSourceName;
    uint32_t graphRate = 0;
    int32_t syncSeq = 0;
    bool syncDone = false;
    bool connectionFailed = false;
    std::vector<RtPwDeviceRecord> deviceRecords;
    RtPwStreamSide playback;
    RtPwStreamSide capture;
    RtPwFilterSide duplex;
    std::vector<void*> filterOutputPorts;
    std::vector<void*> filterInputPorts;
    std::vector<pw_proxy*> links;
    bool stopRequested = false;
};

// ---- Pure helpers ----------------------------------------------------------------------------

std::string extractMetadataName(const char* value)
{
    if (!value)
        return std::string();
    if (value[0] != '{')
        return std::string(value);
    spa_json it[2];
    spa_json_init(&it[0], value, strlen(value));
    if (spa_json_enter_object(&it[0], &it[1]) <= 0)
        return std::string();
    char text[512];
    while (true) {
        const char* key;
        int len = spa_json_next(&it[1], &key);
        if (len <= 0)
            break;
        bool isName = false;
        if (len < (int)sizeof(text) && spa_json_parse_stringn(key, len, text, (int)sizeof(text)) > 0)
            isName = spa_json_is_string(key, len) && strcmp(text, "name") == 0;
        const char* member;
        len = spa_json_next(&it[1], &member);
        if (len <= 0)
            break;
        if (!isName || len >= (int)sizeof(text))
            continue;
        if (spa_json_is_string(member, len)) {
            if (spa_json_parse_stringn(member, len, text, (int)sizeof(text)) <= 0)
                continue;
            return std::string(text);
        }
        return std::string(member, (size_t)len);
    }
    return std::string();
}

bool Rt::PipeWireLinkPlan::buildLinks(const std::vector<Port>& ports, unsigned int filterNode,
                                      unsigned int deviceNode, bool playback, unsigned int count,
                                      std::vector<Link>& links)
{
    links.clear();
    if (count == 0)
        return false;
    std::vector<const Port*> filterSide, deviceSide;
    for (const auto& p : ports) {
        if (p.node == filterNode && p.isInput != playback)
            filterSide.push_back(&p);
        if (p.node == deviceNode) {
            if (playback && p.isInput)
                deviceSide.push_back(&p);
            else if (!playback && !p.isInput && !p.isMonitor)
                deviceSide.push_back(&p);
        }
    }
    auto order = [](const Port* a, const Port* b) {
        return a->portId != b->portId ? a->portId < b->portId : a->id < b->id;
    };
    std::sort(filterSide.begin(), filterSide.end(), order);
    std::sort(deviceSide.begin(), deviceSide.end(), order);
    if (filterSide.size() < count || deviceSide.size() < count)
        return false;
    for (unsigned i = 0; i < count; ++i) {
        if (playback)
            links.push_back({filterNode, filterSide[i]->id, deviceNode, deviceSide[i]->id});
        else
            links.push_back({deviceNode, deviceSide[i]->id, filterNode, filterSide[i]->id});
    }
    return true;
}

// ---- Listeners -------------------------------------------------------------------------------

namespace {

uint32_t pwParseU32(const char* s)
{
    if (!s)
        return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = strtoull(s, &end, 10);
    if (end == s || errno || v > 0xFFFFFFFFull)
        return 0;
    return (uint32_t)v;
}

void onCoreDone(void* data, uint32_t id, int seq)
{
    RtPwState* st = (RtPwState*)data;
    if (id == PW_ID_CORE && seq == st->syncSeq) {
        st->syncDone = true;
        st->api->pw_thread_loop_signal(st->loop, false);
    }
}

void onCoreError(void* data, uint32_t id, int seq, int res, const char* message)
{
    RtPwState* st = (RtPwState*)data;
    // Errors about other objects (a refused link, a vanished node) leave the connection usable.
    if (id == PW_ID_CORE)
        st->connectionFailed = true;
    else
        ZKDEBUG_Log(ZKLOG_LEVEL_DEBUG, "onCoreError: object %u seq %d: %d %s", id, seq, res,
                    message ? message : "");
    st->api->pw_thread_loop_signal(st->loop, false);
}

const pw_core_events& coreEvents()
{
    static const pw_core_events events = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.done = onCoreDone;
        e.error = onCoreError;
        return e;
    }();
    return events;
}

int onMetadataProperty(void* data, uint32_t subject, const char* key, const char*, const char* value)
{
    RtPwState* st = (RtPwState*)data;
    if (subject != PW_ID_CORE || !key)
        return 0;
    if (strcmp(key, "default.audio.sink") == 0)
        st->defaultSinkName = extractMetadataName(value);
    else if (strcmp(key, "default.audio.source") == 0)
        st->defaultSourceName = extractMetadataName(value);
    else if (strcmp(key, "clock.rate") == 0 && value)
        st->graphRate = pwParseU32(value);
    return 0;
}

const pw_metadata_events& metadataEvents()
{
    static const pw_metadata_events events = [] {
        pw_metadata_events e{};
        e.version = PW_VERSION_METADATA_EVENTS;
        e.property = onMetadataProperty;
        return e;
    }();
    return events;
}

void onRegistryGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props)
{
    RtPwState* st = (RtPwState*)data;
    if (!type || !props)
        return;
    if (strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        const char* mediaClass = spa_dict_lookup(props, "media.class");
        if (!mediaClass)
            return;
        bool isSink;
        if (strcmp(mediaClass, "Audio/Sink") == 0)
            isSink = true;
        else if (strcmp(mediaClass, "Audio/Source") == 0 || strcmp(mediaClass, "Audio/Source/Virtual") == 0)
            isSink = false;
        else
            return;
        const char* name = spa_dict_lookup(props, "node.name");
        if (!name)
            return;
        const char* desc = spa_dict_lookup(props, "node.description");
        if (!desc)
            desc = spa_dict_lookup(props, "node.nick");
        if (!desc)
            desc = name;
        st->nodes[id] = RtPwNode{name, desc, isSink};
    } else if (strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
        const char* node = spa_dict_lookup(props, "node.id");
        const char* direction = spa_dict_lookup(props, "port.direction");
        if (!node || !direction)
            return;
        const char* monitor = spa_dict_lookup(props, "port.monitor");
        RtPwPort port;
        port.node = pwParseU32(node);
        port.portId = pwParseU32(spa_dict_lookup(props, "port.id"));
        port.isInput = strcmp(direction, "in") == 0;
        port.isMonitor = monitor && strcmp(monitor, "true") == 0;
        st->ports[id] = port;
    } else if (strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
        const char* name = spa_dict_lookup(props, "metadata.name");
        if (!name || (strcmp(name, "default") != 0 && strcmp(name, "settings") != 0))
            return;
        pw_metadata* meta = (pw_metadata*)pw_registry_bind(st->registry, id, type, PW_VERSION_METADATA, 0);
        if (!meta)
            return;
        spa_hook* hook = new (std::nothrow) spa_hook{};
        if (!hook) {
            st->api->pw_proxy_destroy((pw_proxy*)meta);
            return;
        }
        pw_metadata_add_listener(meta, hook, &metadataEvents(), st);
        st->metadataBindings.emplace_back((pw_proxy*)meta, hook);
    }
}

void onRegistryGlobalRemove(void* data, uint32_t id)
{
    RtPwState* st = (RtPwState*)data;
    st->nodes.erase(id);
    st->ports.erase(id);
}

const pw_registry_events& registryEvents()
{
    static const pw_registry_events events = [] {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = onRegistryGlobal;
        e.global_remove = onRegistryGlobalRemove;
        return e;
    }();
    return events;
}

void onStreamStateChanged(void* data, pw_stream_state, pw_stream_state, const char*)
{
    RtPwStreamSide* side = (RtPwStreamSide*)data;
    side->pwState->api->pw_thread_loop_signal(side->pwState->loop, false);
}

void onPlaybackIoChanged(void* data, uint32_t id, void* area, uint32_t)
{
    RtPwStreamSide* side = (RtPwStreamSide*)data;
    if (id == SPA_IO_Position)
        side->position = (spa_io_position*)area;
}

void onPlaybackProcess(void* data)
{
    RtPwStreamSide* side = (RtPwStreamSide*)data;
    qzavomixer2_rt_enter();
    side->owner->playbackEvent();
    qzavomixer2_rt_leave();
}

void onCaptureProcess(void* data)
{
    RtPwStreamSide* side = (RtPwStreamSide*)data;
    qzavomixer2_rt_enter();
    side->owner->captureEvent();
    qzavomixer2_rt_leave();
}

const pw_stream_events& playbackEvents()
{
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = onStreamStateChanged;
        e.io_changed = onPlaybackIoChanged;
        e.process = onPlaybackProcess;
        return e;
    }();
    return events;
}

const pw_stream_events& captureEvents()
{
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = onStreamStateChanged;
        e.process = onCaptureProcess;
        return e;
    }();
    return events;
}

void onFilterStateChanged(void* data, pw_filter_state, pw_filter_state, const char*)
{
    RtPwFilterSide* side = (RtPwFilterSide*)data;
    side->pwState->api->pw_thread_loop_signal(side->pwState->loop, false);
}

void onDuplexProcess(void* data, spa_io_position* position)
{
    RtPwFilterSide* side = (RtPwFilterSide*)data;
    qzavomixer2_rt_enter();
    side->owner->duplexEvent(position);
    qzavomixer2_rt_leave();
}

const pw_filter_events& filterEvents()
{
    static const pw_filter_events events = [] {
        pw_filter_events e{};
        e.version = PW_VERSION_FILTER_EVENTS;
        e.state_changed = onFilterStateChanged;
        e.process = onDuplexProcess;
        return e;
    }();
    return events;
}

void pwDestroyStream(RtPwState* st, RtPwStreamSide& side)
{
    if (!side.stream)
        return;
    st->api->pw_stream_disconnect(side.stream);
    spa_hook_remove(&side.listener);
    st->api->pw_stream_destroy(side.stream);
    side.stream = nullptr;
    side.position = nullptr;
}

} // namespace

// ---- Connection ------------------------------------------------------------------------------

RtApiPipeWire::RtApiPipeWire() : pw_(new RtPwState()) {}

RtApiPipeWire::~RtApiPipeWire()
{
    if (stream_.state != STREAM_CLOSED)
        closeStream();
    disconnectGraph();
    delete pw_;
}

bool RtApiPipeWire::connectGraph()
{
    if (pw_->core)
        return true;
    Rt::PipeWireLoader::Api* api = Rt::PipeWireLoader::instance();
    if (!api) {
        errorText_ = "RtApiPipeWire: no usable libpipewire-0.3 on this host.";
        return false;
    }
    pw_->api = api;
    if (!pwInitCalled) {
        api->pw_init(nullptr, nullptr);
        pwInitCalled = true;
    }
    pw_->loop = api->pw_thread_loop_new("rtaudio-pw", nullptr);
    if (!pw_->loop) {
        errorText_ = "RtApiPipeWire: pw_thread_loop_new() failed.";
        return false;
    }
    if (api->pw_thread_loop_start(pw_->loop) != 0) {
        api->pw_thread_loop_destroy(pw_->loop);
        pw_->loop = nullptr;
        errorText_ = "RtApiPipeWire: pw_thread_loop_start() failed.";
        return false;
    }
    api->pw_thread_loop_lock(pw_->loop);
    pw_->context = api->pw_context_new(api->pw_thread_loop_get_loop(pw_->loop), nullptr, 0);
    if (pw_->context)
        pw_->core = api->pw_context_connect(pw_->context, nullptr, 0);
    if (!pw_->core) {
        errorText_ = "RtApiPipeWire: could not connect to a PipeWire daemon.";
        api->pw_thread_loop_unlock(pw_->loop);
        disconnectGraph();
        return false;
    }
    spa_zero(pw_->coreListener);
    pw_core_add_listener(pw_->core, &pw_->coreListener, &coreEvents(), pw_);
    pw_->registry = pw_core_get_registry(pw_->core, PW_VERSION_REGISTRY, 0);
    if (!pw_->registry) {
        errorText_ = "RtApiPipeWire: pw_core_get_registry() failed.";
        api->pw_thread_loop_unlock(pw_->loop);
        disconnectGraph();
        return false;
    }
    spa_zero(pw_->registryListener);
    pw_registry_add_listener(pw_->registry, &pw_->registryListener, &registryEvents(), pw_);
    api->pw_thread_loop_unlock(pw_->loop);
    return true;
}

void RtApiPipeWire::disconnectGraph()
{
    if (!pw_->loop)
        return;
    Rt::PipeWireLoader::Api* api = pw_->api;
    api->pw_thread_loop_lock(pw_->loop);
    for (auto& binding : pw_->metadataBindings) {
        spa_hook_remove(binding.second);
        delete binding.second;
        api->pw_proxy_destroy(binding.first);
    }
    pw_->metadataBindings.clear();
    if (pw_->registry) {
        spa_hook_remove(&pw_->registryListener);
        api->pw_proxy_destroy((pw_proxy*)pw_->registry);
        pw_->registry = nullptr;
    }
    if (pw_->core) {
        spa_hook_remove(&pw_->coreListener);
        api->pw_core_disconnect(pw_->core);
        pw_->core = nullptr;
    }
    if (pw_->context) {
        api->pw_context_destroy(pw_->context);
        pw_->context = nullptr;
    }
    api->pw_thread_loop_unlock(pw_->loop);
    api->pw_thread_loop_stop(pw_->loop);
    api->pw_thread_loop_destroy(pw_->loop);
    pw_->loop = nullptr;
    pw_->nodes.clear();
    pw_->ports.clear();
}

bool RtApiPipeWire::syncRoundtrip()
{
    pw_->syncDone = false;
    pw_->syncSeq = pw_core_sync(pw_->core, PW_ID_CORE, 0);
    while (true) {
        if (pw_->syncDone)
            return !pw_->connectionFailed;
        if (pw_->connectionFailed)
            return false;
        if (pw_->api->pw_thread_loop_timed_wait(pw_->loop, 5) == -ETIMEDOUT) {
            pw_->connectionFailed = true;
            return false;
        }
    }
}

// ---- Probe -----------------------------------------------------------------------------------

void RtApiPipeWire::probeDevices()
{
    // A failed connection is replaced once no stream uses it: the daemon may well be back.
    if (pw_->connectionFailed && pw_->core && stream_.state == STREAM_CLOSED) {
        disconnectGraph();
        pw_->connectionFailed = false;
    }
    if (!connectGraph()) {
        deviceList_.clear();
        pw_->deviceRecords.clear();
        error(RTAUDIO_WARNING);
        return;
    }
    Rt::PipeWireLoader::Api* api = pw_->api;
    api->pw_thread_loop_lock(pw_->loop);
    bool ok = syncRoundtrip();
    if (ok)
        ok = syncRoundtrip();
    const std::map<uint32_t, RtPwNode> nodes = pw_->nodes;
    const std::map<uint32_t, RtPwPort> ports = pw_->ports;
    const std::string defaultSink = pw_->defaultSinkName;
    const std::string defaultSource = pw_->defaultSourceName;
    const uint32_t graphRate = pw_->graphRate;
    api->pw_thread_loop_unlock(pw_->loop);
    if (!ok) {
        errorText_ = "RtApiPipeWire::probeDevices: the PipeWire connection failed.";
        deviceList_.clear();
        pw_->deviceRecords.clear();
        error(RTAUDIO_WARNING);
        return;
    }
    std::map<uint32_t, unsigned> counted;
    for (const auto& [id, port] : ports) {
        auto n = nodes.find(port.node);
        if (n == nodes.end())
            continue;
        if ((n->second.isSink && port.isInput) || (!n->second.isSink && !port.isInput && !port.isMonitor))
            ++counted[port.node];
    }
    const unsigned rate = graphRate ? graphRate : 48000;
    std::vector<RtAudio::DeviceInfo> devices;
    std::vector<RtPwDeviceRecord> records;
    auto nameTaken = [&devices](const std::string& name) {
        for (const auto& d : devices)
            if (d.name == name)
                return true;
        return false;
    };
    for (int pass = 0; pass < 2; ++pass) {
        const bool sinks = pass == 0;
        for (const auto& [id, node] : nodes) {
            if (node.isSink != sinks)
                continue;
            const auto c = counted.find(id);
            const unsigned channels = c == counted.end() ? 2 : c->second;
            if (!sinks) {
                bool merged = false;
                for (size_t i = 0; i < devices.size(); ++i) {
                    if (devices[i].name == node.description && !records[i].playbackNode.empty() &&
                        records[i].captureNode.empty()) {
                        records[i].captureNode = node.name;
                        devices[i].inputChannels = channels;
                        devices[i].duplexChannels = std::min(channels, devices[i].outputChannels);
                        if (node.name == defaultSource)
                            devices[i].isDefaultInput = true;
                        merged = true;
                        break;
                    }
                }
                if (merged)
                    continue;
            }
            RtAudio::DeviceInfo info;
            info.name = node.description;
            info.uid = node.name;
            if (nameTaken(info.name))
                info.name += " [" + node.name + "]";
            RtPwDeviceRecord record;
            if (sinks) {
                info.outputChannels = channels;
                info.isDefaultOutput = node.name == defaultSink;
                record.playbackNode = node.name;
            } else {
                info.inputChannels = channels;
                info.isDefaultInput = node.name == defaultSource;
                record.captureNode = node.name;
            }
            info.sampleRates.assign(SAMPLE_RATES, SAMPLE_RATES + MAX_SAMPLE_RATES);
            info.currentSampleRate = rate;
            info.preferredSampleRate = rate;
            info.nativeFormats = RTAUDIO_SINT16 | RTAUDIO_SINT24 | RTAUDIO_SINT32 | RTAUDIO_FLOAT32;
            devices.push_back(info);
            records.push_back(record);
        }
    }
    auto markDefault = [&devices](bool output) {
        for (const auto& d : devices)
            if (output ? d.isDefaultOutput : d.isDefaultInput)
                return;
        for (auto& d : devices)
            if (output ? d.outputChannels > 0 : d.inputChannels > 0) {
                (output ? d.isDefaultOutput : d.isDefaultInput) = true;
                return;
            }
    };
    markDefault(true);
    markDefault(false);
    const size_t listed = devices.size();
    for (size_t i = 0; i < listed; ++i) {
        if (records[i].playbackNode.empty() || devices[i].outputChannels == 0)
            continue;
        RtAudio::DeviceInfo info;
        info.name = "Monitor of " + records[i].playbackNode;
        info.uid = records[i].playbackNode + ".monitor";
        info.inputChannels = devices[i].outputChannels;
        info.sampleRates = devices[i].sampleRates;
        info.currentSampleRate = devices[i].currentSampleRate;
        info.preferredSampleRate = devices[i].preferredSampleRate;
        info.nativeFormats = devices[i].nativeFormats;
        if (nameTaken(info.name))
            info.name += " [" + records[i].playbackNode + "]";
        RtPwDeviceRecord record;
        record.playbackNode = records[i].playbackNode;
        record.monitor = true;
        devices.push_back(info);
        records.push_back(record);
    }
    for (auto& d : devices) {
        unsigned id = 0;
        for (const auto& old : deviceList_)
            if (old.name == d.name) {
                id = old.ID;
                break;
            }
        d.ID = id != 0 ? id : currentDeviceId_++;
    }
    deviceList_ = std::move(devices);
    pw_->deviceRecords = std::move(records);
}

// ---- Streams ---------------------------------------------------------------------------------

bool RtApiPipeWire::waitStreamReady(void* streamPointer)
{
    pw_stream* stream = (pw_stream*)streamPointer;
    while (true) {
        const char* message = nullptr;
        const pw_stream_state state = pw_->api->pw_stream_get_state(stream, &message);
        if (state == PW_STREAM_STATE_ERROR) {
            errorText_ = std::string("RtApiPipeWire: stream error: ") + (message ? message : "(unknown)");
            return false;
        }
        if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING)
            return true;
        if (pw_->connectionFailed) {
            errorText_ = "RtApiPipeWire: the PipeWire connection failed.";
            return false;
        }
        if (pw_->api->pw_thread_loop_timed_wait(pw_->loop, 5) == -ETIMEDOUT) {
            errorText_ = "RtApiPipeWire: timed out waiting for the stream to become ready.";
            return false;
        }
    }
}

bool RtApiPipeWire::probeDeviceOpen(unsigned int deviceId, StreamMode mode, unsigned int channels,
                                    unsigned int firstChannel, unsigned int sampleRate, RtAudioFormat format,
                                    unsigned int* bufferSize, RtAudio::StreamOptions* options)
{
    if (firstChannel != 0) {
        errorText_ = "RtApiPipeWire::probeDeviceOpen: channel offset mapping is not supported.";
        return false;
    }
    if (mode != OUTPUT && mode != INPUT)
        return false;
    size_t pos = deviceList_.size();
    for (size_t i = 0; i < deviceList_.size(); ++i)
        if (deviceList_[i].ID == deviceId) {
            pos = i;
            break;
        }
    if (pos >= deviceList_.size() || pos >= pw_->deviceRecords.size())
        return false;
    const RtPwDeviceRecord record = pw_->deviceRecords[pos];
    const RtAudio::DeviceInfo& device = deviceList_[pos];
    std::string target;
    const bool duplex = mode == INPUT && stream_.mode == OUTPUT;
    if (mode == OUTPUT) {
        target = record.playbackNode;
        if (target.empty()) {
            errorText_ = "RtApiPipeWire::probeDeviceOpen: the device has no endpoint in this direction.";
            return false;
        }
        if (device.outputChannels < channels || channels > SPA_AUDIO_MAX_CHANNELS) {
            errorText_ = "RtApiPipeWire::probeDeviceOpen: requested output channel count not supported.";
            return false;
        }
        if (!connectGraph())
            return false;
        if (stream_.mode == INPUT) {
            errorText_ = "RtApiPipeWire::probeDeviceOpen: a duplex stream must open its output direction first.";
            return false;
        }
    } else {
        target = record.monitor ? record.playbackNode : record.captureNode;
        if (target.empty()) {
            errorText_ = "RtApiPipeWire::probeDeviceOpen: the device has no endpoint in this direction.";
            return false;
        }
        if (device.inputChannels < channels || channels > SPA_AUDIO_MAX_CHANNELS) {
            errorText_ = "RtApiPipeWire::probeDeviceOpen: requested input channel count not supported.";
            return false;
        }
        if (!connectGraph())
            return false;
        if (duplex && pw_->graphRate != 0 && pw_->graphRate != sampleRate) {
            errorStream_ << "RtApiPipeWire::probeDeviceOpen: the requested sample rate (" << sampleRate
                         << ") is different than the PipeWire graph rate (" << pw_->graphRate
                         << "); a duplex node carries no resampler.";
            errorText_ = errorStream_.str();
            errorStream_.str("");
            return false;
        }
    }
    const int dir = mode == OUTPUT ? 0 : 1;
    // A failed first direction frees what it took (a failed second one is closed by the caller).
    struct FirstDirectionGuard {
        RtApiPipeWire* self;
        bool armed = true;
        ~FirstDirectionGuard()
        {
            if (!armed || self->stream_.state != STREAM_CLOSED)
                return;
            for (int d = 0; d < 2; ++d) {
                free(self->stream_.userBuffer[d]);
                self->stream_.userBuffer[d] = nullptr;
            }
            free(self->stream_.deviceBuffer);
            self->stream_.deviceBuffer = nullptr;
            self->pw_->playback.fifo.release();
            self->pw_->capture.fifo.release();
        }
    } guard{this};
    stream_.userFormat = format;
    stream_.deviceFormat[dir] = RTAUDIO_FLOAT32;
    stream_.userInterleaved = !(options && (options->flags & RTAUDIO_NONINTERLEAVED));
    stream_.deviceInterleaved[dir] = true;
    stream_.doByteSwap[dir] = false;
    stream_.nUserChannels[dir] = channels;
    stream_.nDeviceChannels[dir] = channels;
    stream_.channelOffset[dir] = 0;
    stream_.sampleRate = sampleRate;
    stream_.nBuffers = options ? options->numberOfBuffers : 1;
    stream_.doConvertBuffer[dir] = format != RTAUDIO_FLOAT32 || !stream_.userInterleaved;

    const size_t userBytes = (size_t)*bufferSize * channels * formatBytes(format);
    free(stream_.userBuffer[dir]);
    stream_.userBuffer[dir] = (char*)calloc(userBytes ? userBytes : 1, 1);
    if (!stream_.userBuffer[dir]) {
        errorText_ = "RtApiPipeWire::probeDeviceOpen: error allocating user buffer memory.";
        return false;
    }
    stream_.bufferSize = *bufferSize;
    if (stream_.doConvertBuffer[dir]) {
        const size_t frameBytes = (size_t)channels * 4;
        bool keep = duplex && stream_.deviceBuffer && (size_t)stream_.nDeviceChannels[0] * 4 >= frameBytes;
        if (!keep) {
            free(stream_.deviceBuffer);
            stream_.deviceBuffer = (char*)calloc(std::max<size_t>(frameBytes * *bufferSize, 1), 1);
            if (!stream_.deviceBuffer) {
                errorText_ = "RtApiPipeWire::probeDeviceOpen: error allocating device buffer memory.";
                return false;
            }
        }
        setConvertInfo(mode, 0);
    }
    stream_.deviceId[dir] = (unsigned int)pos;

    if (duplex) {
        const size_t outPos = stream_.deviceId[0];
        const std::string playbackTarget =
            outPos < pw_->deviceRecords.size() ? pw_->deviceRecords[outPos].playbackNode : std::string();
        if (!openDuplexFilter(sampleRate, *bufferSize, playbackTarget, target, stream_.nDeviceChannels[0], channels,
                              options))
            return false;
        stream_.mode = DUPLEX;
        stream_.callbackInfo.object = this;
        stream_.state = STREAM_STOPPED;
        pw_->stopRequested = false;
        guard.armed = false;
        return true;
    }

    Rt::PipeWireLoader::Api* api = pw_->api;
    RtPwStreamSide& side = mode == OUTPUT ? pw_->playback : pw_->capture;
    side.owner = this;
    side.pwState = pw_;
    side.fifo.clear();
    // Sized once here, so that process events never allocate.
    if (mode == OUTPUT)
        side.fifo.reserve(((size_t)*bufferSize + kMaxQuantum) * channels * 4);
    else
        side.fifo.reserve((size_t)8 * *bufferSize * channels * 4);
    api->pw_thread_loop_lock(pw_->loop);
    const std::string appName = options && !options->streamName.empty() ? options->streamName : "zavoaudio";
    pw_properties* props = api->pw_properties_new("media.type", "Audio", "media.category",
                                                  mode == OUTPUT ? "Playback" : "Capture", "media.role",
                                                  "Production", nullptr);
    if (props) {
        api->pw_properties_set(props, "application.name", appName.c_str());
        api->pw_properties_set(props, "target.object", target.c_str());
        if (record.monitor)
            api->pw_properties_set(props, "stream.capture.sink", "true");
        api->pw_properties_setf(props, "node.latency", "%u/%u", *bufferSize, sampleRate);
        api->pw_properties_setf(props, "node.rate", "1/%u", sampleRate);
    }
    side.stream = props ? api->pw_stream_new(pw_->core, appName.c_str(), props) : nullptr;
    if (!side.stream) {
        api->pw_thread_loop_unlock(pw_->loop);
        errorText_ = "RtApiPipeWire::probeDeviceOpen: pw_stream_new() failed.";
        return false;
    }
    spa_zero(side.listener);
    api->pw_stream_add_listener(side.stream, &side.listener, mode == OUTPUT ? &playbackEvents() : &captureEvents(),
                                &side);
    uint8_t podBuffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(podBuffer, sizeof(podBuffer));
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.rate = sampleRate;
    info.channels = channels;
    const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
    const int rc = api->pw_stream_connect(
        side.stream, mode == OUTPUT ? PW_DIRECTION_OUTPUT : PW_DIRECTION_INPUT, PW_ID_ANY,
        (pw_stream_flags)(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_INACTIVE | PW_STREAM_FLAG_MAP_BUFFERS), params,
        1);
    if (rc < 0) {
        errorText_ = "RtApiPipeWire::probeDeviceOpen: pw_stream_connect() failed.";
        spa_hook_remove(&side.listener);
        api->pw_stream_destroy(side.stream);
        side.stream = nullptr;
        api->pw_thread_loop_unlock(pw_->loop);
        return false;
    }
    if (!waitStreamReady(side.stream)) {
        spa_hook_remove(&side.listener);
        api->pw_stream_destroy(side.stream);
        side.stream = nullptr;
        side.position = nullptr;
        api->pw_thread_loop_unlock(pw_->loop);
        return false;
    }
    api->pw_thread_loop_unlock(pw_->loop);
    stream_.mode = mode;
    stream_.callbackInfo.object = this;
    stream_.state = STREAM_STOPPED;
    pw_->stopRequested = false;
    guard.armed = false;
    return true;
}

void RtApiPipeWire::runCallback()
{
    const bool input = stream_.mode == INPUT || stream_.mode == DUPLEX;
    const bool output = stream_.mode == OUTPUT || stream_.mode == DUPLEX;
    RtAudioStreamStatus status = 0;
    if (input) {
        const size_t block = (size_t)stream_.bufferSize * stream_.nDeviceChannels[1] * 4;
        char* dst = stream_.doConvertBuffer[1] ? stream_.deviceBuffer : stream_.userBuffer[1];
        const size_t got = pw_->capture.fifo.take(dst, block);
        if (got < block) {
            memset(dst + got, 0, block - got);
            if (stream_.mode == DUPLEX)
                status = RTAUDIO_INPUT_OVERFLOW;
        }
        if (stream_.doConvertBuffer[1])
            convertBuffer(stream_.userBuffer[1], stream_.deviceBuffer, stream_.convertInfo[1]);
    }
    RtAudioCallback callback = (RtAudioCallback)stream_.callbackInfo.callback;
    const int result = callback(stream_.userBuffer[0], stream_.mode == OUTPUT ? nullptr : stream_.userBuffer[1],
                                stream_.bufferSize, getStreamTime(), status, stream_.callbackInfo.userData);
    if (output) {
        const char* src = stream_.userBuffer[0];
        if (stream_.doConvertBuffer[0]) {
            convertBuffer(stream_.deviceBuffer, stream_.userBuffer[0], stream_.convertInfo[0]);
            src = stream_.deviceBuffer;
        }
        pw_->playback.fifo.append(src, (size_t)stream_.bufferSize * stream_.nDeviceChannels[0] * 4);
    }
    tickStreamTime();
    if (result != 0) {
        pw_->stopRequested = true;
        Rt::PipeWireLoader::Api* api = pw_->api;
        if (pw_->playback.stream)
            api->pw_stream_set_active(pw_->playback.stream, false);
        if (pw_->capture.stream)
            api->pw_stream_set_active(pw_->capture.stream, false);
        if (pw_->duplex.filter)
            api->pw_filter_set_active(pw_->duplex.filter, false);
    }
}

void RtApiPipeWire::playbackEvent()
{
    Rt::PipeWireLoader::Api* api = pw_->api;
    RtPwStreamSide& side = pw_->playback;
    pw_buffer* b = api->pw_stream_dequeue_buffer(side.stream);
    if (!b)
        return;
    spa_buffer* buf = b->buffer;
    if (!buf || buf->n_datas < 1 || !buf->datas[0].data || !buf->datas[0].chunk) {
        api->pw_stream_queue_buffer(side.stream, b);
        return;
    }
    spa_data& d = buf->datas[0];
    const uint32_t frameSize = stream_.nDeviceChannels[0] * 4;
    uint32_t cycle = stream_.bufferSize;
    if (side.position && side.position->clock.duration)
        cycle = (uint32_t)std::min<uint64_t>(side.position->clock.duration, kMaxQuantum);
    const uint32_t frames = std::min(d.maxsize / frameSize, std::min(cycle, kMaxQuantum));
    const size_t needed = (size_t)frames * frameSize;
    char* out = (char*)d.data;
    if (stream_.state != STREAM_RUNNING || pw_->stopRequested) {
        memset(out, 0, needed);
    } else {
        while (side.fifo.size() < needed && !pw_->stopRequested)
            runCallback();
        const size_t got = side.fifo.take(out, needed);
        memset(out + got, 0, needed - got);
        if (stream_.latency[0] == 0) {
            pw_time t{};
            if (api->pw_stream_get_time(side.stream, &t) == 0 && t.delay > 0)
                stream_.latency[0] = (unsigned long long)t.delay;
        }
    }
    d.chunk->offset = 0;
    d.chunk->stride = (int32_t)frameSize;
    d.chunk->size = (uint32_t)needed;
    api->pw_stream_queue_buffer(side.stream, b);
}

void RtApiPipeWire::captureEvent()
{
    Rt::PipeWireLoader::Api* api = pw_->api;
    RtPwStreamSide& side = pw_->capture;
    pw_buffer* b = api->pw_stream_dequeue_buffer(side.stream);
    if (!b)
        return;
    spa_buffer* buf = b->buffer;
    if (!buf || buf->n_datas < 1) {
        api->pw_stream_queue_buffer(side.stream, b);
        return;
    }
    spa_data& d = buf->datas[0];
    if (stream_.state != STREAM_RUNNING || pw_->stopRequested || !d.data || !d.chunk || d.chunk->size == 0) {
        api->pw_stream_queue_buffer(side.stream, b);
        return;
    }
    // The chunk is bounded by the plane, whatever the producer wrote into it.
    const uint32_t offset = std::min(d.chunk->offset, d.maxsize);
    const uint32_t size = std::min(d.chunk->size, d.maxsize - offset);
    const size_t block = (size_t)stream_.bufferSize * stream_.nDeviceChannels[1] * 4;
    const size_t kept = std::min<size_t>(size, 8 * block);
    char* dst = side.fifo.appendSpace(kept, 8 * block);
    memcpy(dst, (const char*)d.data + offset + (size - kept), kept);
    if (stream_.mode == INPUT)
        while (side.fifo.size() >= block && !pw_->stopRequested)
            runCallback();
    if (stream_.latency[1] == 0) {
        pw_time t{};
        if (api->pw_stream_get_time(side.stream, &t) == 0 && t.delay > 0)
            stream_.latency[1] = (unsigned long long)t.delay;
    }
    api->pw_stream_queue_buffer(side.stream, b);
}

RtAudioErrorType RtApiPipeWire::startStream()
{
    if (stream_.state == STREAM_RUNNING) {
        errorText_ = "RtApiPipeWire::startStream(): the stream is already running!";
        return error(RTAUDIO_WARNING);
    }
    if (stream_.state != STREAM_STOPPED) {
        errorText_ = "RtApiPipeWire::startStream(): the stream is stopped or closed!";
        return error(RTAUDIO_WARNING);
    }
    Rt::PipeWireLoader::Api* api = pw_->api;
    api->pw_thread_loop_lock(pw_->loop);
    pw_->stopRequested = false;
    pw_->playback.fifo.clear();
    pw_->capture.fifo.clear();
    stream_.state = STREAM_RUNNING;
    if (pw_->playback.stream)
        api->pw_stream_set_active(pw_->playback.stream, true);
    if (pw_->capture.stream)
        api->pw_stream_set_active(pw_->capture.stream, true);
    if (pw_->duplex.filter)
        api->pw_filter_set_active(pw_->duplex.filter, true);
    api->pw_thread_loop_unlock(pw_->loop);
    return RTAUDIO_NO_ERROR;
}

RtAudioErrorType RtApiPipeWire::abortStream()
{
    if (stream_.state != STREAM_RUNNING) {
        errorText_ = "RtApiPipeWire::abortStream(): the stream is not running!";
        return error(RTAUDIO_WARNING);
    }
    Rt::PipeWireLoader::Api* api = pw_->api;
    api->pw_thread_loop_lock(pw_->loop);
    if (pw_->playback.stream)
        api->pw_stream_set_active(pw_->playback.stream, false);
    if (pw_->capture.stream)
        api->pw_stream_set_active(pw_->capture.stream, false);
    if (pw_->duplex.filter)
        api->pw_filter_set_active(pw_->duplex.filter, false);
    stream_.state = STREAM_STOPPED;
    pw_->playback.fifo.clear();
    pw_->capture.fifo.clear();
    api->pw_thread_loop_unlock(pw_->loop);
    return RTAUDIO_NO_ERROR;
}

RtAudioErrorType RtApiPipeWire::stopStream()
{
    if (stream_.state != STREAM_RUNNING) {
        errorText_ = "RtApiPipeWire::stopStream(): the stream is not running!";
        return error(RTAUDIO_WARNING);
    }
    return abortStream();
}

void RtApiPipeWire::closeStream()
{
    if (pw_->loop && (pw_->playback.stream || pw_->capture.stream || pw_->duplex.filter)) {
        pw_->api->pw_thread_loop_lock(pw_->loop);
        destroyDuplexFilter();
        pwDestroyStream(pw_, pw_->playback);
        pwDestroyStream(pw_, pw_->capture);
        pw_->api->pw_thread_loop_unlock(pw_->loop);
    }
    pw_->playback.fifo.release();
    pw_->capture.fifo.release();
    pw_->stopRequested = false;
    for (int i = 0; i < 2; ++i) {
        free(stream_.userBuffer[i]);
        stream_.userBuffer[i] = nullptr;
    }
    free(stream_.deviceBuffer);
    stream_.deviceBuffer = nullptr;
    clearStreamInfo();
}

// ---- Duplex filter ---------------------------------------------------------------------------

bool RtApiPipeWire::waitFilterReady()
{
    while (true) {
        const char* message = nullptr;
        const pw_filter_state state = pw_->api->pw_filter_get_state(pw_->duplex.filter, &message);
        if (state == PW_FILTER_STATE_ERROR) {
            errorText_ = std::string("RtApiPipeWire: duplex node error: ") + (message ? message : "(unknown)");
            return false;
        }
        if (state == PW_FILTER_STATE_PAUSED || state == PW_FILTER_STATE_STREAMING)
            return true;
        if (pw_->connectionFailed) {
            errorText_ = "RtApiPipeWire: the PipeWire connection failed.";
            return false;
        }
        if (pw_->api->pw_thread_loop_timed_wait(pw_->loop, 5) == -ETIMEDOUT) {
            errorText_ = "RtApiPipeWire: timed out waiting for the duplex node to become ready.";
            return false;
        }
    }
}

bool RtApiPipeWire::openDuplexFilter(unsigned int sampleRate, unsigned int bufferSize,
                                     const std::string& playbackTarget, const std::string& captureTarget,
                                     unsigned int outputChannelCount, unsigned int inputChannelCount,
                                     RtAudio::StreamOptions* options)
{
    Rt::PipeWireLoader::Api* api = pw_->api;
    pw_->duplex.owner = this;
    pw_->duplex.pwState = pw_;
    api->pw_thread_loop_lock(pw_->loop);
    pwDestroyStream(pw_, pw_->playback);
    pw_->playback.fifo.clear();
    pw_->capture.fifo.clear();
    // Sized once here, so that process events never allocate.
    pw_->playback.fifo.reserve(((size_t)bufferSize + kMaxQuantum) * outputChannelCount * 4);
    pw_->capture.fifo.reserve((size_t)8 * bufferSize * inputChannelCount * 4);
    const std::string appName = options && !options->streamName.empty() ? options->streamName : "zavoaudio";
    pw_properties* props =
        api->pw_properties_new("media.type", "Audio", "media.category", "Filter", "media.role", "DSP", nullptr);
    if (!props) {
        api->pw_thread_loop_unlock(pw_->loop);
        errorText_ = "RtApiPipeWire::probeDeviceOpen: out of memory.";
        return false;
    }
    api->pw_properties_set(props, "application.name", appName.c_str());
    api->pw_properties_setf(props, "node.latency", "%u/%u", bufferSize, sampleRate);
    api->pw_properties_setf(props, "node.rate", "1/%u", sampleRate);
    pw_->duplex.filter = api->pw_filter_new(pw_->core, appName.c_str(), props);
    if (!pw_->duplex.filter) {
        api->pw_thread_loop_unlock(pw_->loop);
        errorText_ = "RtApiPipeWire::probeDeviceOpen: pw_filter_new() failed.";
        return false;
    }
    spa_zero(pw_->duplex.listener);
    api->pw_filter_add_listener(pw_->duplex.filter, &pw_->duplex.listener, &filterEvents(), &pw_->duplex);
    bool ok = true;
    for (unsigned i = 0; ok && i < outputChannelCount + inputChannelCount; ++i) {
        const bool out = i < outputChannelCount;
        const unsigned k = out ? i : i - outputChannelCount;
        pw_properties* portProps =
            api->pw_properties_new("format.dsp", "32 bit float mono audio", nullptr);
        void* port = nullptr;
        if (portProps) {
            api->pw_properties_setf(portProps, "port.name", "%s_%u", out ? "output" : "input", k + 1);
            port = api->pw_filter_add_port(pw_->duplex.filter, out ? PW_DIRECTION_OUTPUT : PW_DIRECTION_INPUT,
                                           PW_FILTER_PORT_FLAG_MAP_BUFFERS, sizeof(uint32_t), portProps, nullptr, 0);
        }
        if (!port) {
            errorText_ = "RtApiPipeWire::probeDeviceOpen: pw_filter_add_port() failed.";
            ok = false;
            break;
        }
        *(uint32_t*)port = k;
        (out ? pw_->filterOutputPorts : pw_->filterInputPorts).push_back(port);
    }
    if (ok && api->pw_filter_connect(pw_->duplex.filter, PW_FILTER_FLAG_INACTIVE, nullptr, 0) < 0) {
        errorText_ = "RtApiPipeWire::probeDeviceOpen: pw_filter_connect() failed.";
        ok = false;
    }
    ok = ok && waitFilterReady() && syncRoundtrip();
    ok = ok && linkDuplexFilter(playbackTarget, captureTarget, outputChannelCount, inputChannelCount);
    if (!ok)
        destroyDuplexFilter();
    api->pw_thread_loop_unlock(pw_->loop);
    return ok;
}

bool RtApiPipeWire::linkDuplexFilter(const std::string& playbackTarget, const std::string& captureTarget,
                                     unsigned int outputChannelCount, unsigned int inputChannelCount)
{
    Rt::PipeWireLoader::Api* api = pw_->api;
    const uint32_t filterNode = api->pw_filter_get_node_id(pw_->duplex.filter);
    uint32_t playbackNode = 0, captureNode = 0;
    bool havePlayback = false, haveCapture = false;
    for (const auto& [id, node] : pw_->nodes) {
        if (node.name == playbackTarget) {
            playbackNode = id;
            havePlayback = true;
        }
        if (node.name == captureTarget) {
            captureNode = id;
            haveCapture = true;
        }
    }
    if (filterNode == 0 || filterNode == SPA_ID_INVALID || !havePlayback || !haveCapture) {
        errorText_ = "RtApiPipeWire::probeDeviceOpen: a duplex endpoint left the graph while opening.";
        return false;
    }
    std::vector<Rt::PipeWireLinkPlan::Port> ports;
    for (const auto& [id, port] : pw_->ports)
        ports.push_back({id, port.node, port.portId, port.isInput, port.isMonitor});
    std::vector<Rt::PipeWireLinkPlan::Link> playbackLinks, captureLinks;
    if (!Rt::PipeWireLinkPlan::buildLinks(ports, filterNode, playbackNode, true, outputChannelCount, playbackLinks) ||
        !Rt::PipeWireLinkPlan::buildLinks(ports, filterNode, captureNode, false, inputChannelCount, captureLinks)) {
        errorText_ = "RtApiPipeWire::probeDeviceOpen: the device does not expose a port for every duplex channel.";
        return false;
    }
    playbackLinks.insert(playbackLinks.end(), captureLinks.begin(), captureLinks.end());
    for (const auto& link : playbackLinks) {
        pw_properties* props = api->pw_properties_new("object.linger", "false", nullptr);
        if (!props)
            return false;
        api->pw_properties_setf(props, "link.output.node", "%u", link.outputNode);
        api->pw_properties_setf(props, "link.output.port", "%u", link.outputPort);
        api->pw_properties_setf(props, "link.input.node", "%u", link.inputNode);
        api->pw_properties_setf(props, "link.input.port", "%u", link.inputPort);
        pw_proxy* proxy = (pw_proxy*)pw_core_create_object(pw_->core, "link-factory", PW_TYPE_INTERFACE_Link,
                                                           PW_VERSION_LINK, &props->dict, 0);
        api->pw_properties_free(props);
        if (!proxy) {
            errorText_ = "RtApiPipeWire::probeDeviceOpen: the link factory refused a duplex link.";
            return false;
        }
        pw_->links.push_back(proxy);
    }
    return syncRoundtrip();
}

void RtApiPipeWire::destroyDuplexFilter()
{
    Rt::PipeWireLoader::Api* api = pw_->api;
    for (pw_proxy* link : pw_->links)
        api->pw_proxy_destroy(link);
    pw_->links.clear();
    if (pw_->duplex.filter) {
        api->pw_filter_disconnect(pw_->duplex.filter);
        spa_hook_remove(&pw_->duplex.listener);
        api->pw_filter_destroy(pw_->duplex.filter);
        pw_->duplex.filter = nullptr;
    }
    pw_->filterOutputPorts.clear();
    pw_->filterInputPorts.clear();
}

void RtApiPipeWire::duplexEvent(spa_io_position* position)
{
    Rt::PipeWireLoader::Api* api = pw_->api;
    const unsigned outCh = stream_.nDeviceChannels[0];
    const unsigned inCh = stream_.nDeviceChannels[1];
    uint32_t n = stream_.bufferSize;
    if (position && position->clock.duration)
        n = (uint32_t)position->clock.duration;
    n = std::min(n, kMaxQuantum);
    auto silence = [&]() {
        for (void* port : pw_->filterOutputPorts)
            if (float* buf = (float*)api->pw_filter_get_dsp_buffer(port, n))
                memset(buf, 0, (size_t)n * 4);
    };
    if (stream_.state != STREAM_RUNNING || pw_->stopRequested) {
        silence();
        return;
    }
    PwFifo& capture = pw_->capture.fifo;
    PwFifo& playback = pw_->playback.fifo;
    const size_t inBlock = (size_t)stream_.bufferSize * inCh * 4;
    if (inCh > 0) {
        float* dst = (float*)capture.appendSpace((size_t)n * inCh * 4, 8 * inBlock);
        const uint32_t frames = (uint32_t)std::min<size_t>(n, 8 * (size_t)stream_.bufferSize);
        for (unsigned i = 0; i < inCh && i < pw_->filterInputPorts.size(); ++i) {
            const float* src = (const float*)api->pw_filter_get_dsp_buffer(pw_->filterInputPorts[i], n);
            for (uint32_t k = 0; k < frames; ++k)
                dst[(size_t)k * inCh + i] = src ? src[k] : 0.0f;
        }
    }
    const size_t outBytes = (size_t)n * outCh * 4;
    bool stopped = false;
    while (playback.size() < outBytes && capture.size() >= inBlock) {
        if (pw_->stopRequested) {
            stopped = true;
            break;
        }
        runCallback();
    }
    if (stopped) {
        silence();
    } else if (outCh > 0) {
        const size_t m = std::min(playback.size(), outBytes);
        const size_t frames = m / ((size_t)outCh * 4);
        const float* queue = (const float*)playback.data();
        for (unsigned i = 0; i < outCh && i < pw_->filterOutputPorts.size(); ++i) {
            float* buf = (float*)api->pw_filter_get_dsp_buffer(pw_->filterOutputPorts[i], n);
            if (!buf)
                continue;
            for (size_t j = 0; j < frames; ++j)
                buf[j] = queue[j * outCh + i];
            for (size_t j = frames; j < n; ++j)
                buf[j] = 0.0f;
        }
        playback.discard(m);
    }
    if (stream_.latency[0] == 0) {
        pw_time t{};
        if (api->pw_filter_get_time(pw_->duplex.filter, &t) == 0 && t.delay > 0)
            stream_.latency[0] = stream_.latency[1] = (unsigned long long)t.delay;
    }
}
