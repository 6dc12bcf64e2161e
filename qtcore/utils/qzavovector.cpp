#include "qtzavocore/qzavovector.h"

#include "zavosignal/audio_denoise.h"

#include <climits>
#include <cmath>
#include <stdexcept>

namespace {

unsigned long smaller(unsigned long a, unsigned long b) { return a < b ? a : b; }

// Frames usable by a channel operation: bounded by the first channel, every channel and the frames.
unsigned long channelFrames(const QZavoFloatVector *channels, const QZavoFloatVector &frames, unsigned int count) {
    unsigned long n = smaller(channels[0].size(), frames.size() / count);
    for (unsigned int c = 1; c < count; ++c) n = smaller(n, channels[c].size());
    return n;
}

}  // namespace

void de_interleave(const QZavoFloatVector &frames, QZavoFloatVector *channels, unsigned int count) {
    if (!channels || count == 0 || channels[0].size() == 0) return;
    if (count == 1) {
        const unsigned long n = smaller(frames.size(), channels[0].size());
        for (unsigned long k = 0; k < n; ++k) channels[0][int(k)] = frames[int(k)];
        return;
    }
    const unsigned long n = channelFrames(channels, frames, count);
    const float *in = frames.constData();
    for (unsigned int c = 0; c < count; ++c) {
        float *out = channels[c].data();
        for (unsigned long k = 0; k < n; ++k) out[k] = in[k * count + c];
    }
}

void interleave(const QZavoFloatVector *channels, QZavoFloatVector &frames, unsigned int count) {
    if (!channels || count == 0 || channels[0].size() == 0) return;
    if (count == 1) {
        const unsigned long n = smaller(frames.size(), channels[0].size());
        for (unsigned long k = 0; k < n; ++k) frames[int(k)] = channels[0][int(k)];
        return;
    }
    const unsigned long n = channelFrames(channels, frames, count);
    float *out = frames.data();
    for (unsigned int c = 0; c < count; ++c) {
        const float *in = channels[c].constData();
        for (unsigned long k = 0; k < n; ++k) out[k * count + c] = in[k];
    }
}

void float_to_short(const QZavoFloatVector &in, QZavoShortVector &out) {
    const unsigned long n = smaller(in.size(), out.size());
    const float *src = in.constData();
    short *dst = out.data();
    for (unsigned long k = 0; k < n; ++k) {
        const double v = std::nearbyint(double(src[k]) * 32768.0);  // default rounding: ties to even
        dst[k] = short(v >= 32767.0 ? 32767 : (v <= -32768.0 ? -32768 : (std::isnan(v) ? 0 : int(v))));
    }
}

void short_to_float(const QZavoShortVector &in, QZavoFloatVector &out) {
    const unsigned long n = smaller(in.size(), out.size());
    for (unsigned long k = 0; k < n; ++k) out.data()[k] = float(in.constData()[k]) * (1.0f / 32768.0f);
}

class QZavo::Vad::Data {
public:
    QString parameters;
    QZavoAudioFormat format;
    _AUDIOVAD *detector = nullptr;

    void start() { detector = AUDIO_VAD_Init(format.sampleRate(), parameters.toLatin1().constData()); }
    void stop() {
        if (detector) AUDIO_VAD_Destroy(&detector);
        detector = nullptr;
    }
};

namespace {

int vadState(int answer) {
    switch (answer) {
    case -1: return 0;
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    default: throw std::logic_error("Invalid Vad State");
    }
}

template <typename Sample, typename Fn>
int feed(_AUDIOVAD *detector, long long &count, const Sample *samples, float &energy, Fn fn) {
    if (!detector || !samples || count < 0) {
        if (count < 0) count = 0;
        return vadState(fn(nullptr, nullptr, nullptr, nullptr));
    }
    int offered = count > INT_MAX ? INT_MAX : int(count);
    const int answer = fn(detector, &offered, samples, &energy);
    count = offered;
    return vadState(answer);
}

}  // namespace

QZavo::Vad::Vad(const QString &parameters, const QZavoAudioFormat &format) : d(new Data) {
    d->parameters = parameters;
    d->format = format;
    d->start();
}

QZavo::Vad::~Vad() {
    d->stop();
    delete d;
}

void QZavo::Vad::reset() {
    d->stop();
    d->start();
}

double QZavo::Vad::frameDuration() const { return AUDIO_VAD_FrameDuration(); }

int QZavo::Vad::frameNumSamples() const { return d->detector ? AUDIO_VAD_FrameNumSamples(d->detector) : -1; }

int QZavo::Vad::processFloat(long long &count, const float *samples, float &energy) {
    return feed(d->detector, count, samples, energy, [](_AUDIOVAD *v, int *n, const float *s, float *e) {
        return v ? AUDIO_VAD_ProcessFloat(v, n, s, e) : -1;
    });
}

int QZavo::Vad::processIEEEFloat(long long &count, const float *samples, float &energy) {
    return feed(d->detector, count, samples, energy, [](_AUDIOVAD *v, int *n, const float *s, float *e) {
        return v ? AUDIO_VAD_ProcessIEEEFloat(v, n, s, e) : -1;
    });
}

int QZavo::Vad::process16(long long &count, const short *samples, float &energy) {
    return feed(d->detector, count, samples, energy, [](_AUDIOVAD *v, int *n, const short *s, float *e) {
        return v ? AUDIO_VAD_Process16(v, n, reinterpret_cast<const int16_t *>(s), e) : -1;
    });
}
