#include "qtzavocore/qzavofft.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using Fft = QZavoFft;

TEST(FftConfig, TextForms) {
    const Fft::Config defaults;
    EXPECT_EQ(QString(defaults), QStringLiteral("fftlen=256,winsize=256,wintype=Blackman,dynrange=120"));
    EXPECT_EQ(Fft::Config(QString(defaults)), defaults);
    const Fft::Config only(QStringLiteral("fftlen=1024"));
    EXPECT_EQ(only.fftLength, 1024);
    EXPECT_EQ(only.winLength, 256);
    EXPECT_EQ(only.winType, Fft::Blackman);
    EXPECT_EQ(only.dynRange, 120.0);
    EXPECT_EQ(Fft::Config(QStringLiteral("numbins=513")).fftLength, 1026);
    EXPECT_EQ(Fft::Config(QStringLiteral("fftlen=257")).fftLength, 256);
    EXPECT_EQ(Fft::Config(QStringLiteral("wintype=hanning")).winType, Fft::Hann);
    EXPECT_EQ(Fft::Config(QStringLiteral("wintype=nosuch")).winType, Fft::Rectangular);
    EXPECT_EQ(Fft::Config(QStringLiteral("dynrange=nan")).dynRange, 120.0);
    EXPECT_EQ(Fft::winTypeToString(Fft::Nuttal), QStringLiteral("Nuttal"));
    EXPECT_EQ(Fft::winTypeFromVexoWinType(9), Fft::Nuttal);
    EXPECT_THROW(Fft::winTypeToString(Fft::WinType(11)), std::logic_error);
    EXPECT_THROW(Fft::winTypeFromVexoWinType(11), std::logic_error);
    EXPECT_EQ(Fft::getWindowNameList().size(), 11);
}

TEST(Fft, HostileConfigurationsGiveInvalidAnalysers) {
    EXPECT_FALSE(Fft().isValid());
    for (const char *text : {"fftlen=-2", "winsize=2000000000", "fftlen=0", "fftlen=2097152", "winsize=-5",
                             "numbins=-1", "numbins=-2033000000", "numbins=2000000000"}) {
        const Fft fft(Fft::Config(QString::fromLatin1(text)), true);
        EXPECT_FALSE(fft.isValid()) << text;
        QList<float> out{1.0f};
        fft.psd(QList<float>(256, 1.0f), &out);
        EXPECT_EQ(out, QList<float>{1.0f}) << text;
    }
    Fft::Config bad;
    bad.winType = Fft::WinType(12);
    EXPECT_THROW(Fft(bad, false), std::logic_error);
    Fft::Config wide;
    wide.winLength = 512;
    EXPECT_EQ(Fft(wide, false).windowVectorSize(), 512);
}

TEST(Fft, SpectraDecibelsAndAccumulation) {
    const Fft db(Fft::Config(), true);
    ASSERT_TRUE(db.isValid());
    QList<float> noise(256);
    for (int i = 0; i < 256; ++i) noise[i] = float(std::sin(i * 1.7) * 0.01);
    const QList<float> spectrum = db(std::as_const(noise));
    ASSERT_EQ(spectrum.size(), 129);
    for (float v : spectrum) EXPECT_GE(v, -120.0f);
    // A short input is padded with zeros.
    EXPECT_EQ(db(QList<float>(10, 0.5f)).size(), 129);
    EXPECT_EQ(db(QList<float>()).size(), 129);

    QList<float> acc;
    Fft::accPsd(acc, spectrum);
    EXPECT_EQ(acc, spectrum);
    Fft::accPsd(acc, spectrum);
    EXPECT_FLOAT_EQ(acc[5], 2 * spectrum[5]);
    QList<float> untouched{3.0f};
    db.convertPsdToDb({}, &untouched, 1.0f);
    EXPECT_EQ(untouched, QList<float>{3.0f});
    db.convertPsdToDb(QList<float>(129, 0.0f), &untouched, 1.0f);
    EXPECT_EQ(untouched.size(), 129);
    EXPECT_EQ(untouched[0], -120.0f);
}

TEST(Fft, SineMatchesNumpy) {
    Fft::Config config(QStringLiteral("fftlen=1024,winsize=1024,wintype=Hann"));
    const Fft fft(config, false);
    ASSERT_TRUE(fft.isValid());
    QList<float> sine(1024);
    for (int i = 0; i < 1024; ++i) sine[i] = float(0.8 * std::sin(2 * M_PI * 64.0 * i / 1024));
    const QList<float> power = fft(std::as_const(sine));
    ASSERT_EQ(power.size(), 513);
    int peak = 0;
    for (int i = 1; i < power.size(); ++i)
        if (power[i] > power[peak]) peak = i;
    EXPECT_EQ(peak, 64);

    QTemporaryDir dir;
    const QString input = dir.filePath("x.f32");
    QFile f(input);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char *>(sine.constData()), 1024 * 4);
    f.close();
    // numpy's symmetric Hann window (the library's "Hann"), then |rfft|^2.
    const std::string command =
        "/usr/bin/python3 -c \"import numpy as np, sys; x = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64); "
        "w = np.hanning(1024); p = np.abs(np.fft.rfft(x * w)) ** 2; "
        "print(' '.join('%.9g' % v for v in p[[0, 32, 63, 64, 65, 100, 512]]))\" '" +
        input.toStdString() + "'";
    FILE *p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    double expected[7] = {};
    int read = 0;
    for (double &e : expected) read += std::fscanf(p, "%lf", &e);
    pclose(p);
    ASSERT_EQ(read, 7) << "python3 with numpy is needed";
    const int bins[7] = {0, 32, 63, 64, 65, 100, 512};
    for (int i = 0; i < 7; ++i) {
        if (expected[i] > 1e-3 * expected[3])
            EXPECT_NEAR(power[bins[i]], expected[i], 1e-4 * expected[i]) << bins[i];
        else
            EXPECT_LT(power[bins[i]], 1e-3 * expected[3]) << bins[i];
    }
}

}  // namespace
