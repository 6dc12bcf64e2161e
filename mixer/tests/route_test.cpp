// Default gains, route identifiers and the JSON form of routes.
#include <gtest/gtest.h>

#include <qtzavomixer2/route.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryFile>

#include <vector>

using namespace QZavoMixer2;

namespace {

std::vector<float> cells(const float* g, int rows, int columns)
{
    return g ? std::vector<float>(g, g + rows * columns) : std::vector<float>();
}

} // namespace

TEST(Gains, Tables)
{
    const struct {
        bool output;
        int rows, columns;
        std::vector<float> expected;
    } rows[] = {
        {false, 1, 6, {1, 1, 1, 0, 1, 1}},
        {false, 2, 1, {1, 0}},
        {false, 2, 3, {1, 0, 0, 0, 1, 0}},
        {true, 2, 1, {0.5f, 0.5f}},
        {true, 1, 3, {1, 1, 1}},
        {true, 2, 4, {1, 0, 0.5f, 0.5f, 0, 1, 0.5f, 0.5f}},
        {true, 3, 2, {0.666667f, 0, 0, 0.666667f, 0.333333f, 0.333333f}},
        {true, 4, 2, {0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 0.5f}},
        {true, 6, 2, {0.266312f, 0, 0, 0.266312f, 0.188282f, 0.188282f, 0.188282f, 0.188282f, -0.238083f,
                      -0.119041f, 0.119041f, 0.238083f}},
        {true, 6, 4, {0.571429f, 0, 0, 0, 0, 0.571429f, 0, 0, 0.285714f, 0.285714f, 0, 0, 0.142857f, 0.142857f,
                      0.2f, 0.2f, 0, 0, 0.8f, 0, 0, 0, 0, 0.8f}},
        {true, 7, 1, {0.142857f, 0.142857f, 0.142857f, 0.142857f, 0.142857f, 0.142857f, 0.142857f}},
    };
    for (const auto& r : rows) {
        const float* g = r.output ? Gains::outputMixerGains(r.rows, r.columns, nullptr)
                                  : Gains::inputMixerGains(r.rows, r.columns, nullptr);
        EXPECT_EQ(cells(g, r.rows, r.columns), r.expected) << r.output << " " << r.rows << "x" << r.columns;
    }
    // Beyond 8 the buffer is filled.
    std::vector<float> buf(40, -1.0f);
    EXPECT_EQ(Gains::inputMixerGains(2, 9, buf.data()), buf.data());
    EXPECT_EQ(std::count(buf.begin(), buf.begin() + 18, 1.0f), 18);
    const float* id28 = Gains::inputMixerGains(2, 8, buf.data());
    EXPECT_NE(id28, buf.data());
    EXPECT_EQ(id28[0], 1.0f);
    EXPECT_EQ(id28[1], 0.0f);
    EXPECT_EQ(id28[9], 1.0f);
    EXPECT_EQ(Gains::outputMixerGains(10, 2, buf.data()), buf.data());
    EXPECT_EQ(std::count(buf.begin(), buf.begin() + 20, 1.0f), 20);
    Gains::outputMixerGains(2, 10, buf.data());
    EXPECT_EQ(buf[0], 1.0f);
    EXPECT_EQ(buf[11], 1.0f);
    EXPECT_EQ(buf[2], 0.0f);
    EXPECT_EQ(buf[19], 0.0f);
    EXPECT_EQ(Gains::outputMixerGains(2, 10, nullptr), nullptr);
    EXPECT_EQ(Gains::inputMixerGains(9, 9, nullptr), nullptr);
    EXPECT_EQ(Gains::inputMixerGains(0, 2, buf.data()), nullptr);
    EXPECT_EQ(Gains::outputMixerGains(2, -1, buf.data()), nullptr);
}

TEST(Route, Identifiers)
{
    EXPECT_EQ(Route(QStringLiteral("A"), 2, 2).routeId(), QStringLiteral("A_to_AudioWith2Channels"));
    EXPECT_EQ(Route(2, QStringLiteral("B"), 2).routeId(), QStringLiteral("AudioWith2Channels_to_B"));
    EXPECT_EQ(Route::makeRouteId(QStringLiteral("A"), 0, QStringLiteral("B")), QStringLiteral("A_to_B"));
    EXPECT_EQ(Route::makeRouteId(QString(), 0, QString()), QString());
    EXPECT_EQ(Route::makeRouteId(QString(), -3, QString()), QStringLiteral("AudioWith-3Channels"));
    Route big(QStringLiteral("A"), 40, 40);
    EXPECT_EQ(big.routeId(), QStringLiteral("A_to_AudioWith40Channels"));
    EXPECT_EQ(big.numInputs(), 32);
    EXPECT_EQ(big.numOutputs(), 32);
    EXPECT_EQ(big.gain(31, 31), 1.0f);
    EXPECT_EQ(big.gain(31, 30), 0.0f);
    EXPECT_EQ(big.gain(32, 0), 0.0f);
    EXPECT_TRUE(big.isActive());
    EXPECT_EQ(big.type(), Type::Input);
    // Negative counts give an empty matrix, never a negative size.
    Route negative(QStringLiteral("A"), -3, 2);
    EXPECT_EQ(negative.numInputs(), 0);
    EXPECT_EQ(negative.numOutputs(), 2);
    EXPECT_TRUE(negative.isValid());
    EXPECT_EQ(negative.gain(0, 0), 0.0f);
    EXPECT_EQ(Route(-1, QStringLiteral("B"), -1).toJson().value(QStringLiteral("gains")).toArray().size(), 0);
}

TEST(Route, SharingAndEdits)
{
    Route a(2, QStringLiteral("B"), 4);
    Route b = a;
    EXPECT_EQ(static_cast<const float*>(a), static_cast<const float*>(b));
    EXPECT_TRUE(b.setGain(0, 2, 0.25f));
    EXPECT_FALSE(b.setGain(2, 0, 1.0f));
    EXPECT_EQ(a.gain(0, 2), 0.5f);
    EXPECT_EQ(b.gain(0, 2), 0.25f);
    b.reset();
    EXPECT_EQ(b.gain(0, 2), 0.5f);
    Route empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(static_cast<const float*>(empty), nullptr);
}

TEST(Route, JsonRoundTripValidInJq)
{
    Route r(QStringLiteral("Mic"), 2, 3);
    r.setCreatedAt(QStringLiteral("2026-01-01"));
    const QJsonObject o = r.toJson();
    const Route back(o);
    EXPECT_EQ(back.toJson(), o);
    EXPECT_EQ(back.type(), Type::Input);

    QTemporaryFile f;
    ASSERT_TRUE(f.open());
    f.write(QJsonDocument(o).toJson());
    f.flush();
    QProcess jq;
    jq.start(QStringLiteral("jq"), {QStringLiteral("-e"), QStringLiteral(".gains | length == 6"), f.fileName()});
    ASSERT_TRUE(jq.waitForFinished(10000)) << "jq must be installed";
    EXPECT_EQ(jq.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(jq.exitCode(), 0) << jq.readAllStandardError().constData();

    // The empty route writes kind "invalid" and reads back valid with an empty identifier.
    const QJsonObject e = Route().toJson();
    EXPECT_EQ(e.value(QStringLiteral("kind")).toString(), QStringLiteral("invalid"));
    EXPECT_TRUE(e.value(QStringLiteral("gains")).toArray().isEmpty());
    const Route eb(e);
    EXPECT_TRUE(eb.isValid());
    EXPECT_TRUE(eb.routeId().isEmpty());
}

TEST(Route, JsonReading)
{
    auto parse = [](const char* text) {
        return Route(QJsonDocument::fromJson(QByteArray(text)).object());
    };
    const Route in = parse(R"({"id":"x","numInputChannels":2,"numOutputChannels":0,"numAudioChannels":2,"gains":[1,0,0,1]})");
    EXPECT_EQ(in.type(), Type::Input);
    EXPECT_EQ(in.numInputs(), 2);
    EXPECT_EQ(in.numOutputs(), 2);
    const Route loop = parse(R"({"kind":"LOOP","id":"a_to_b","numInputChannels":2,"numOutputChannels":2,"numAudioChannels":0,"gains":[1,1,1,1]})");
    EXPECT_EQ(loop.type(), Type::Loop);
    Route l2 = loop;
    l2.reset();
    EXPECT_EQ(l2.gain(0, 0), 0.0f);
    EXPECT_EQ(loop.gain(0, 0), 1.0f);
    const struct {
        const char* text;
        bool valid;
    } rows[] = {
        {R"({"id":"x","numInputChannels":-1,"numOutputChannels":0,"numAudioChannels":2,"gains":[]})", false},
        {R"({"id":"x","numInputChannels":1000000000,"numOutputChannels":0,"numAudioChannels":2,"gains":[]})", false},
        {R"({"id":"x","numInputChannels":2,"numOutputChannels":0,"numAudioChannels":33,"gains":[]})", false},
        {R"({"id":"x","numInputChannels":2,"numOutputChannels":0,"numAudioChannels":2})", false},
        {R"({"id":"x","numInputChannels":"2","numOutputChannels":0,"numAudioChannels":2,"gains":["a",true]})", true},
        {R"({"id":5,"numInputChannels":2.5,"numOutputChannels":0,"numAudioChannels":2,"gains":"no"})", true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(parse(r.text).isValid(), r.valid) << r.text;
    const Route texts = parse(rows[4].text);
    EXPECT_EQ(texts.numInputs(), 2); // "2" is not a number: rows from the audio count
    EXPECT_EQ(texts.gain(0, 0), 0.0f);
    EXPECT_TRUE(parse(rows[5].text).routeId().isEmpty());
    // A short array leaves the other cells at 0.0; a million entries fill the cells and stop.
    const Route shortGains = parse(R"({"id":"x","numInputChannels":2,"numOutputChannels":0,"numAudioChannels":2,"gains":[0.5]})");
    EXPECT_EQ(shortGains.gain(0, 0), 0.5f);
    EXPECT_EQ(shortGains.gain(1, 1), 0.0f);
    QJsonArray many;
    for (int i = 0; i < 1000000; ++i)
        many.append(0.25);
    QJsonObject o{{"id", "m"}, {"numInputChannels", 0}, {"numOutputChannels", 2}, {"numAudioChannels", 2}, {"gains", many}};
    const Route m(o);
    EXPECT_EQ(m.type(), Type::Output);
    EXPECT_EQ(m.toJson().value(QStringLiteral("gains")).toArray().size(), 4);
}
