// Power spectra of sample blocks: a shared, immutable analyser (FFT processor, analysis window,
// optional decibel conversion) with a one-line key=value configuration.
#pragma once

#include "qtzavocore/qzavocore_global.h"

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QString>
#include <QStringList>

class QZAVOCORE_EXPORT QZavoFft {
public:
    enum WinType {
        Rectangular = 0, Triangular, HalfTriangular, Hann, HannPeriodic, Hamming, Blackman, Nuttal,
        BlackmanHarris, BlackmanNuttall, FlatTop
    };

    struct QZAVOCORE_EXPORT Config {
        Config() = default;
        explicit Config(const QString &text);
        operator QString() const;
        bool operator==(const Config &other) const;
        bool operator!=(const Config &other) const { return !(*this == other); }
        QString winTypeString() const;

        int fftLength = 256;
        int winLength = 256;
        WinType winType = Blackman;
        double dynRange = 120.0;
    };

    // Lengths above this give an analyser that is not valid.
    static constexpr int kMaxLength = 1 << 20;

    QZavoFft();
    QZavoFft(const Config &config, bool toDb);
    QZavoFft(const QZavoFft &other);
    QZavoFft &operator=(const QZavoFft &other);
    ~QZavoFft();

    bool isValid() const;
    Config config() const;
    // FFT length / 2 + 1 bins; an input shorter than the FFT length is padded with zeros.
    void psd(const QList<float> &input, QList<float> *output) const;
    void operator()(const QList<float> &input, QList<float> *output) const { psd(input, output); }
    QList<float> operator()(const QList<float> &input) const;
    void operator()(QList<float> &inOut) const;
    void convertPsdToDb(const QList<float> &spectrum, QList<float> *output, float scale) const;
    static void accPsd(QList<float> &accumulator, const QList<float> &spectrum);

    static QString winTypeToString(WinType type);
    static WinType winTypeFromString(const QString &name);
    static WinType winTypeFromVexoWinType(int vexoType);
    static WinType defaultWinType() { return Blackman; }
    static QStringList getWindowNameList();
    // The window vector's length (0 without one).
    int windowVectorSize() const;

    class Data;

private:
    QExplicitlySharedDataPointer<Data> d;
};
