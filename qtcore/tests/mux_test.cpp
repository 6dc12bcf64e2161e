#include "qtzavocore/qzavoaudioeffect.h"

#include "qtzavocore/qzavofile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A float WAV whose sample k of channel c is value(c, k).
float value(int channel, long k) { return float((k % 997) - 498) / 1024.0f + float(channel) / 64.0f; }

void writeWav(const QString &path, int rate, int channels, long frames) {
    QZavoAudioFile writer(path, "WAV[nbits=32,float]", QZavoAudioFormat(rate, channels, 32));
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly)) << path.toStdString();
    QList<float> samples;
    samples.reserve(frames * channels);
    for (long k = 0; k < frames; ++k)
        for (int c = 0; c < channels; ++c) samples.append(value(c, k));
    ASSERT_EQ(writer.writeSamples(samples), qint64(samples.size()) * 4);
    writer.close();
}

struct Audio {
    int rate = 0, channels = 0;
    std::vector<float> samples;
    long frames() const { return channels ? long(samples.size()) / channels : 0; }
};

Audio readWav(const QString &path) {
    Audio a;
    QZavoAudioFile reader(path, QString(), QZavoAudioFile::Float);
    if (!reader.open(QIODevice::ReadOnly)) return a;
    a.rate = reader.sampleRate();
    a.channels = reader.numChannels();
    const QByteArray bytes = reader.readAll();
    a.samples.resize(size_t(bytes.size()) / 4);
    std::memcpy(a.samples.data(), bytes.constData(), a.samples.size() * 4);
    return a;
}

// sox's own reading of one channel as raw floats.
std::vector<float> soxChannel(const QString &path, int channel) {
    const std::string command = "sox '" + path.toStdString() + "' -t f32 -e floating-point - remix " +
                                std::to_string(channel + 1) + " 2>/dev/null";
    std::vector<float> out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    float buffer[4096];
    size_t n;
    while ((n = fread(buffer, 4, 4096, p)) > 0) out.insert(out.end(), buffer, buffer + n);
    pclose(p);
    return out;
}

const QString kOut = QStringLiteral("WAVFLT");

TEST(Effect, GainRatioAndBadStrings) {
    QZavoAudioEffect gain("GAIN[lineargain=0.5]", QZavoAudioFormat(44100, 2, 16));
    ASSERT_TRUE(gain.isValid());
    EXPECT_EQ(gain.inputFormat().sampleRate(), 44100);
    EXPECT_EQ(gain.outputFormat().numChannels(), 2);
    std::vector<float> in(200, 0.8f), out(200, 0.0f);
    long long inFrames = 100, outFrames = 100;
    ASSERT_TRUE(gain.process(in.data(), inFrames, out.data(), outFrames, true));
    EXPECT_EQ(outFrames, 100);
    EXPECT_NEAR(out[17], 0.4f, 1e-6);
    QZavoAudioEffect resample("FMTCONV[sr=48000]", QZavoAudioFormat(44100, 1, 16));
    ASSERT_TRUE(resample.isValid());
    EXPECT_DOUBLE_EQ(resample.inOutRatio(), 48000.0 / 44100.0);
    for (const char *bad : {"NOSUCHFX[x=1]", "GAIN[gain=1", "%s%s%n", ""}) {
        QZavoAudioEffect e(QString::fromLatin1(bad), QZavoAudioFormat(44100, 1, 16));
        EXPECT_FALSE(e.isValid()) << bad;
        EXPECT_EQ(e.inOutRatio(), 1.0);
        EXPECT_FALSE(e.inputFormat().isValid());
        long long a = 5, b = 5;
        EXPECT_FALSE(e.process(in.data(), a, out.data(), b, false));
        EXPECT_EQ(a, 5);
    }
}

TEST(Multiplexer, LengthsSilenceAndMissingInputs) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a.wav"), b = dir.filePath("b.wav"), c = dir.filePath("c.wav");
    writeWav(a, 48000, 1, 10000);
    writeWav(b, 48000, 1, 20000);
    writeWav(c, 48000, 1, 5000);
    const QString out = dir.filePath("abc.wav");
    ASSERT_TRUE(QZavo::ChannelMultiplexer({a, b, c}, out, QString(), kOut));
    const Audio mixed = readWav(out);
    ASSERT_EQ(mixed.channels, 3);
    EXPECT_EQ(mixed.rate, 48000);
    ASSERT_EQ(mixed.frames(), 20000);
    for (long k : {0l, 4999l, 5000l, 9999l, 10000l, 19999l}) {
        EXPECT_EQ(mixed.samples[size_t(k * 3)], k < 10000 ? value(0, k) : 0.0f) << k;
        EXPECT_EQ(mixed.samples[size_t(k * 3 + 1)], value(0, k)) << k;
        EXPECT_EQ(mixed.samples[size_t(k * 3 + 2)], k < 5000 ? value(0, k) : 0.0f) << k;
    }
    // sox reads each channel as its source, sample for sample.
    const std::vector<float> second = soxChannel(out, 1);
    ASSERT_EQ(second.size(), 20000u) << "sox is needed";
    for (long k = 0; k < 20000; ++k) ASSERT_EQ(second[size_t(k)], value(0, k)) << k;

    const QString gap = dir.filePath("gap.wav");
    ASSERT_TRUE(QZavo::ChannelMultiplexer({a, dir.filePath("missing.wav"), c}, gap, QString(), kOut));
    const Audio withGap = readWav(gap);
    ASSERT_EQ(withGap.channels, 3);
    ASSERT_EQ(withGap.frames(), 10000);
    for (long k = 0; k < 10000; ++k) ASSERT_EQ(withGap.samples[size_t(k * 3 + 1)], 0.0f);

    // A 44.1 kHz stereo input after a 48 kHz mono one is read as 48 kHz mono.
    const QString stereo = dir.filePath("stereo.wav");
    writeWav(stereo, 44100, 2, 44100);
    const QString conv = dir.filePath("conv.wav");
    ASSERT_TRUE(QZavo::ChannelMultiplexer({a, stereo}, conv, QString(), kOut));
    const Audio converted = readWav(conv);
    EXPECT_EQ(converted.rate, 48000);
    EXPECT_EQ(converted.channels, 2);
    EXPECT_NEAR(double(converted.frames()), 48000.0, 64.0);

    QList<QString> many;
    for (int i = 0; i < 33; ++i) many << a;
    const QString untouched = dir.filePath("untouched.wav");
    EXPECT_FALSE(QZavo::ChannelMultiplexer(many, untouched, QString(), kOut));
    EXPECT_FALSE(QZavo::ChannelMultiplexer({}, untouched, QString(), kOut));
    EXPECT_FALSE(QZavo::ChannelMultiplexer({dir.filePath("none1"), dir.filePath("none2")}, untouched, QString(),
                                           kOut));
    EXPECT_FALSE(QFile::exists(untouched));
    // An empty input file and an output that cannot be created.
    const QString empty = dir.filePath("empty.wav");
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(QZavo::ChannelMultiplexer({a, empty}, dir.filePath("ae.wav"), QString(), kOut));
    EXPECT_EQ(readWav(dir.filePath("ae.wav")).frames(), 10000);
    EXPECT_FALSE(QZavo::ChannelMultiplexer({a}, dir.filePath("no/such/dir.wav"), QString(), kOut));
}

TEST(Demultiplexer, ChannelsToFiles) {
    QTemporaryDir dir;
    const QString four = dir.filePath("four.wav");
    writeWav(four, 48000, 4, 9000);
    QList<QString> two{dir.filePath("d1.wav"), dir.filePath("d2.wav")};
    ASSERT_TRUE(QZavo::ChannelDemultiplexer(four, two, QString(), kOut));
    for (int c = 0; c < 2; ++c) {
        const Audio ch = readWav(two[c]);
        ASSERT_EQ(ch.channels, 1);
        ASSERT_EQ(ch.frames(), 9000);
        for (long k = 0; k < 9000; ++k) ASSERT_EQ(ch.samples[size_t(k)], value(c, k)) << c << " " << k;
        const std::vector<float> sox = soxChannel(two[c], 0);
        ASSERT_EQ(sox.size(), 9000u) << "sox is needed";
        EXPECT_EQ(sox[4321], value(c, 4321));
    }
    QList<QString> six;
    for (int i = 0; i < 6; ++i) six << dir.filePath(QStringLiteral("s%1.wav").arg(i));
    ASSERT_TRUE(QZavo::ChannelDemultiplexer(four, six, QString(), kOut));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(QFile::exists(six[i]), i < 4) << i;
    EXPECT_EQ(readWav(six[3]).samples.at(100), value(3, 100));
    EXPECT_TRUE(QZavo::ChannelDemultiplexer(four, {}, QString(), kOut));
    EXPECT_FALSE(QZavo::ChannelDemultiplexer(dir.filePath("missing.wav"), two, QString(), kOut));
    QList<QString> many;
    for (int i = 0; i < 33; ++i) many << dir.filePath(QStringLiteral("m%1.wav").arg(i));
    EXPECT_FALSE(QZavo::ChannelDemultiplexer(four, many, QString(), kOut));
    EXPECT_FALSE(QFile::exists(many[0]));
}

}  // namespace
