#include "qtzavomixer2/engine.h"
#include "qtzavomixer2/tickclock.h"

#include "matrix_detail.h"

#include <QDebug>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

extern "C" {
// Kept out of line and visible so that a preloaded checker can interpose them.
__attribute__((noinline)) void qzavomixer2_rt_enter(void) { asm volatile(""); }
__attribute__((noinline)) void qzavomixer2_rt_leave(void) { asm volatile(""); }
}

namespace QZavoMixer2 {

namespace {

// What one cycle sees. Built on a control thread, published at the end of a chain and never
// changed afterwards, except the matrix cells' ramp state, which belongs to the cycle.
struct Config {
    quint64 seq = 0;
    std::atomic<Config*> next{nullptr};
    struct SourceEntry {
        int id;
        Source* source;
        Block* block;
    };
    struct SinkEntry {
        int id;
        Sink* sink;
        Block* block;
    };
    std::vector<SourceEntry> sources;
    std::vector<SinkEntry> sinks;
    QList<std::pair<int, const Block*>> sourceList;
    QList<std::pair<int, Block*>> sinkList;
    RoutingMatrix matrix;
    // Per cell, its index in the previous configuration of the chain, or -1 for a new cell.
    std::vector<int> previousIndex;
    struct GainOp {
        int cell;
        float gain;
        int rampFrames;
    };
    std::vector<GainOp> ops;
    int masterId = -1;
    Endpoint* master = nullptr;
    bool slaving = false;
    double rateClamp = 0.06;
    quint64 masterGeneration = 0;  // a change resets the whole controller
    quint64 slavingGeneration = 0; // a change resets ratio, integral and saturation
};

using CellKey = std::array<int, 4>;

// A gain change of a cell that already exists, queued from the control side to the cycle.
struct GainChange {
    quint64 seq;  // the configuration the hint refers to
    int hint;     // the cell's index in that configuration
    CellKey key;
    float gain;
    int rampFrames;
};

constexpr quint64 kQueueSize = 4096;

} // namespace

struct Engine::Data {
    Engine* q = nullptr;
    std::atomic<int> sampleRate{48000};
    std::atomic<int> blockFrames{512};
    std::atomic<bool> running{false};
    std::atomic<quint64> cycles{0};
    std::atomic<quint64> cycleOverruns{0};
    std::thread thread;
    std::atomic<bool> stopRequest{false};

    // Control side, under controlMutex.
    std::mutex controlMutex;
    int nextEndpointId = 1;
    std::map<int, Source*> sources;
    std::map<int, Sink*> sinks;
    std::map<int, EndpointKind> kinds;
    std::map<int, Block*> sourceBlocks;
    std::map<int, Block*> sinkBlocks;
    QList<std::pair<int, int>> duplexPairs;
    std::vector<CellKey> cellKeys;
    std::map<CellKey, int> cellIndex; // key -> position in cellKeys
    Config* head = nullptr; // oldest configuration not yet freed
    Config* tail = nullptr; // latest published

    // Cycle side, under tickLock (the engine thread only ever try-locks it).
    std::mutex tickLock;
    Config* current = nullptr;
    double slaveRatio = 1.0;
    double slaveIntegral = 0.0;
    int saturatedCycles = 0;
    bool masterActive = false;
    quint64 masterGeneration = 0;
    quint64 slavingGeneration = 0;

    // One writer (the control side, under controlMutex), one reader (the cycle side).
    std::unique_ptr<GainChange[]> queue{new GainChange[kQueueSize]};
    std::atomic<quint64> queueHead{0};
    std::atomic<quint64> queueTail{0};

    std::atomic<Config*> adopted{nullptr};
    std::atomic<quint64> doneSeq{0};
    std::atomic<double> rateScale{1.0};
    std::atomic<bool> clockMasterSaturated{false};

    Data()
    {
        head = tail = current = new Config;
        adopted.store(current);
    }

    ~Data()
    {
        for (Config* c = head; c;) {
            Config* n = c->next.load();
            delete c;
            c = n;
        }
        for (auto& [id, b] : sourceBlocks)
            delete b;
        for (auto& [id, b] : sinkBlocks)
            delete b;
    }

    void tick();
    void reshapeBlocks();
    void adopt();
    void drainChanges();

    // Control side. A full queue (the cycle drains it whole) waits for the next cycle, so that
    // changes of one cell stay in order.
    void queueChange(const GainChange& change)
    {
        const quint64 t = queueTail.load(std::memory_order_relaxed);
        while (t - queueHead.load(std::memory_order_acquire) >= kQueueSize) {
            if (!running.load()) {
                std::lock_guard<std::mutex> lock(tickLock);
                adopt();
                drainChanges();
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        queue[t % kQueueSize] = change;
        queueTail.store(t + 1, std::memory_order_release);
    }
    void resetSlaving(bool withMaster);

    Config* derive() const
    {
        Config* c = new Config;
        c->seq = tail->seq + 1;
        c->sources = tail->sources;
        c->sinks = tail->sinks;
        c->sourceList = tail->sourceList;
        c->sinkList = tail->sinkList;
        // Only the cells' identities are copied: their ramp state belongs to the cycle, which
        // carries it over when it takes the new configuration up.
        c->matrix.reserve(static_cast<int>(cellKeys.size()) + 1);
        c->previousIndex.resize(cellKeys.size());
        for (size_t i = 0; i < cellKeys.size(); ++i) {
            c->matrix.appendCell(cellKeys[i][0], cellKeys[i][1], cellKeys[i][2], cellKeys[i][3]);
            c->previousIndex[i] = static_cast<int>(i);
        }
        c->masterId = tail->masterId;
        c->master = tail->master;
        c->slaving = tail->slaving;
        c->rateClamp = tail->rateClamp;
        c->masterGeneration = tail->masterGeneration;
        c->slavingGeneration = tail->slavingGeneration;
        return c;
    }

    // Control side: appends c to the chain; when no engine thread runs, adopts it at once.
    void publish(Config* c)
    {
        tail->next.store(c, std::memory_order_release);
        tail = c;
        if (!running.load()) {
            std::lock_guard<std::mutex> lock(tickLock);
            adopt();
            drainChanges();
        }
        reclaim();
    }

    void reclaim()
    {
        Config* a = adopted.load(std::memory_order_acquire);
        while (head != a) {
            Config* n = head->next.load(std::memory_order_acquire);
            delete head;
            head = n;
        }
    }

    // Control side: returns once no cycle works with a configuration older than c.
    void waitUntilSeen(const Config* c)
    {
        for (;;) {
            if (!running.load()) {
                std::lock_guard<std::mutex> lock(tickLock);
                adopt();
                drainChanges();
                break;
            }
            if (doneSeq.load(std::memory_order_acquire) >= c->seq)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        reclaim();
    }

    Block* makeBlock(int channels) const
    {
        Block* b = new Block;
        b->channels = channels;
        b->frames = blockFrames.load();
        b->samples.assign(static_cast<size_t>(b->frames) * static_cast<size_t>(std::max(0, channels)), 0.0f);
        return b;
    }

    void rebuildLists(Config* c) const
    {
        c->sourceList.clear();
        c->sinkList.clear();
        for (const auto& e : c->sources)
            c->sourceList.append({e.id, e.block});
        for (const auto& e : c->sinks)
            c->sinkList.append({e.id, e.block});
    }
};

void Engine::Data::resetSlaving(bool withMaster)
{
    if (withMaster)
        masterActive = false;
    slaveRatio = 1.0;
    slaveIntegral = 0.0;
    saturatedCycles = 0;
    rateScale.store(1.0, std::memory_order_relaxed);
    clockMasterSaturated.store(false, std::memory_order_relaxed);
}

// Cycle side: walks the chain to its end, carrying each cell's ramp state over.
void Engine::Data::adopt()
{
    Config* cur = current;
    while (Config* n = cur->next.load(std::memory_order_acquire)) {
        for (int i = 0; i < n->matrix.cellCount(); ++i) {
            const int p = n->previousIndex[static_cast<size_t>(i)];
            MatrixCell& to = n->matrix.cellAt(i);
            if (p >= 0 && p < cur->matrix.cellCount()) {
                const MatrixCell& from = cur->matrix.cellAt(p);
                to.gain = from.gain;
                to.targetGain = from.targetGain;
                to.gainStep = from.gainStep;
                to.rampFramesLeft = from.rampFramesLeft;
            } else {
                to.gain = to.targetGain = to.gainStep = 0.0f;
                to.rampFramesLeft = 0;
            }
        }
        for (const auto& op : n->ops)
            detail::startRamp(n->matrix.cellAt(op.cell), op.gain, op.rampFrames);
        if (n->masterGeneration != masterGeneration) {
            masterGeneration = n->masterGeneration;
            resetSlaving(true);
        }
        if (n->slavingGeneration != slavingGeneration) {
            slavingGeneration = n->slavingGeneration;
            resetSlaving(false);
        }
        cur = n;
    }
    current = cur;
    adopted.store(cur, std::memory_order_release);
}

// Cycle side: applies the queued changes whose configuration has been taken up.
void Engine::Data::drainChanges()
{
    quint64 h = queueHead.load(std::memory_order_relaxed);
    const quint64 t = queueTail.load(std::memory_order_acquire);
    RoutingMatrix& m = current->matrix;
    for (; h < t; ++h) {
        const GainChange& ch = queue[h % kQueueSize];
        if (ch.seq > current->seq)
            break;
        int i = ch.hint;
        auto matches = [&](int k) {
            const MatrixCell& c = m.cellAt(k);
            return c.sourceId == ch.key[0] && c.sourceChannel == ch.key[1] && c.sinkId == ch.key[2] &&
                   c.sinkChannel == ch.key[3];
        };
        if (i < 0 || i >= m.cellCount() || !matches(i))
            i = m.indexOf(ch.key[0], ch.key[1], ch.key[2], ch.key[3]);
        if (i >= 0) // a cell removed meanwhile drops its change
            detail::startRamp(m.cellAt(i), ch.gain, ch.rampFrames);
    }
    queueHead.store(h, std::memory_order_release);
}

void Engine::Data::reshapeBlocks()
{
    // Blocks are shaped when they are made and by setFormat; a cycle never allocates.
}

void Engine::Data::tick()
{
    qzavomixer2_rt_enter();
    adopt();
    drainChanges();
    reshapeBlocks();
    Config* c = current;
    const int frames = blockFrames.load(std::memory_order_relaxed);
    for (const auto& e : c->sources) {
        Block* b = e.block;
        if (b->frames != frames)
            continue;
        const int n = std::clamp(e.source->readBlock(b->samples.data(), frames), 0, frames);
        if (n < frames) {
            std::fill(b->samples.begin() + static_cast<std::ptrdiff_t>(n) * b->channels, b->samples.end(), 0.0f);
            e.source->incrementUnderrun();
        }
        if (n >= 1 && e.id == c->masterId)
            masterActive = true;
    }
    c->matrix.mix(c->sourceList, c->sinkList);
    for (const auto& e : c->sinks) {
        Block* b = e.block;
        if (b->frames != frames)
            continue;
        const int n = e.sink->writeBlock(b->samples.data(), frames);
        if (n < frames)
            e.sink->incrementOverflow();
        if (n >= 1 && e.id == c->masterId)
            masterActive = true;
    }
    // Clock slaving: a proportional-integral controller on the master's clock error.
    if (c->slaving && c->master && masterActive) {
        const int e = c->master->clockErrorFrames();
        double used = 0.0, prop = 1.0;
        if (e < -4 || e > 4) {
            used = e;
            prop = 1.0 + 4e-5 * e;
        }
        slaveIntegral += used;
        double ratio = prop + 4e-7 * slaveIntegral;
        if (ratio > 1.0 + c->rateClamp || ratio < 1.0 - c->rateClamp) {
            ratio = ratio > 1.0 + c->rateClamp ? 1.0 + c->rateClamp : 1.0 - c->rateClamp;
            slaveIntegral -= used;
            ++saturatedCycles;
        } else {
            saturatedCycles = 0;
        }
        slaveRatio = ratio;
        rateScale.store(ratio, std::memory_order_relaxed);
        clockMasterSaturated.store(saturatedCycles > 200, std::memory_order_relaxed);
    } else {
        if (slaveRatio != 1.0) {
            slaveIntegral = 0.0;
            saturatedCycles = 0;
            slaveRatio = 1.0;
        }
        rateScale.store(1.0, std::memory_order_relaxed);
        clockMasterSaturated.store(false, std::memory_order_relaxed);
    }
    cycles.fetch_add(1, std::memory_order_relaxed);
    doneSeq.store(c->seq, std::memory_order_release);
    qzavomixer2_rt_leave();
}

Engine::Engine(QObject* parent) : QObject(parent), d(new Data)
{
    d->q = this;
}

Engine::~Engine()
{
    stop();
    delete d;
}

int Engine::sampleRate() const { return d->sampleRate.load(); }
int Engine::blockFrames() const { return d->blockFrames.load(); }

bool Engine::setFormat(int sampleRate, int blockFrames)
{
    if (d->running.load() || sampleRate < 10 || sampleRate > 192000 || blockFrames <= 0)
        return false;
    std::lock_guard<std::mutex> control(d->controlMutex);
    std::lock_guard<std::mutex> lock(d->tickLock);
    d->sampleRate.store(sampleRate);
    d->blockFrames.store(blockFrames);
    for (auto* table : {&d->sourceBlocks, &d->sinkBlocks}) {
        for (auto& [id, b] : *table) {
            b->frames = blockFrames;
            b->samples.assign(static_cast<size_t>(blockFrames) * static_cast<size_t>(std::max(0, b->channels)), 0.0f);
        }
    }
    return true;
}

int Engine::addSource(Source* source)
{
    if (!source)
        return -1;
    std::lock_guard<std::mutex> control(d->controlMutex);
    for (const auto& [id, s] : d->sources) {
        if (s == source) {
            qWarning() << "Engine::addSource: object already registered as" << id << "-- refusing the duplicate";
            return -1;
        }
    }
    const int id = d->nextEndpointId++;
    d->sources[id] = source;
    d->kinds[id] = source->kind();
    Block* b = d->makeBlock(source->channels());
    d->sourceBlocks[id] = b;
    Config* c = d->derive();
    c->sources.push_back({id, source, b});
    d->rebuildLists(c);
    d->publish(c);
    return id;
}

int Engine::addSink(Sink* sink)
{
    if (!sink)
        return -1;
    std::lock_guard<std::mutex> control(d->controlMutex);
    for (const auto& [id, s] : d->sinks) {
        if (s == sink) {
            qWarning() << "Engine::addSink: object already registered as" << id << "-- refusing the duplicate";
            return -1;
        }
    }
    const int id = d->nextEndpointId++;
    d->sinks[id] = sink;
    d->kinds[id] = sink->kind();
    Block* b = d->makeBlock(sink->channels());
    d->sinkBlocks[id] = b;
    Config* c = d->derive();
    c->sinks.push_back({id, sink, b});
    d->rebuildLists(c);
    d->publish(c);
    return id;
}

std::pair<int, int> Engine::addDuplex(Source* source, Sink* sink)
{
    const int a = addSource(source);
    const int b = addSink(sink);
    std::lock_guard<std::mutex> control(d->controlMutex);
    d->duplexPairs.append({a, b});
    return {a, b};
}

void Engine::removeEndpoint(int id)
{
    std::lock_guard<std::mutex> control(d->controlMutex);
    if (!d->kinds.count(id) && !d->sources.count(id) && !d->sinks.count(id))
        return;
    d->sources.erase(id);
    d->sinks.erase(id);
    d->kinds.erase(id);
    Config* c = d->derive();
    std::erase_if(c->sources, [id](const Config::SourceEntry& e) { return e.id == id; });
    std::erase_if(c->sinks, [id](const Config::SinkEntry& e) { return e.id == id; });
    d->rebuildLists(c);
    // Cells naming the endpoint go; the others keep their order and their ramp state.
    RoutingMatrix kept;
    std::vector<int> previous;
    std::vector<CellKey> keys;
    for (int i = 0; i < c->matrix.cellCount(); ++i) {
        const MatrixCell& cell = c->matrix.cellAt(i);
        if (cell.sourceId == id || cell.sinkId == id)
            continue;
        kept.appendCell(cell.sourceId, cell.sourceChannel, cell.sinkId, cell.sinkChannel);
        previous.push_back(i);
        keys.push_back(d->cellKeys[static_cast<size_t>(i)]);
    }
    c->matrix = kept;
    c->previousIndex = std::move(previous);
    d->cellKeys = std::move(keys);
    d->cellIndex.clear();
    for (size_t i = 0; i < d->cellKeys.size(); ++i)
        d->cellIndex[d->cellKeys[i]] = static_cast<int>(i);
    for (auto it = d->duplexPairs.begin(); it != d->duplexPairs.end();) {
        if (it->first == id || it->second == id)
            it = d->duplexPairs.erase(it);
        else
            ++it;
    }
    const bool wasMaster = c->masterId == id;
    if (wasMaster) {
        c->masterId = -1;
        c->master = nullptr;
        ++c->masterGeneration;
    }
    d->publish(c);
    d->waitUntilSeen(c);
    if (wasMaster) {
        d->rateScale.store(1.0);
        d->clockMasterSaturated.store(false);
    }
    for (auto* table : {&d->sourceBlocks, &d->sinkBlocks}) {
        auto it = table->find(id);
        if (it != table->end()) {
            delete it->second;
            table->erase(it);
        }
    }
}

bool Engine::route(int sourceId, int sourceChannel, int sinkId, int sinkChannel, float gain, int rampFrames)
{
    std::lock_guard<std::mutex> control(d->controlMutex);
    if (!d->kinds.count(sourceId) || !d->kinds.count(sinkId) || !d->sources.count(sourceId) ||
        !d->sinks.count(sinkId))
        return false;
    const EndpointKind sk = d->kinds[sourceId];
    const EndpointKind dk = d->kinds[sinkId];
    if (sk == EndpointKind::Sink || sk == EndpointKind::Meter || dk == EndpointKind::Source)
        return false;
    if (sk == EndpointKind::Duplex && dk == EndpointKind::Duplex && d->duplexPairs.contains({sourceId, sinkId}))
        return false;
    // A channel outside either endpoint would index outside its block.
    if (sourceChannel < 0 || sourceChannel >= d->sources[sourceId]->channels() || sinkChannel < 0 ||
        sinkChannel >= d->sinks[sinkId]->channels())
        return false;
    const CellKey key{sourceId, sourceChannel, sinkId, sinkChannel};
    auto it = d->cellIndex.find(key);
    // A cell that exists changes through the queue, without a new configuration.
    if (it != d->cellIndex.end()) {
        d->queueChange({d->tail->seq, it->second, key, gain, rampFrames});
        return true;
    }
    Config* c = d->derive();
    c->matrix.appendCell(sourceId, sourceChannel, sinkId, sinkChannel);
    c->previousIndex.push_back(-1);
    d->cellIndex[key] = static_cast<int>(d->cellKeys.size());
    d->cellKeys.push_back(key);
    c->ops.push_back({c->matrix.cellCount() - 1, gain, rampFrames});
    d->publish(c);
    return true;
}

void Engine::setClockMaster(int id)
{
    std::lock_guard<std::mutex> control(d->controlMutex);
    Config* c = d->derive();
    c->masterId = id;
    Endpoint* master = nullptr;
    if (auto it = d->sources.find(id); it != d->sources.end())
        master = it->second;
    else if (auto jt = d->sinks.find(id); jt != d->sinks.end())
        master = jt->second;
    c->master = master;
    ++c->masterGeneration;
    d->publish(c);
    d->rateScale.store(1.0);
    d->clockMasterSaturated.store(false);
}

void Engine::setClockSlaving(bool enabled, double rateClamp)
{
    // The output room of varispeed and the controller's limits need a small positive clamp.
    if (!(rateClamp > 0.0))
        rateClamp = 1e-6;
    rateClamp = std::min(rateClamp, 0.5);
    std::lock_guard<std::mutex> control(d->controlMutex);
    Config* c = d->derive();
    c->slaving = enabled;
    c->rateClamp = rateClamp;
    if (!enabled)
        ++c->slavingGeneration;
    d->publish(c);
    if (!enabled) {
        d->rateScale.store(1.0);
        d->clockMasterSaturated.store(false);
    }
}

double Engine::rateScale() const { return d->rateScale.load(std::memory_order_relaxed); }
bool Engine::clockMasterSaturated() const { return d->clockMasterSaturated.load(std::memory_order_relaxed); }
bool Engine::isRunning() const { return d->running.load(); }
quint64 Engine::cycles() const { return d->cycles.load(); }
quint64 Engine::cycleOverruns() const { return d->cycleOverruns.load(); }

void Engine::manualTick()
{
    std::lock_guard<std::mutex> lock(d->tickLock);
    d->tick();
}

float Engine::cellGain(int sourceId, int sourceChannel, int sinkId, int sinkChannel) const
{
    std::lock_guard<std::mutex> lock(d->tickLock);
    if (!d->running.load()) {
        d->adopt();
        d->drainChanges();
    }
    return d->current->matrix.gain(sourceId, sourceChannel, sinkId, sinkChannel);
}

void Engine::start()
{
    if (d->running.exchange(true))
        return;
    d->stopRequest.store(false);
    d->thread = std::thread([this] {
        promoteCurrentThreadToRealtime(d->sampleRate.load(), d->blockFrames.load());
        TickClock clock(d->sampleRate.load(), d->blockFrames.load());
        clock.beginTimer();
        while (!d->stopRequest.load(std::memory_order_relaxed)) {
            // A manual tick in progress takes this cycle's place; the thread never waits for it.
            if (d->tickLock.try_lock()) {
                d->tick();
                d->tickLock.unlock();
            }
            if (clock.nextDeadline(d->rateScale.load(std::memory_order_relaxed)))
                d->cycleOverruns.fetch_add(1, std::memory_order_relaxed);
            clock.waitUntil();
        }
        clock.endTimer();
    });
    emit started();
}

void Engine::stop()
{
    if (!d->running.exchange(false))
        return;
    d->stopRequest.store(true);
    if (d->thread.joinable())
        d->thread.join();
    // Whatever was published while the thread wound down is taken up now.
    {
        std::lock_guard<std::mutex> control(d->controlMutex);
        {
            std::lock_guard<std::mutex> lock(d->tickLock);
            d->adopt();
            d->drainChanges();
        }
        d->reclaim();
    }
    emit stopped();
}

} // namespace QZavoMixer2
