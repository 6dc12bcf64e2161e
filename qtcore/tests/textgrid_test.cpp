#include "qtzavocore/qzavotextgridfile.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace {

using Grid = QZavoTextGridFile;

const char *kWordsPhones =
    "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n\nxmin = 0 \nxmax = 2 \ntiers? <exists> \n"
    "size = 2 \nitem []: \n    item [1]:\n        class = \"IntervalTier\" \n        name = \"words\" \n"
    "        xmin = 0 \n        xmax = 2 \n        intervals: size = 2 \n        intervals [1]:\n"
    "            xmin = 0 \n            xmax = 1 \n            text = \"hello\" \n        intervals [2]:\n"
    "            xmin = 1 \n            xmax = 2 \n            text = \"na\xC3\xAFve \xCA\x83\" \n"
    "    item [2]:\n        class = \"IntervalTier\" \n        name = \"phones\" \n        xmin = 0 \n"
    "        xmax = 2 \n        intervals: size = 2 \n        intervals [1]:\n            xmin = 0 \n"
    "            xmax = 0.5 \n            text = \"h\" \n        intervals [2]:\n            xmin = 0.5 \n"
    "            xmax = 2 \n            text = \"\" \n";

std::string run(const std::string &command) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

// Praat's own reading of a grid: tiers and their labelled intervals.
std::string praatDescribe(const QTemporaryDir &dir, const QString &path) {
    const QString script = dir.filePath("describe.praat");
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write("form Describe\n  sentence path x\nendform\nRead from file: path$\nn = Get number of tiers\n"
            "writeInfoLine: n\nfor i to n\n  name$ = Get tier name: i\n  appendInfoLine: name$\n"
            "  c = Get number of intervals: i\n  for j to c\n    t$ = Get label of interval: i, j\n"
            "    if t$ <> \"\"\n      tb = Get start time of interval: i, j\n"
            "      te = Get end time of interval: i, j\n"
            "      appendInfoLine: \"  \", fixed$(tb, 3), \" \", fixed$(te, 3), \" \", t$\n    endif\n"
            "  endfor\nendfor\n");
    f.close();
    return run("praat --run '" + script.toStdString() + "' '" + path.toStdString() + "' 2>&1");
}

void writeFile(const QString &path, const QByteArray &data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

TEST(TextGridFile, ReadsSortsAndSavesForPraat) {
    QTemporaryDir dir;
    const QString in = dir.filePath("in.TextGrid");
    writeFile(in, kWordsPhones);
    Grid grid(in);
    ASSERT_TRUE(grid.isValid());
    EXPECT_EQ(grid.items().keys(), (QStringList{"phones", "words"}));  // name order, phones first
    ASSERT_EQ(grid.intervals("words").size(), 2);
    EXPECT_EQ(grid.intervals("words").at(1).label, QString::fromUtf8("na\xC3\xAFve \xCA\x83"));
    EXPECT_DOUBLE_EQ(grid.intervals("phones").at(0).end, 0.5);
    EXPECT_TRUE(grid.intervals("nothing").isEmpty());

    const QString out = dir.filePath("out.TextGrid");
    ASSERT_TRUE(grid.save(out));
    EXPECT_EQ(praatDescribe(dir, out), "2\nphones\n  0 0.500 h\nwords\n  0 1.000 hello\n"
                                       "  1.000 2.000 na\xC3\xAFve \xCA\x83\n");
    Grid again(out);
    ASSERT_TRUE(again.isValid());
    EXPECT_EQ(again.intervals("words").at(1).label, grid.intervals("words").at(1).label);

    // A grid Praat saves reads here alike.
    const QString script = dir.filePath("make.praat");
    writeFile(script, "form Make\n  sentence out x\nendform\nCreate TextGrid: 0, 3, \"b a\", \"\"\n"
                      "Insert boundary: 1, 1.25\nSet interval text: 1, 2, \"late\"\n"
                      "Set interval text: 2, 1, \"all\"\nSave as text file: out$\n");
    const QString praatGrid = dir.filePath("praat.TextGrid");
    run("praat --run '" + script.toStdString() + "' '" + praatGrid.toStdString() + "' 2>&1");
    Grid fromPraat(praatGrid);
    ASSERT_TRUE(fromPraat.isValid()) << "praat did not write the grid";
    EXPECT_EQ(fromPraat.items().keys(), (QStringList{"a", "b"}));
    ASSERT_EQ(fromPraat.intervals("b").size(), 1);
    EXPECT_DOUBLE_EQ(fromPraat.intervals("b").at(0).begin, 1.25);
    EXPECT_EQ(fromPraat.intervals("a").at(0).label, QStringLiteral("all"));
}

TEST(TextGridFile, ItemsEditingAndEmptySave) {
    QTemporaryDir dir;
    Grid grid;
    EXPECT_FALSE(grid.isValid());
    EXPECT_TRUE(grid.addItem("x"));
    EXPECT_FALSE(grid.addItem("x"));
    EXPECT_FALSE(grid.addInterval("y", {0, 1, "a"}));
    EXPECT_TRUE(grid.addInterval("x", {2, 3, "late"}));
    EXPECT_TRUE(grid.addInterval("x", {0, 1, "early"}));  // kept in the order added
    EXPECT_EQ(grid.intervals("x").at(0).label, QStringLiteral("late"));
    EXPECT_FALSE(grid.removeItem("y"));
    EXPECT_TRUE(grid.removeItem("x"));
    EXPECT_FALSE(grid.isValid());
    const QString empty = dir.filePath("empty.TextGrid");
    EXPECT_TRUE(grid.save(empty));
    EXPECT_TRUE(QFile::exists(empty));
    EXPECT_FALSE(grid.save(dir.filePath("missing/folder/x.TextGrid")));
}

TEST(TextGridFile, DevicesAndHostileInput) {
    QBuffer buffer;
    buffer.setData(kWordsPhones);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    Grid fromDevice(&buffer);
    EXPECT_TRUE(fromDevice.isValid());
    EXPECT_EQ(fromDevice.items().size(), 2);

    QBuffer closed;
    closed.setData(kWordsPhones);
    QBuffer writeOnly;
    ASSERT_TRUE(writeOnly.open(QIODevice::WriteOnly));
    for (QIODevice *device : {static_cast<QIODevice *>(&closed), static_cast<QIODevice *>(&writeOnly),
                              static_cast<QIODevice *>(nullptr)}) {
        Grid g(device);
        EXPECT_FALSE(g.isValid());
        EXPECT_TRUE(g.items().isEmpty());
    }

    QByteArray reversed(kWordsPhones);
    reversed.replace("xmin = 0.5 \n            xmax = 2", "xmin = 2.5 \n            xmax = 2");
    QByteArray longLabel(kWordsPhones);
    longLabel.replace("\"hello\"", "\"" + QByteArray(5000, 'L') + "\"");
    const QByteArray cases[] = {reversed, QByteArray(kWordsPhones).left(300), QByteArray(), QByteArray(3000, '\0'),
                                QByteArray("File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n"
                                           "xmin = 0\nxmax = 1\ntiers? <exists>\nsize = 1000000000\nitem []:\n")};
    for (const QByteArray &bytes : cases) {
        QBuffer b;
        b.setData(bytes);
        ASSERT_TRUE(b.open(QIODevice::ReadOnly));
        Grid g(&b);
        EXPECT_FALSE(g.isValid()) << bytes.left(80).toStdString();
        EXPECT_TRUE(g.items().isEmpty());
    }
    QBuffer b;
    b.setData(longLabel);
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    Grid g(&b);
    ASSERT_TRUE(g.isValid());
    EXPECT_EQ(g.intervals("words").at(0).label, QString(2048, QLatin1Char('L')));  // bounded
    EXPECT_FALSE(Grid(QStringLiteral("/nonexistent/grid.TextGrid")).isValid());
    EXPECT_FALSE(Grid(QDir::tempPath()).isValid());
}

}  // namespace
