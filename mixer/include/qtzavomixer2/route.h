#pragma once
// Routes: matrices of gains from one side of the mixer to the other, with default matrices and a
// JSON form.

#include <QAtomicInt>
#include <QJsonObject>
#include <QString>

#include "names.h"
#include "qzm_global.h"

namespace QZavoMixer2 {

class QZAVOMIXER2_EXPORT Gains {
public:
    // Built-in data for 1..8 x 1..8; beyond, the buffer (rows x columns floats) is filled and
    // returned, or null without a buffer. Null for a count below 1.
    static const float* inputMixerGains(int rows, int columns, float* buffer);
    static const float* outputMixerGains(int rows, int columns, float* buffer);
};

class QZAVOMIXER2_EXPORT Route {
public:
    struct Data;

    Route();
    Route(const QString& deviceName, int deviceInputs, int audioChannels);
    Route(int audioChannels, const QString& deviceName, int deviceOutputs);
    explicit Route(const QJsonObject& object);
    Route(const Route& other);
    Route& operator=(const Route& other);
    virtual ~Route();

    bool isValid() const;
    bool isActive() const;
    Type type() const;
    QString routeId() const;
    int numInputs() const;
    int numOutputs() const;
    int numAudioChannels() const;
    QString createdAt() const;
    QString lastSeen() const;
    float gain(int row, int column) const;
    bool setGain(int row, int column, float value);
    operator const float*() const;
    void setCreatedAt(const QString& text);
    void setLastSeen(const QString& text);
    void reset();
    QJsonObject toJson() const;

    static QString makeRouteId(const QString& first, int channels, const QString& second);

    // Largest channel count a route holds.
    static constexpr int MaxChannels = 32;

private:
    void detach();
    Data* d;
};

} // namespace QZavoMixer2
