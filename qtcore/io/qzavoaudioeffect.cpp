#include "qtzavocore/qzavoaudioeffect.h"

#include "qtzavocore/qzavofile.h"

#include "zavosignal/audio_format.h"
#include "zavosignal/audio_fxpath.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

class QZavoAudioEffect::Data {
public:
    QString effect;
    _AUDIOFXPATH *path = nullptr;
};

QZavoAudioEffect::QZavoAudioEffect(const QString &effect, const QZavoAudioFormat &format) : d(new Data) {
    d->effect = effect;
    _audio_format input;
    AUDIO_FormatEx(&input, format.sampleRate(), format.numChannels(), 16);
    // The chain text is taken literally, never as a printf format.
    d->path = AUDIOFX_CreatePathEx(&input, false, "%s", effect.toLatin1().constData());
}

QZavoAudioEffect::~QZavoAudioEffect() {
    if (d->path) AUDIOFX_DestroyPath(d->path);
    delete d;
}

namespace {

QZavoAudioFormat effectFormat(const _audio_format &record) {
    return QZavoAudioFormat(record.sampleRate, record.numChannels, -1, QString(),
                            QStringLiteral("application/octed-stream"));
}

}  // namespace

QZavoAudioFormat QZavoAudioEffect::outputFormat() const {
    return isValid() ? effectFormat(AUDIOFX_GetOutputFormat(d->path)) : QZavoAudioFormat();
}

QZavoAudioFormat QZavoAudioEffect::inputFormat() const {
    return isValid() ? effectFormat(AUDIOFX_GetInputFormat(d->path)) : QZavoAudioFormat();
}

double QZavoAudioEffect::inOutRatio() const {
    if (!isValid()) return 1.0;
    const _audio_format in = AUDIOFX_GetInputFormat(d->path), out = AUDIOFX_GetOutputFormat(d->path);
    if (in.sampleRate <= 0) return 1.0;
    return double(out.sampleRate) / double(in.sampleRate) * AUDIOFX_GetScaleFactor(d->path);
}

bool QZavoAudioEffect::isValid() const { return d->path != nullptr; }

bool QZavoAudioEffect::process(const float *input, long long &inputFrames, float *output, long long &outputFrames,
                               bool flush) {
    if (!isValid()) return false;
    int64_t in = inputFrames, out = outputFrames;
    const int ok = AUDIOFX_ProcessSamples(d->path, input, &in, output, &out, flush);
    inputFrames = in;
    outputFrames = out;
    return ok != 0;
}

namespace {

constexpr int kMuxFrames = 8192;
constexpr int kMaxMuxChannels = 32;

// Closes the outputs and removes them all when the run failed.
bool finishOutputs(std::vector<std::unique_ptr<QZavoAudioFile>> &outputs, const QList<QString> &names, bool ok) {
    for (auto &o : outputs)
        if (o) o->close();
    outputs.clear();
    if (!ok)
        for (const QString &n : names) QFile::remove(n);
    return ok;
}

}  // namespace

bool QZavo::ChannelMultiplexer(const QList<QString> &inputs, const QString &output, const QString &inputFormat,
                               const QString &outputFormat) {
    const int count = int(inputs.size());
    if (count > kMaxMuxChannels || count == 0) return false;
    std::vector<std::unique_ptr<QZavoAudioFile>> files(static_cast<size_t>(count));
    int rate = 0;
    bool anyOpen = false;
    for (int n = 0; n < count; ++n) {
        auto file = std::make_unique<QZavoAudioFile>(inputs[n], inputFormat, QZavoAudioFile::Float);
        if (!file->open(QIODevice::ReadOnly)) {
            qDebug() << "QZavo::AudioFileMultiplexer: Error opening file '" << inputs[n] << "'!";
            continue;
        }
        if (rate == 0) rate = file->sampleRate();
        if (file->sampleRate() != rate || file->numChannels() != 1) {
            file->close();
            file = std::make_unique<QZavoAudioFile>(
                inputs[n], QStringLiteral("%1:FMTCONV[sr=%2,nch=1]").arg(inputFormat).arg(rate), QZavoAudioFile::Float);
            if (!file->open(QIODevice::ReadOnly) || file->numChannels() != 1) {
                qDebug() << "QZavo::AudioFileMultiplexer: Error opening file" << inputs[n] << "!";
                continue;
            }
        }
        files[size_t(n)] = std::move(file);
        anyOpen = true;
    }
    if (!anyOpen) return false;
    std::vector<std::unique_ptr<QZavoAudioFile>> out;
    out.push_back(std::make_unique<QZavoAudioFile>(
        output, QStringLiteral("%1[sr=%2,nch=%3]").arg(outputFormat).arg(rate).arg(count), QZavoAudioFile::Float));
    if (!out[0]->open(QIODevice::WriteOnly) || out[0]->numChannels() != count) {
        qDebug() << "QZavo::AudioFileMultiplexer: Error creating file" << output << "!";
        return finishOutputs(out, {output}, false);
    }
    std::vector<float> block(kMuxFrames), frames(size_t(count) * kMuxFrames);
    bool ok = true;
    for (;;) {
        qint64 longest = 0;
        std::fill(frames.begin(), frames.end(), 0.0f);
        for (int n = 0; n < count; ++n) {
            if (!files[size_t(n)]) continue;
            const qint64 bytes =
                files[size_t(n)]->read(reinterpret_cast<char *>(block.data()), qint64(kMuxFrames) * 4);
            const qint64 got = bytes > 0 ? bytes / 4 : 0;
            for (qint64 k = 0; k < got; ++k) frames[size_t(k) * size_t(count) + size_t(n)] = block[size_t(k)];
            if (got < kMuxFrames) files[size_t(n)].reset();
            longest = std::max(longest, got);
        }
        if (longest == 0) break;
        const qint64 want = longest * count * 4;
        if (out[0]->write(reinterpret_cast<const char *>(frames.data()), want) != want) {
            qDebug() << "QZavo::AudioFileMultiplexer: Error writing file" << output << "!";
            ok = false;
            break;
        }
    }
    return finishOutputs(out, {output}, ok);
}

bool QZavo::ChannelDemultiplexer(const QString &input, const QList<QString> &outputs, const QString &inputFormat,
                                 const QString &outputFormat) {
    if (outputs.size() > kMaxMuxChannels) return false;
    QZavoAudioFile in(input, inputFormat, QZavoAudioFile::Float);
    if (!in.open(QIODevice::ReadOnly)) {
        qDebug() << "QZavo::AudioFileDemultiplexer: Error opening file '" << input << "'!";
        return false;
    }
    const int channels = in.numChannels();
    const int used = std::min(int(outputs.size()), channels);
    std::vector<std::unique_ptr<QZavoAudioFile>> files(static_cast<size_t>(used));
    const QList<QString> names = outputs.mid(0, used);
    for (int n = 0; n < used; ++n) {
        auto file = std::make_unique<QZavoAudioFile>(
            outputs[n], QStringLiteral("%1[sr=%2,nch=1]").arg(outputFormat).arg(in.sampleRate()), QZavoAudioFile::Float);
        if (!file->open(QIODevice::WriteOnly) || file->numChannels() != 1) {
            qDebug() << "QZavo::AudioFileMultiplexer: Error creating file '" << outputs[n] << "'!";
            continue;
        }
        files[size_t(n)] = std::move(file);
    }
    std::vector<float> frames(size_t(channels) * kMuxFrames), channel(kMuxFrames);
    bool ok = true;
    while (ok) {
        const qint64 bytes = in.read(reinterpret_cast<char *>(frames.data()), qint64(channels) * kMuxFrames * 4);
        const qint64 got = bytes > 0 ? bytes / (qint64(channels) * 4) : 0;
        if (got < 1) break;
        for (int n = 0; n < used && ok; ++n) {
            if (!files[size_t(n)]) continue;
            for (qint64 k = 0; k < got; ++k) channel[size_t(k)] = frames[size_t(k) * size_t(channels) + size_t(n)];
            if (files[size_t(n)]->write(reinterpret_cast<const char *>(channel.data()), got * 4) != got * 4) {
                qDebug() << "QZavo::AudioFileDemultiplexer: Error writing file" << outputs[n] << "!";
                ok = false;
            }
        }
    }
    in.close();
    return finishOutputs(files, names, ok);
}
