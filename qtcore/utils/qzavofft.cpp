#include "qtzavocore/qzavofft.h"

#include "qtzavocore/qzavo.h"
#include "qtzavocore/qzavovector.h"

#include "vexo/vexo_fft.h"
#include "vexo/vexo_window.h"

#include <QSharedData>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

// Library window numbers of the values 0 to 10.
constexpr int kVexoWindow[11] = {0, 1, 2, 3, 4, 5, 6, 9, 7, 8, 10};

bool lengthUsable(int length) { return length >= 1 && length <= QZavoFft::kMaxLength; }

}  // namespace

class QZavoFft::Data : public QSharedData {
public:
    ~Data() {
        window.reset();
        if (proc) VEXO_FFTProcDestroy(proc);
    }
    Config config;
    bool toDb = false;
    _VEXO_FFTPROC *proc = nullptr;
    std::unique_ptr<QZavoFloatVector> window;
    double windowFactor = 1.0;
};

QZavoFft::Config::Config(const QString &text) {
    fftLength = QZavo::getIntegerValueFromString(text, QStringLiteral("fftlen"), 256);
    // A bin count whose double does not fit gives a length no analyser takes.
    const long long twice = 2LL * QZavo::getIntegerValueFromString(text, QStringLiteral("numbins"), fftLength / 2);
    fftLength = twice > kMaxLength || twice < 0 ? -1 : int(twice);
    winLength = QZavo::getIntegerValueFromString(text, QStringLiteral("winsize"), 256);
    winType = winTypeFromString(
        QZavo::getStringValueFromString(text, QStringLiteral("wintype"), winTypeToString(defaultWinType())));
    dynRange = QZavo::getFloatValueFromString(text, QStringLiteral("dynrange"), 120.0f);
    // A floor that is no number would make every converted bin one.
    if (!std::isfinite(dynRange)) dynRange = 120.0;
}

QZavoFft::Config::operator QString() const {
    return QStringLiteral("fftlen=%1,winsize=%2,wintype=%3,dynrange=%4")
        .arg(fftLength)
        .arg(winLength)
        .arg(winTypeString())
        .arg(dynRange);
}

bool QZavoFft::Config::operator==(const Config &other) const {
    return fftLength == other.fftLength && winLength == other.winLength && winType == other.winType &&
           dynRange == other.dynRange;
}

QString QZavoFft::Config::winTypeString() const { return winTypeToString(winType); }

QZavoFft::QZavoFft() : d(new Data) {}

QZavoFft::QZavoFft(const Config &config, bool toDb) : d(new Data) {
    d->config = config;
    d->toDb = toDb;
    if (config.winType < 0 || config.winType > 10) throw std::logic_error("Invalid QZavoFft::WinType");
    if (!lengthUsable(config.fftLength) || !lengthUsable(config.winLength)) return;  // not valid
    d->proc = VEXO_FFTProcCreate(config.fftLength);
    const int size = std::max(config.fftLength, config.winLength);
    d->window = std::make_unique<QZavoFloatVector>(static_cast<unsigned long>(size));
    d->window->zero();
    if (!VEXO_CreateWindow(kVexoWindow[config.winType], d->window->data(), config.winLength)) d->window.reset();
    d->windowFactor = VEXO_GetWindowNormFactor(d->window ? d->window->constData() : nullptr, config.winLength);
}

QZavoFft::QZavoFft(const QZavoFft &other) = default;
QZavoFft &QZavoFft::operator=(const QZavoFft &other) = default;
QZavoFft::~QZavoFft() = default;

bool QZavoFft::isValid() const { return d->proc && d->window; }

QZavoFft::Config QZavoFft::config() const { return d->config; }

int QZavoFft::windowVectorSize() const { return d->window ? int(d->window->size()) : 0; }

void QZavoFft::psd(const QList<float> &input, QList<float> *output) const {
    if (!output || !isValid()) return;
    const int fftLength = d->config.fftLength;
    const unsigned long n = std::max<unsigned long>(static_cast<unsigned long>(input.size()), fftLength);
    QZavoFloatVector work(n);
    work.zero();
    if (!input.isEmpty()) std::memcpy(work.data(), input.constData(), sizeof(float) * size_t(input.size()));
    work *= *d->window;  // the first min(input, window) elements; the padding stays zero
    const int bins = VEXO_FFTProcExecutePSDEx(d->proc, work.constData(), work.data(), nullptr);
    if (bins <= 0) return;
    if (d->toDb)
        VEXO_PSDtoDB(fftLength, work.constData(), work.data(), nullptr, d->windowFactor, d->config.dynRange);
    output->resize(bins);
    std::memcpy(output->data(), work.constData(), sizeof(float) * size_t(bins));
}

QList<float> QZavoFft::operator()(const QList<float> &input) const {
    QList<float> out;
    psd(input, &out);
    return out;
}

void QZavoFft::operator()(QList<float> &inOut) const {
    QList<float> out;
    psd(inOut, &out);
    inOut = out;
}

void QZavoFft::convertPsdToDb(const QList<float> &spectrum, QList<float> *output, float scale) const {
    if (spectrum.isEmpty() || !output) return;
    QList<float> work = spectrum;
    for (float &v : work) v *= scale;
    VEXO_PSDtoDB(int(2 * (work.size() - 1)), work.constData(), work.data(), nullptr, d->windowFactor,
                 d->config.dynRange);
    *output = work;
}

void QZavoFft::accPsd(QList<float> &accumulator, const QList<float> &spectrum) {
    accumulator.resize(spectrum.size(), 0.0f);
    for (qsizetype i = 0; i < spectrum.size(); ++i) accumulator[i] += spectrum[i];
}

QString QZavoFft::winTypeToString(WinType type) {
    if (type < 0 || type > 10) throw std::logic_error("Invalid QZavoFft::WinType");
    return QString::fromLocal8Bit(VEXO_GetWindowName(kVexoWindow[type]));
}

QZavoFft::WinType QZavoFft::winTypeFromString(const QString &name) {
    return winTypeFromVexoWinType(VEXO_GetWindowType(name.toLocal8Bit().constData()));
}

QZavoFft::WinType QZavoFft::winTypeFromVexoWinType(int vexoType) {
    for (int i = 0; i <= 10; ++i)
        if (kVexoWindow[i] == vexoType) return WinType(i);
    throw std::logic_error("Invalid VEXOWINDOWTYPE");
}

QStringList QZavoFft::getWindowNameList() {
    QStringList names;
    for (int i = 0; i <= 10; ++i) names << QString::fromUtf8(VEXO_GetWindowName(kVexoWindow[i]));
    return names;
}
