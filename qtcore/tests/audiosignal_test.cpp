// The signal value, its selections, slices and pipes.
#include "qtzavocore/qzavo.h"
#include "qtzavocore/qzavoaudioselection.h"
#include "qtzavocore/qzavoaudiosignal.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrent>

#include <cmath>
#include <cstdlib>

#include "zavosignal/audio_pipe.h"
#include "zavosignal/audio_signalio.h"

namespace {

struct App : testing::Environment {
    void SetUp() override {
        static int argc = 1;
        static char name[] = "audiosignal_test";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
};
const auto *app = testing::AddGlobalTestEnvironment(new App);

// A stereo signal of `frames` frames: left f/1000, right -f/1000.
QZavoAudioSignal ramp(long long frames, int channels = 2) {
    QZavoAudioSignal s(QZavoAudioFormat(8000, channels, 16));
    std::vector<float> data(size_t(frames * channels));
    for (long long f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) data[size_t(f * channels + c)] = (c % 2 ? -1.0f : 1.0f) * float(f) / 1000.0f;
    if (frames > 0) s.appendSamples(data.data(), frames);
    return s;
}

float rampValue(long long frame, int channel) {
    return (channel % 2 ? -1.0f : 1.0f) * float(frame) / 1000.0f;
}

std::vector<float> soxFloats(const QString &path) {
    QProcess sox;
    sox.start("sox", {path, "-t", "f32", "-e", "floating-point", "-"});
    if (!sox.waitForFinished(30000) || sox.exitCode() != 0) return {};
    const QByteArray out = sox.readAllStandardOutput();
    std::vector<float> v(size_t(out.size()) / 4);
    std::memcpy(v.data(), out.constData(), v.size() * 4);
    return v;
}

}  // namespace

// ---------------------------------------------------------------- the value

TEST(AudioSignal, InvalidValue) {
    QZavoAudioSignal s;
    EXPECT_FALSE(s.isValid());
    EXPECT_EQ(s.numChannels(), 0);
    EXPECT_EQ(s.toSamples(1.0), -1);
    EXPECT_EQ(s.toSeconds(10), -1.0);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_TRUE(s.samples(0, 10).isEmpty());
    EXPECT_FALSE(s.appendSamples(static_cast<float *>(nullptr), 10));
    EXPECT_FALSE(s.normalize(0.0));
    EXPECT_FALSE(s.updateBeats(true));
    EXPECT_EQ(s.rms(0), 0.0);
    EXPECT_EQ(s.rms("GAIN[gain=0]", 0), -std::numeric_limits<double>::infinity());
    EXPECT_FALSE(s.duplicate().isValid());
    EXPECT_FALSE(s.save("/tmp/never.wav", "WAV"));
    EXPECT_FALSE(QZavoAudioSignal(QZavoAudioFormat(8000, 0, 16)).isValid());
    EXPECT_FALSE(QZavoAudioSignal(QString("/nonexistent/x.wav")).isValid());
}

TEST(AudioSignal, GuardedReads) {
    QZavoAudioSignal s = ramp(100);
    ASSERT_EQ(s.numSamples(), 100);
    std::vector<float> buffer(64, 7.0f);
    struct Case {
        long long begin, count;
        int step;
        long long answer;
    };
    const Case cases[] = {{-5, 10, 1, 10}, {-10, 10, 1, 10}, {-11, 10, 1, 0}, {95, 10, 1, 5},
                          {101, 10, 1, 0}, {0, 10, 0, 0},    {0, 0, 1, 0},    {0, -3, 1, 0}};
    for (const Case &c : cases) {
        std::fill(buffer.begin(), buffer.end(), 7.0f);
        EXPECT_EQ(s.getSamples(buffer.data(), c.begin, c.count, c.step), c.answer) << c.begin << " " << c.count;
        if (c.answer == 0) { EXPECT_EQ(buffer[0], 7.0f) << "untouched at " << c.begin; }
    }
    std::fill(buffer.begin(), buffer.end(), 7.0f);
    s.getSamples(buffer.data(), -5, 10, 1);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(buffer[size_t(i)], 0.0f) << i;
    EXPECT_EQ(buffer[10], rampValue(0, 0));
    EXPECT_EQ(buffer[12], rampValue(1, 0));
    EXPECT_EQ(s.getSamples(nullptr, 0, 10, 1), 0);

    EXPECT_EQ(s.samples(95, 10).size(), 10);
    EXPECT_EQ(s.getChannelSamples(buffer.data(), 0, 95, 10), 10);
    EXPECT_EQ(buffer[4], rampValue(99, 0));
    for (int i = 5; i < 10; ++i) EXPECT_EQ(buffer[size_t(i)], 0.0f);
    EXPECT_EQ(s.getChannelSamples(buffer.data(), 2, 0, 10), 0);
    EXPECT_EQ(s.getChannelSamples(buffer.data(), -1, 0, 10), 0);
    EXPECT_TRUE(s.channelSamples(2, 0, 10).isEmpty());
    EXPECT_EQ(s.channelSamples(1, 95, 10).size(), 10);
    EXPECT_EQ(s.getSample(1, 3), rampValue(3, 1));
    EXPECT_EQ(s.getSample(2, 3), 0.0f);
    EXPECT_EQ(s.getSample(0, 100), 0.0f);
    // Stepped reads: every other frame, and backwards.
    EXPECT_EQ(s.getSamples(buffer.data(), 10, 3, 2), 3);
    EXPECT_EQ(buffer[2], rampValue(12, 0));
    std::vector<short> shorts(20);
    EXPECT_EQ(s.getSamples16(shorts.data(), 98, 10), 2);
    EXPECT_EQ(s.samples16(0, 4).size(), 8);
    EXPECT_EQ(s.activeSamples(0, 4).size(), 8);
    EXPECT_EQ(s.activeSamples16(0, 4).size(), 8);
    EXPECT_EQ(s.channelSamples16(0, 0, 4).size(), 4);
}

TEST(AudioSignal, GuardedWritesAndReferences) {
    QZavoAudioSignal s = ramp(10);
    EXPECT_TRUE(s.appendSamples(static_cast<float *>(nullptr), 10));
    EXPECT_TRUE(s.appendSamples(static_cast<short *>(nullptr), 10));
    EXPECT_EQ(s.numSamples(), 10);
    EXPECT_TRUE(s.appendSamples(QList<float>(9, 0.5f)));  // 4 whole frames
    EXPECT_EQ(s.numSamples(), 14);
    EXPECT_TRUE(s.insertSamples(QList<short>(4, 16384), 0));
    EXPECT_EQ(s.numSamples(), 16);
    EXPECT_FLOAT_EQ(s.getSample(0, 0), 0.5f);

    // Two values built separately around one handle: unequal, both equal the handle.
    _AUDIOSIGNAL *handle = s;
    {
        QZavoAudioSignal a(AUDIOSIGNAL_GetReference(handle));
        QZavoAudioSignal b(AUDIOSIGNAL_GetReference(handle));
        QZavoAudioSignal c = a, d;
        d = c;
        d = d;
        EXPECT_FALSE(a == b);
        EXPECT_TRUE(a == c);
        EXPECT_TRUE(a == static_cast<const void *>(handle));
        EXPECT_TRUE(b == static_cast<const void *>(handle));
    }
    // The references the copies held are gone; the original still owns a live signal.
    EXPECT_EQ(AUDIOSIGNAL_NumFrames(handle), 16);
    QZavoAudioSignal copy = s.duplicate();
    ASSERT_TRUE(copy.isValid());
    EXPECT_EQ(copy.samples(0, 16), s.samples(0, 16));
    EXPECT_TRUE(QZavoAudioSignal::supportsEffect("GAIN"));
    EXPECT_FALSE(QZavoAudioSignal::supportsEffect("NO_SUCH_EFFECT"));
}

TEST(AudioSignal, SaveKeepsOrTakesTheFormat) {
    QTemporaryDir dir;
    QZavoAudioSignal s = ramp(800);
    const QZavoAudioFormat cached = s.audioFormat();
    const _audio_format before = *AUDIOSIGNAL_GetFormatRef(s);
    ASSERT_TRUE(s.saveAs(dir.filePath("a.wav"), "WAV[nbits=24]"));
    EXPECT_EQ(AUDIOSIGNAL_GetFormatRef(s)->coderTag, before.coderTag);
    EXPECT_EQ(AUDIOSIGNAL_GetFormatRef(s)->containerTag, before.containerTag);
    ASSERT_TRUE(s.save(dir.filePath("b.wav"), "WAV[nbits=24]"));
    const QZavoAudioSignal reread(dir.filePath("b.wav"));
    ASSERT_TRUE(reread.isValid());
    EXPECT_NE(AUDIOSIGNAL_GetFormatRef(s)->coderTag, before.coderTag);
    EXPECT_EQ(AUDIOSIGNAL_GetFormatRef(s)->containerTag, AUDIOSIGNAL_GetFormatRef(reread)->containerTag);
    EXPECT_EQ(s.audioFormat(), cached);
    const std::vector<float> written = soxFloats(dir.filePath("b.wav"));
    ASSERT_EQ(written.size(), 1600u) << "sox is required";
    for (size_t i = 0; i < written.size(); ++i) ASSERT_NEAR(written[i], rampValue(long(i / 2), int(i % 2)), 1e-6f);
}

TEST(AudioSignal, DevicesInAndOutSampleExact) {
    QTemporaryDir dir;
    const QString wav = dir.filePath("in.wav");
    QProcess sox;
    sox.start("sox", {"-n", "-r", "48000", "-c", "2", "-b", "24", wav, "synth", "0.2", "sine", "440", "sine", "550"});
    ASSERT_TRUE(sox.waitForFinished(30000) && sox.exitCode() == 0) << "sox is required";
    const std::vector<float> reference = soxFloats(wav);
    ASSERT_EQ(reference.size(), 19200u);
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QBuffer buffer;
    buffer.setData(file.readAll());
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QZavoAudioSignal s(&buffer);
    ASSERT_TRUE(s.isValid());
    EXPECT_EQ(s.samples(0, 9600), QList<float>(reference.begin(), reference.end()));
    EXPECT_TRUE(buffer.isOpen());

    QBuffer out;
    ASSERT_TRUE(out.open(QIODevice::ReadWrite));
    ASSERT_TRUE(s.save(&out, "WAV[nbits=24]"));
    const QString written = dir.filePath("out.wav");
    QFile w(written);
    ASSERT_TRUE(w.open(QIODevice::WriteOnly));
    w.write(out.data());
    w.close();
    EXPECT_EQ(soxFloats(written), reference);
    // Nothing was created beside the device's name.
    EXPECT_FALSE(QFile::exists(QZavo::toFileDescr(&out)));
}

TEST(AudioSignal, StaleDeviceNameFails) {
    QString name;
    {
        QBuffer gone;
        gone.setData(QByteArray(100, 0));
        gone.open(QIODevice::ReadOnly);
        name = QZavo::toFileDescr(&gone);
    }
    EXPECT_FALSE(QZavoAudioSignal(name).isValid());
}

// ---------------------------------------------------------------- selections

TEST(AudioSelection, Table) {
    QZavoAudioSelection none;
    EXPECT_EQ(none.begin(), 0.0);
    EXPECT_EQ(none.end(), 0.0);
    EXPECT_EQ(none.disabledChannelMask(), 0xFFFFFFFFull);
    EXPECT_FALSE(none.isValid());
    EXPECT_FALSE(none.contains(0.0));
    EXPECT_EQ(QZavoAudioSelection(static_cast<const _audio_selection *>(nullptr)), none);

    QZavoAudioSelection back(5, 3, 0);
    EXPECT_EQ(back.duration(), -2.0);
    EXPECT_FALSE(back.isValid());
    EXPECT_FALSE(back.contains(4));

    struct Edit {
        int op;  // 0 setBegin, 1 setEnd, 2 setDuration
        double value, begin, end;
    };
    const Edit edits[] = {{0, 7, 7, 7}, {0, 5, 5, 5}, {0, 1, 1, 5}, {1, 1, 1, 1}, {1, 9, 2, 9}, {2, -1, 2, 1}};
    for (const Edit &e : edits) {
        const QZavoAudioSelection original(2, 5, 0);
        QZavoAudioSelection s = original;
        if (e.op == 0) s.setBegin(e.value);
        if (e.op == 1) s.setEnd(e.value);
        if (e.op == 2) s.setDuration(e.value);
        EXPECT_EQ(s.begin(), e.begin) << e.op << " " << e.value;
        EXPECT_EQ(s.end(), e.end) << e.op << " " << e.value;
        EXPECT_EQ(original.begin(), 2.0);  // the copy detached
        EXPECT_EQ(original.end(), 5.0);
    }
    QZavoAudioSelection a(1, 3, 0x2), b(2, 6, 0x1);
    a += b;
    EXPECT_EQ(a.begin(), 1.0);
    EXPECT_EQ(a.end(), 6.0);
    EXPECT_EQ(a.disabledChannelMask(), 0x2u);
    QZavoAudioSelection c(2, 6, 0), d(1, 3, 0);
    c += d;
    EXPECT_EQ(c.begin(), 1.0);
    EXPECT_EQ(c.end(), 6.0);

    const QZavoAudioSelection r(2, 5, 0);
    EXPECT_TRUE(r.contains(2));
    EXPECT_TRUE(r.contains(5));
    EXPECT_FALSE(r.contains(5.0001));
    EXPECT_NE(QZavoAudioSelection(2, 5, 1), r);
    _audio_selection tracked = *static_cast<const _audio_selection *>(r);
    tracked.trackIndex = 3;
    EXPECT_EQ(QZavoAudioSelection(tracked), r);
    EXPECT_EQ(r.center(), 3.5);

    QZavoAudioSignal ten(QZavoAudioFormat(1000, 1, 16));
    std::vector<float> zeros(10000);
    ten.appendSamples(zeros.data(), 10000);
    EXPECT_TRUE(QZavoAudioSelection(-1, 2, 0).isValid(ten));
    EXPECT_TRUE(QZavoAudioSelection(1, 10, 0).isValid(ten));
    EXPECT_FALSE(QZavoAudioSelection(1, 10.5, 0).isValid(ten));
    EXPECT_FALSE(QZavoAudioSelection(1, 2, 0).isValid(QZavoAudioSignal()));
}

TEST(AudioInterval, Table) {
    QZavoAudioInterval i(5, 3, QZavoAudioInterval::View);
    EXPECT_EQ(i.begin(), 3.0);
    EXPECT_EQ(i.end(), 5.0);
    i.setBegin(9);
    EXPECT_EQ(i.begin(), 5.0);
    EXPECT_EQ(i.end(), 9.0);

    QZavoAudioInterval a(1, 4), b(3, 8);
    a -= b;
    EXPECT_EQ(a.begin(), 3.0);
    EXPECT_EQ(a.end(), 4.0);
    QZavoAudioInterval c(1, 2, QZavoAudioInterval::View), d(2, 3);
    c -= d;
    EXPECT_EQ(c.begin(), -1.0);
    EXPECT_EQ(c.end(), -1.0);
    EXPECT_EQ(c.type(), QZavoAudioInterval::Custom);
    EXPECT_FALSE(c.isValid());
    QZavoAudioInterval invalid;
    invalid += QZavoAudioInterval(2, 5);
    EXPECT_EQ(invalid.begin(), -1.0);
    EXPECT_EQ(invalid.end(), 5.0);
    EXPECT_FALSE(QZavoAudioInterval(-2, -1, QZavoAudioInterval::View).isValid());
    EXPECT_TRUE(QZavoAudioInterval(0, 0, QZavoAudioInterval::Custom).isValid());
    const QZavoAudioSelection fromDefault = QZavoAudioSelection(QZavoAudioInterval());
    const QZavoAudioSelection converted = static_cast<QZavoAudioSelection>(QZavoAudioInterval());
    EXPECT_EQ(converted.begin(), -1.0);
    EXPECT_EQ(converted.end(), -1.0);
    EXPECT_EQ(converted.disabledChannelMask(), 0u);
    (void)fromDefault;
    const _audio_interval record{4, 1.5, 0.5};
    EXPECT_EQ(QZavoAudioInterval(record).type(), QZavoAudioInterval::FullView);
    EXPECT_EQ(QZavoAudioInterval(static_cast<const _audio_selection *>(nullptr)).type(), QZavoAudioInterval::Invalid);
}

TEST(AudioSelectionList, ChainsRecordsInOrder) {
    QZavoAudioSelectionList list;
    EXPECT_EQ(static_cast<_audio_selection *>(list), nullptr);
    list << QZavoAudioSelection(1, 2, 0) << QZavoAudioSelection(3, 4, 1) << QZavoAudioSelection(5, 6, 2);
    _audio_selection *chain = list;
    ASSERT_NE(chain, nullptr);
    double begin = 1;
    int n = 0;
    for (const _audio_selection *p = chain; p; p = p->next, begin += 2, ++n) {
        EXPECT_EQ(p->begin, begin);
        EXPECT_EQ(p->disabledChannelMask, unsigned(n));
    }
    EXPECT_EQ(n, 3);
    std::free(chain);
    const QVariant v = QVariant::fromValue(QZavoAudioSelection(1, 2, 0));
    EXPECT_EQ(v.value<QZavoAudioSelection>(), QZavoAudioSelection(1, 2, 0));
    EXPECT_TRUE(QMetaType::fromName("QList<QZavoAudioSelection>").isValid());
}

// ---------------------------------------------------------------- slices

TEST(AudioSlices, WalkOverThreeIntervals) {
    const QZavoAudioSignal none;
    const QZavoAudioSignal::IntervalList intervals = {{100, 100}, {400, 100}, {600, 50}};
    using It = QZavoAudioSignal::SliceIterator;
    It begin = It::begin(none, intervals, 0, 100, 50, -50, 50);
    const It end = It::end(none, intervals, 0, 100, 50, -50, 50);
    const QZavoAudioSignal::Slice first = *begin;
    EXPECT_EQ(first.leadingZeros(), 50);
    EXPECT_EQ(QString(first), "Slice: 50, [100,50], 0");
    EXPECT_EQ((*(begin - 1)).size(), 0);  // one hop before the start: the empty slice
    It it = begin + 4 - 2;
    EXPECT_EQ(it.position(), 50);
    const QStringList texts = {"Slice: 0, [150,50], [400,50], 0", "Slice: 0, [400,100], 0",
                               "Slice: 0, [450,50], [600,50], 0", "Slice: 0, [600,50], 50"};
    for (const QString &t : texts) EXPECT_EQ(QString(*(it++)), t);
    EXPECT_EQ(it.position(), 250);
    EXPECT_TRUE(it == end);
    EXPECT_TRUE(it + 3 == end);
    EXPECT_FALSE(begin == end);
    It e = end;
    EXPECT_EQ(e - begin, 6);
    EXPECT_TRUE(It::selfTest(false));
    QString debugText;
    QDebug(&debugText) << first;
    EXPECT_EQ(debugText.trimmed(), "Slice: 50, [100,50], 0");
}

TEST(AudioSlices, SilenceOnlyWalkAndEmptySelections) {
    const QZavoAudioSignal none;
    using It = QZavoAudioSignal::SliceIterator;
    It it = It::begin(none, {}, 0, 100, 50, -100, 200);
    const It end = It::end(none, {}, 0, 100, 50, -100, 200);
    const std::pair<long long, long long> zeros[] = {{100, 0}, {50, 50}, {0, 100}, {0, 100}, {0, 100}};
    for (auto [leading, trailing] : zeros) {
        ASSERT_FALSE(it == end);
        EXPECT_EQ((*it).leadingZeros(), leading);
        EXPECT_EQ((*it).trailingZeros(), trailing);
        EXPECT_TRUE((*it).intervals().isEmpty());
        EXPECT_EQ((*it).beginSample(), -1);
        EXPECT_EQ((*it).endSample(), -1);
        ++it;
    }
    EXPECT_TRUE(it == end);

    const auto pair = ramp(10).selectionsIterator(QZavoAudioSelectionList(), 0, 100, 50, 0, 0);
    It a = pair.first;
    EXPECT_TRUE(a == pair.second);
    EXPECT_EQ(a - pair.second, 0);

    // Sizes or hops below 1, negative tails: at the end at once, never a walk without end.
    for (auto [size, hop, tail] : {std::tuple{0LL, 50LL, 0LL}, {100LL, 0LL, 0LL}, {-5LL, -5LL, 0LL}, {100LL, 50LL, -1000LL}}) {
        It b = It::begin(none, {{0, 1000}}, 0, size, hop, 0, tail);
        const It e = It::end(none, {{0, 1000}}, 0, size, hop, 0, tail);
        int steps = 0;
        while (b != e && steps < 100) ++b, ++steps;
        EXPECT_LT(steps, 100) << size << " " << hop << " " << tail;
    }
}

TEST(AudioSlices, SingleWindows) {
    const QZavoAudioSignal s = ramp(1000);
    const QZavoAudioSignal::Slice a(s, -10, 100, 0);
    EXPECT_EQ(a.leadingZeros(), 10);
    EXPECT_EQ(a.intervals(), (QZavoAudioSignal::IntervalList{{0, 90}}));
    EXPECT_EQ(a.beginSample(), -10);
    EXPECT_EQ(a.endSample(), 90);
    const QList<float> samples = a;
    ASSERT_EQ(samples.size(), 100);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(samples[i], 0.0f);
    for (int i = 10; i < 100; ++i) EXPECT_EQ(samples[i], rampValue(i - 10, 0));

    const QZavoAudioSignal::Slice b(s, 950, 100, 5);
    EXPECT_EQ(b.channel(), 1);
    EXPECT_EQ(b.intervals(), (QZavoAudioSignal::IntervalList{{950, 50}}));
    EXPECT_EQ(b.trailingZeros(), 50);
    const QList<short> shorts = b;
    EXPECT_EQ(shorts.size(), 100);
    EXPECT_EQ(shorts[99], 0);
    EXPECT_TRUE(QZavoAudioSignal::Slice(s, 950, 100, 0) == b);
    const QZavoAudioSignal::Slice empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_TRUE(QList<float>(empty).isEmpty());
}

TEST(AudioSlices, MapReduceEqualsSingleThread) {
    QZavoAudioSignal s(QZavoAudioFormat(8000, 1, 16));
    std::vector<float> noise(80000);
    unsigned seed = 7;
    for (float &v : noise) v = float(int(seed = seed * 1103515245u + 12345u) >> 8) / float(1 << 23);
    s.appendSamples(noise.data(), long(noise.size()));
    QZavoAudioSelectionList selections;
    selections << QZavoAudioSelection(0.5, 3.0, 0) << QZavoAudioSelection(4.0, 9.0, 0);
    const auto [begin, end] = s.selectionsIterator(selections, 0, 512, 256, -256, 256);
    auto energy = [](const QZavoAudioSignal::Slice &slice) {
        double sum = 0.0;
        for (float v : QList<float>(slice)) sum += double(v) * v;
        return sum;
    };
    double single = 0.0;
    int count = 0;
    for (auto it = begin; it != end; ++it, ++count) single += energy(*it);
    EXPECT_GT(count, 100);
    const double parallel = QtConcurrent::blockingMappedReduced<double>(
        begin, end, energy, [](double &total, double e) { total += e; });
    EXPECT_NEAR(parallel, single, 1e-6 * single);
}

// ---------------------------------------------------------------- pipes and decoders

TEST(AudioPipe, AppendAndOverlapPositions) {
    {
        QZavoAudioSignal s = ramp(50);
        QZavoAudioSignal::Pipe pipe(s, 10);
        ASSERT_TRUE(pipe.isValid());
        EXPECT_EQ(pipe.startPosition(), 10);
        std::vector<float> block(200, 0.25f);
        EXPECT_EQ(pipe.appendSamples(block.data(), 100), 100);
        EXPECT_EQ(pipe.position(), 110);
        EXPECT_EQ(pipe.duration(), 100);
        EXPECT_FALSE(s.appendSamples(block.data(), 1));  // edits wait for the pipe
        pipe.close();
        EXPECT_EQ(s.numSamples(), 150);
        EXPECT_EQ(s.getSample(0, 110), rampValue(10, 0));
        EXPECT_EQ(s.getSample(1, 149), rampValue(49, 1));
        EXPECT_EQ(s.getSample(0, 50), 0.25f);
        EXPECT_FALSE(pipe.isValid());
        EXPECT_EQ(pipe.position(), -1);
        EXPECT_EQ(pipe.appendSamples(block.data(), 1), 0);
        pipe.close();
    }
    for (auto [frames, total] : {std::pair{100LL, 110LL}, {20LL, 50LL}}) {
        QZavoAudioSignal s = ramp(50);
        QZavoAudioSignal::Pipe pipe(s, 10);
        std::vector<float> block(size_t(frames * 2), 0.5f);
        EXPECT_EQ(pipe.overlapSamples(block.data(), frames), frames);
        pipe.close();
        EXPECT_EQ(s.numSamples(), total);
        EXPECT_EQ(s.getSample(0, 10 + frames - 1), 0.5f);
        if (total == 50) { EXPECT_EQ(s.getSample(0, 30), rampValue(30, 0)); }
    }
}

TEST(AudioPipe, RefusedPipes) {
    QZavoAudioSignal s = ramp(50);
    for (long long position : {-1LL, 51LL}) {
        QZavoAudioSignal::Pipe pipe(s, position, new QZavoAudioSignal::Decoder("NO_SUCH_CODEC", QByteArray()));
        EXPECT_FALSE(pipe.isValid());
        EXPECT_EQ(pipe.position(), -1);
        EXPECT_EQ(pipe.duration(), 0);
        float frame[2] = {0, 0};
        EXPECT_EQ(pipe.appendSamples(frame, 1), 0);
    }
    QZavoAudioSignal::Pipe invalidSignal(QZavoAudioSignal(), 0);
    EXPECT_FALSE(invalidSignal.isValid());
    QZavoAudioSignal::Pipe first(s, 0);
    QZavoAudioSignal::Pipe second(s, 0);
    EXPECT_TRUE(first.isValid());
    EXPECT_FALSE(second.isValid());
    EXPECT_EQ(first.appendBitStream(QByteArray(16, 'x')), 0);  // no decoder
    EXPECT_EQ(first.overlapBitStream(QByteArray(16, 'x')), 0);

    QZavoAudioSignal::Decoder bad("AAC", QByteArray("\x01\x02", 2));
    EXPECT_FALSE(bad.isValid());
    EXPECT_FALSE(bad.format().isValid());
    EXPECT_EQ(bad.maxStreamLength(), 0);
    EXPECT_EQ(bad.internalPointer(), nullptr);
    EXPECT_EQ(QZavoAudioSignal::Decoder::configFromMimeType("audio/aac"), "AAC");
    EXPECT_TRUE(QZavoAudioSignal::Decoder::configFromMimeType("audio/AAC").isNull());
}

// Recording: a writer appends blocks while a reader reads; destroying the open pipe returns at
// once, and every captured block reaches the signal.
TEST(AudioPipe, NeverLosesACapturedBlock) {
    QZavoAudioSignal s(QZavoAudioFormat(48000, 2, 16));
    const long long blocks = 400, frames = 512;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::vector<float> buffer(4096 * 2);
        while (!done) s.getSamples(buffer.data(), std::max(0LL, s.numSamples() - 4096), 4096, 1);
    });
    auto *pipe = new QZavoAudioSignal::Pipe(s, 0);
    ASSERT_TRUE(pipe->isValid());
    std::vector<float> block(size_t(frames * 2));
    for (long long b = 0; b < blocks; ++b) {
        for (long long f = 0; f < frames; ++f) {
            const float v = float((b * frames + f) % 30000) / 32768.0f;
            block[size_t(2 * f)] = v;
            block[size_t(2 * f + 1)] = -v;
        }
        ASSERT_EQ(pipe->appendSamples(block.data(), frames), frames) << b;
    }
    QElapsedTimer timer;
    timer.start();
    delete pipe;
    EXPECT_LT(timer.elapsed(), 200);
    ASSERT_TRUE(QZavoAudioSignal::Pipe::waitForDisposals(10000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    done = true;
    reader.join();
    ASSERT_EQ(s.numSamples(), blocks * frames);
    const QList<float> all = s.samples(0, blocks * frames);
    for (long long i = 0; i < blocks * frames; ++i) {
        const float v = float(i % 30000) / 32768.0f;
        ASSERT_EQ(all[qsizetype(2 * i)], v) << i;
        ASSERT_EQ(all[qsizetype(2 * i + 1)], -v) << i;
    }
    // The signal takes edits again.
    float frame[2] = {0, 0};
    EXPECT_TRUE(s.appendSamples(frame, 1));
}

TEST(AudioPipe, DestroyingAnOpenPipeReturnsAtOnce) {
    QZavoAudioSignal s = ramp(10);
    auto *pipe = new QZavoAudioSignal::Pipe(s, 0);
    ASSERT_TRUE(pipe->isValid());
    float frames[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    ASSERT_EQ(pipe->appendSamples(frames, 4), 4);
    // A reader holds the signal: the close must wait for it, the destructor must not.
    ASSERT_TRUE(AUDIOSIGNAL_GetReadAccess(s));
    QElapsedTimer timer;
    timer.start();
    delete pipe;
    EXPECT_LT(timer.elapsed(), 100);
    QThread::msleep(50);
    EXPECT_EQ(QZavoAudioSignal::Pipe::pendingDisposals(), 1);
    EXPECT_TRUE(AUDIOSIGNAL_PipeActive(s));
    // Qt names the system thread after the object (cut to 15 characters).
    bool named = false;
    for (const QFileInfo &task : QDir("/proc/self/task").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(task.filePath() + "/comm");
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == QByteArray("QZavoAudioSignal::Pipe::Disposer").left(15))
            named = true;
    }
    EXPECT_TRUE(named);
    EXPECT_FALSE(QZavoAudioSignal::Pipe::waitForDisposals(20));
    AUDIOSIGNAL_ReleaseReadAccess(s);
    EXPECT_TRUE(QZavoAudioSignal::Pipe::waitForDisposals(10000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(QZavoAudioSignal::Pipe::pendingDisposals(), 0);
    EXPECT_EQ(s.numSamples(), 14);
    QZavoAudioSignal::Pipe again(s, 0);
    EXPECT_TRUE(again.isValid());
}

// The library's last finalisation waits for pipes still closing on their own threads.
TEST(AudioPipe, FinalizeWaitsForClosingPipes) {
    QZavoAudioSignal s = ramp(10);
    auto *pipe = new QZavoAudioSignal::Pipe(s, 10);
    std::vector<float> block(2 * 512, 0.75f);
    ASSERT_EQ(pipe->appendSamples(block.data(), 512), 512);
    // A reader on another thread holds the signal for 200 ms: the close has to wait for it.
    std::atomic<bool> holding{false};
    std::thread reader([&] {
        AUDIOSIGNAL_GetReadAccess(s);
        holding = true;
        QThread::msleep(200);
        AUDIOSIGNAL_ReleaseReadAccess(s);
    });
    while (!holding) QThread::msleep(1);
    delete pipe;
    const int starts = QTZAVOCORE_InitializeCount();
    for (int i = 0; i < starts; ++i) QTZAVOCORE_Finalize();
    EXPECT_EQ(QTZAVOCORE_InitializeCount(), 0);
    EXPECT_EQ(QZavoAudioSignal::Pipe::pendingDisposals(), 0);
    EXPECT_FALSE(AUDIOSIGNAL_PipeActive(s));
    reader.join();
    for (int i = 0; i < starts; ++i) QTZAVOCORE_Initialize();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(s.numSamples(), 522);
    EXPECT_EQ(s.getSample(1, 521), 0.75f);
}
