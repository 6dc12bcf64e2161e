#pragma once
// The real-time mixing engine: one thread reads a block from every registered source, mixes the
// routed channels into every sink block and writes a block to every sink, once per block period.
//
// The engine thread never waits for a lock another thread holds: registration, removal, route,
// master and slaving changes are built on the caller's thread and published for the next cycle.

#include <QList>
#include <QObject>

#include <utility>
#include <vector>

#include "endpoint.h"
#include "qzm_global.h"

namespace QZavoMixer2 {

struct QZAVOMIXER2_EXPORT Block {
    std::vector<float> samples;
    qint32 channels = 0;
    qint32 frames = 0;
};

struct MatrixCell {
    qint32 sourceId = 0;
    qint32 sourceChannel = 0;
    qint32 sinkId = 0;
    qint32 sinkChannel = 0;
    float gain = 0.0f;
    float targetGain = 0.0f;
    float gainStep = 0.0f;
    qint32 rampFramesLeft = 0;
};

// Not thread-safe by itself. Cells out of a block's channel range are skipped by mix.
class QZAVOMIXER2_EXPORT RoutingMatrix {
public:
    RoutingMatrix();
    ~RoutingMatrix();
    RoutingMatrix(const RoutingMatrix& other);
    RoutingMatrix& operator=(const RoutingMatrix& other);

    void setGain(int sourceId, int sourceChannel, int sinkId, int sinkChannel, float gain, int rampFrames);
    float gain(int sourceId, int sourceChannel, int sinkId, int sinkChannel) const;
    void clearEndpoint(int endpointId);
    void mix(const QList<std::pair<int, const Block*>>& sources, const QList<std::pair<int, Block*>>& sinks);

    int cellCount() const;
    const MatrixCell& cellAt(int index) const;
    MatrixCell& cellAt(int index);
    // Index of the cell with these four integers, or -1.
    int indexOf(int sourceId, int sourceChannel, int sinkId, int sinkChannel) const;
    // Appends a zero cell without searching.
    void appendCell(int sourceId, int sourceChannel, int sinkId, int sinkChannel);
    void reserve(int cells);

private:
    struct Cells;
    Cells* m_cells;
};

class QZAVOMIXER2_EXPORT Engine : public QObject {
    Q_OBJECT
public:
    explicit Engine(QObject* parent = nullptr);
    ~Engine() override;

    int sampleRate() const;
    int blockFrames() const;
    // False while running, for a rate outside 10 .. 192000 or a block size below 1.
    bool setFormat(int sampleRate, int blockFrames);

    int addSource(Source* source);
    int addSink(Sink* sink);
    std::pair<int, int> addDuplex(Source* source, Sink* sink);
    // Returns once no cycle can see the endpoint any more.
    void removeEndpoint(int id);
    bool route(int sourceId, int sourceChannel, int sinkId, int sinkChannel, float gain, int rampFrames);

    void setClockMaster(int id);
    // A clamp outside (0, 0.5] is clamped into it.
    void setClockSlaving(bool enabled, double rateClamp);
    double rateScale() const;
    bool clockMasterSaturated() const;

    bool isRunning() const;
    quint64 cycles() const;
    quint64 cycleOverruns() const;

    // One cycle on the calling thread.
    void manualTick();

    // The gain of a matrix cell as of the last completed cycle (0.0 when there is none).
    float cellGain(int sourceId, int sourceChannel, int sinkId, int sinkChannel) const;

    struct Data;

public slots:
    void start();
    void stop();

signals:
    void started();
    void stopped();

private:
    Data* d;
};

} // namespace QZavoMixer2

// Marks of the real-time sections, for checking tools that interpose them; they do nothing.
extern "C" {
QZAVOMIXER2_EXPORT void qzavomixer2_rt_enter(void);
QZAVOMIXER2_EXPORT void qzavomixer2_rt_leave(void);
}
