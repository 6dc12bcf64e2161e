// One effect chain of the signal library run over plain sample buffers, and joining mono files
// into one multichannel file and back.
#pragma once

#include "qtzavocore/qzavoaudioformat.h"
#include "qtzavocore/qzavocore_global.h"

#include <QList>
#include <QString>

class QZAVOCORE_EXPORT QZavoAudioEffect {
public:
    QZavoAudioEffect(const QString &effect, const QZavoAudioFormat &format);
    virtual ~QZavoAudioEffect();
    QZavoAudioEffect(const QZavoAudioEffect &) = delete;
    QZavoAudioEffect &operator=(const QZavoAudioEffect &) = delete;

    virtual QZavoAudioFormat outputFormat() const;
    virtual QZavoAudioFormat inputFormat() const;
    // Output frames per input frame; 1.0 for an effect that could not be built.
    virtual double inOutRatio() const;
    virtual bool isValid() const;
    // Interleaved frames; inputFrames becomes the frames taken, outputFrames (the room) the frames made.
    virtual bool process(const float *input, long long &inputFrames, float *output, long long &outputFrames,
                         bool flush);

    class Data;

private:
    Data *d;
};

namespace QZavo {

// One channel per input (at most 32), in list order; inputs that fail to open stay silent.
// False, with incomplete output removed, when nothing can be read or the output cannot be written.
QZAVOCORE_EXPORT bool ChannelMultiplexer(const QList<QString> &inputs, const QString &output,
                                         const QString &inputFormat, const QString &outputFormat);
// Channel n of the input to the n-th output name (at most 32 names).
QZAVOCORE_EXPORT bool ChannelDemultiplexer(const QString &input, const QList<QString> &outputs,
                                           const QString &inputFormat, const QString &outputFormat);

}  // namespace QZavo
