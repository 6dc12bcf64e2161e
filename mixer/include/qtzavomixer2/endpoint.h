#pragma once
// Endpoints of the mixer engine: sources and sinks, each with a one-writer/one-reader ring of
// interleaved float frames between the engine thread and its own side, fed or drained either by a
// pump thread (produceBlock / consumeBlock) or by a device callback (fillRing / drainRing).

#include <QObject>

#include "names.h"
#include "qzm_global.h"

namespace QZavoMixer2 {

class QZAVOMIXER2_EXPORT EndpointNotifier : public QObject {
    Q_OBJECT
public:
    explicit EndpointNotifier(QObject* parent = nullptr) : QObject(parent) {}
signals:
    void stateChanged(int state);
};

// Varispeed and speed-change processors.
class QZAVOMIXER2_EXPORT StretchProcessor {
public:
    virtual ~StretchProcessor();
    virtual void setSpeed(double speed) = 0;
    virtual void setPitch(double semitones) = 0;
    virtual double effectiveRatio() const = 0;
    virtual int latencySamples() const = 0;
    virtual void flush() = 0;
    virtual int inputFramesNeeded(int outputFrames) const = 0;
    virtual int process(const float* in, int inFrames, float* out, int outFrames, int channels) = 0;
};

class QZAVOMIXER2_EXPORT Endpoint {
public:
    Endpoint();
    virtual ~Endpoint();
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    EndpointKind kind() const;
    int channels() const;
    EndpointState state() const;
    EndpointNotifier* notifier() const;
    // Effective once; later calls are ignored.
    void configure(EndpointKind kind, int channels);
    // Emits stateChanged on the calling thread when the value changes.
    void setState(EndpointState state);
    // Positive when the side that feeds the ring must run faster.
    virtual int clockErrorFrames() const;

private:
    struct Data;
    Data* d;
};

// Derived sources whose produceBlock touches their own members call finishThread() in their own
// destructor, before those members go away.
class QZAVOMIXER2_EXPORT Source : public virtual Endpoint {
public:
    Source(int channels, int ringFrames, EndpointKind kind = EndpointKind::Source);
    ~Source() override;

    // Engine side: frames delivered (0 .. frames).
    virtual int readBlock(float* dst, int frames);
    virtual int sourceLatencySamples() const;
    int clockErrorFrames() const override;
    // Writes up to maxFrames (at most 256) frames; 0 when nothing is available now; negative ends
    // the pump.
    virtual int produceBlock(float* dst, int maxFrames) = 0;

    bool pumpOnce();
    void startThread();
    // Stops the pump; one that does not end within 2 s is abandoned (state Failed) and is waited
    // for by the destructor.
    void stopThread();
    bool threadRunning() const;

    int fillRing(const float* src, int frames);
    void noteSourceCallbackFrames(int frames);
    quint64 underruns() const;
    void incrementUnderrun();
    void flushRing();
    int ringFrames() const;

protected:
    // Stops the pump and waits, however long it takes, until it has ended.
    void finishThread();

private:
    struct Data;
    Data* d;
};

// Derived sinks whose consumeBlock touches their own members call finishThread() in their own
// destructor, before those members go away.
class QZAVOMIXER2_EXPORT Sink : public virtual Endpoint {
public:
    Sink(int channels, int ringFrames, EndpointKind kind = EndpointKind::Sink);
    ~Sink() override;

    // Engine side (or one other single writer): frames taken.
    int writeBlock(const float* src, int frames);
    virtual int sinkLatencySamples() const;
    int clockErrorFrames() const override;
    // Takes frames (at most 256) interleaved frames.
    virtual void consumeBlock(const float* src, int frames) = 0;

    bool pumpOnce();
    void startThread();
    void stopThread();
    bool threadRunning() const;

    int drainRing(float* dst, int frames);
    void honorPendingDrop();
    void dropPendingOutput();
    void flushRing();
    void noteSinkCallbackFrames(int frames);
    int notedSinkCallbackFrames() const;
    void setInputProbe(Sink* probe);
    // The sink owns the processor and deletes it when replaced or destroyed.
    void setVarispeedProcessor(StretchProcessor* processor, double rateClamp);
    void setVarispeedActive(bool active);
    bool varispeedActive() const;
    double varispeedRatio() const;
    bool varispeedSaturated() const;
    quint64 overflows() const;
    void incrementOverflow();
    int ringFrames() const;

protected:
    // Stops the pump and waits, however long it takes, until it has ended.
    void finishThread();

private:
    struct Data;
    Data* d;
};

} // namespace QZavoMixer2
