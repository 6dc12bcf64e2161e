#include "cli/stats_renderers.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryFile>

#include <cmath>
#include <limits>
#include <memory>

using namespace QZavo;

namespace {

StatsColumn column(const char *key, const char *title, const char *unit, int scope = PerChannel, int precision = 2) {
    return StatsColumn{QString::fromUtf8(key).replace('_', '-'), QString::fromUtf8(key), QString::fromUtf8(title),
                       QString::fromUtf8(unit), scope, precision};
}

// One row per channel of each file; cell values are channel + column / 10 + file offset.
StatsTable table(const QList<QPair<QString, int>> &files, const QList<StatsColumn> &columns) {
    StatsTable t;
    t.columns = columns;
    double base = 0;
    for (const auto &[name, channels] : files) {
        for (int ch = 0; ch < channels; ++ch) {
            StatsRow row;
            row.fileName = name;
            row.channel = ch;
            row.channels = channels;
            row.sampleRate = 48000;
            row.label = channels > 1 ? QStringLiteral("ch%1 of %2").arg(ch).arg(name) : name;
            for (int c = 0; c < columns.size(); ++c) row.cells.append(StatsCell{true, base + ch + c / 10.0});
            t.rows.append(row);
        }
        base += 10;
    }
    return t;
}

TEST(Renderers, TextEdgeCases) {
    const StatsColumn peak = column("sample_peak", "Sample Peak", "dBFS");
    const StatsColumn rms = column("rms", "RMS", "", PerChannel, 1);
    const StatsColumn dc = column("dc", "DC", "", PerChannel, 0);
    StatsTable invalid = table({{"a.wav", 1}}, {peak, rms});
    invalid.rows[0].cells[1].valid = false;
    invalid.rows[0].cells.removeLast();
    invalid.rows[0].cells.append(StatsCell{false, 1});
    const struct {
        const char *what;
        StatsTable table;
        int kind;
        int orientation;
        const char *expected;
    } cases[] = {
        {"one mono file, one statistic", table({{"a.wav", 1}}, {peak}), Plain, Auto, "0.00\n"},
        {"one stereo file, one statistic", table({{"a.wav", 2}}, {peak}), Plain, Auto, "ch0 0.00\nch1 1.00\n"},
        {"two mono files, one statistic", table({{"a.wav", 1}, {"b.wav", 1}}, {peak}), Plain, Auto,
         "a.wav 0.00\nb.wav 10.00\n"},
        {"one mono file, three statistics: transposed, no header", table({{"a.wav", 1}}, {peak, rms, dc}), Plain, Auto,
         "Sample Peak (dBFS)  0.00\nRMS                 0.1\nDC                  0\n"},
        {"two stereo files, two statistics", table({{"a.wav", 2}, {"b.wav", 2}}, {peak, rms}), Text, Auto,
         "              Sample Peak (dBFS)  RMS\n"
         "ch0 of a.wav  0.00                0.1\n"
         "ch1 of a.wav  1.00                1.1\n"
         "ch0 of b.wav  10.00               10.1\n"
         "ch1 of b.wav  11.00               11.1\n"},
        {"invalid cell", invalid, Text, FilesAsRows, "Sample Peak (dBFS)  RMS\n0.00                -\n"},
        {"same name from two folders: channel labels", table({{"a.wav", 2}, {"a.wav", 2}}, {peak}), Plain, Auto,
         "ch0 0.00\nch1 1.00\nch0 10.00\nch1 11.00\n"},
        {"statistics as rows", table({{"a.wav", 2}}, {peak}), Text, StatisticsAsRows,
         "                    ch0   ch1\nSample Peak (dBFS)  0.00  1.00\n"},
    };
    for (const auto &c : cases) {
        std::unique_ptr<StatsRenderer> r(createStatsRenderer(c.kind, c.orientation));
        EXPECT_EQ(r->render(c.table).toStdString(), std::string(c.expected)) << c.what;
    }
}

TEST(Renderers, Json) {
    const StatsColumn peak = column("sample_peak", "Sample Peak", "dBFS");
    const StatsColumn loud = column("loudness", "Loudness", "LUFS", Global);
    const StatsColumn rate = column("samplerate", "Rate", "Hz", FileProperty);
    StatsTable t = table({{"a.wav", 2}, {"a.wav", 1}, {"b.wav", 1}}, {peak, loud, rate});
    t.rows[2].channels = 7;  // ignored: the group takes its first row
    t.rows[0].cells[1].value = std::numeric_limits<double>::infinity();
    t.rows[3].cells[0].value = std::nan("");
    const QString text = JsonStatsRenderer().render(t);
    const QJsonObject doc = QJsonDocument::fromJson(text.toUtf8()).object();
    const QJsonArray files = doc.value("files").toArray();
    ASSERT_EQ(files.size(), 2);
    const QJsonObject a = files[0].toObject();
    EXPECT_EQ(a.value("name").toString(), "a.wav");
    EXPECT_EQ(a.value("channels").toInt(), 2);
    EXPECT_EQ(a.value("samplerate").toDouble(), 0.2);  // the measured property replaces the integer
    EXPECT_EQ(a.value("per_channel").toArray().size(), 3);
    EXPECT_TRUE(a.value("global").toObject().value("loudness").isNull());  // non-finite -> null
    EXPECT_TRUE(files[1].toObject().value("per_channel").toArray()[0].toObject().value("sample_peak").isNull());
    EXPECT_TRUE(text.contains("\n    \"files\": ["));

    // Only global statistics: no per_channel member.
    const QString onlyGlobal = JsonStatsRenderer().render(table({{"a.wav", 2}}, {loud}));
    EXPECT_FALSE(onlyGlobal.contains("per_channel"));
    EXPECT_TRUE(onlyGlobal.contains("\"global\""));

    // jq reads the document.
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(text.toUtf8());
    file.flush();
    QProcess jq;
    jq.start("jq", {"-e", ".files[0].per_channel[1].channel", file.fileName()});
    ASSERT_TRUE(jq.waitForFinished(20000)) << "jq must be installed";
    EXPECT_EQ(jq.exitCode(), 0);
    EXPECT_EQ(jq.readAllStandardOutput().trimmed(), "1");
}

TEST(Renderers, FormatValue) {
    EXPECT_EQ(formatStatValue(-3.14159, 2), "-3.14");
    EXPECT_EQ(formatStatValue(2.25, 1), "2.3");
    EXPECT_EQ(formatTextGrid({}, {}, {}), "\n");
}

}  // namespace
