#pragma once
// Base of the effects that process audio blocks in real time inside the mixer's paths.

#include <QObject>
#include <QString>

#include "qzm_global.h"

namespace QZavoMixer2 {

class QZAVOMIXER2_EXPORT Effect : public QObject {
    Q_OBJECT
public:
    Effect(int sampleRate, unsigned int numChannels);
    ~Effect() override;

    virtual bool isOk() const = 0;
    // In place; 0 for a null buffer.
    virtual int process(float* buffer, int channels, int frames);
    // Frames processed, 0 when processing failed. Input and output may be the same buffer.
    virtual int process(float* input, float* output, int channels, int frames) = 0;
    virtual void reset();
    virtual int tailSize() const;
    virtual void reconfigure(const QString& configuration);
    virtual int numChannels() const;
    virtual int sampleRate() const;

private:
    qint32 m_sampleRate;
    quint32 m_numChannels;
};

} // namespace QZavoMixer2
