#include "cli/convert_tool.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace QZavo;

namespace {

TEST(ConvertNames, OutputNames) {
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    QDir(root).mkpath("x");
    QDir(root).mkpath("y");
    QDir(root).mkpath("out");
    const struct {
        QStringList inputs;
        bool atInput;
        QStringList outputs;  // in input order
    } cases[] = {
        {{"a.wav"}, false, {"out/a.flac"}},
        {{"song.live.wav"}, false, {"out/song.flac"}},
        {{"a.wav", "a.mp3"}, false, {"out/a_wav.flac", "out/a_mp3.flac"}},
        {{"take", "take.wav"}, false, {"out/take__1.flac", "out/take_wav.flac"}},
        {{"x/a.wav", "y/b.wav"}, true, {"x/a.flac", "y/b.flac"}},
        {{"x/a.wav", "y/a.wav"}, false, {"out/a_wav.flac", "out/a_wav.flac"}},
        {{"x/näme with blank.wav"}, false, {"out/näme with blank.flac"}},
    };
    for (const auto &c : cases) {
        ConvertOptions options;
        options.outputAtInput = c.atInput;
        QStringList files;
        for (const QString &in : c.inputs) files.append(root + "/" + in);
        deriveOutputNames(files, "flac", c.atInput ? root : root + "/out", root, &options);
        for (int i = 0; i < files.size(); ++i)
            EXPECT_EQ(options.outputs.value(files[i]), root + "/" + c.outputs[i]) << c.inputs.join(' ').toStdString();
        int width = 0;
        for (const QString &o : c.outputs) width = std::max(width, int(o.size()) - (c.atInput ? 0 : 4));
        EXPECT_EQ(options.labelWidth, width) << c.inputs.join(' ').toStdString();
    }
}

TEST(ConvertNames, CollisionsAndSelfOverwriteAreErrors) {
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    QFile f(root + "/a.wav");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ConvertOptions options;
    options.outputs.insert(root + "/x/a.wav", root + "/a_wav.flac");
    options.outputs.insert(root + "/y/a.wav", root + "/a_wav.flac");
    const QString collision = checkOutputs(options);
    EXPECT_TRUE(collision.contains("x/a.wav") && collision.contains("y/a.wav")) << collision.toStdString();
    ConvertOptions self;
    self.outputs.insert(root + "/a.wav", root + "/./a.wav");
    EXPECT_TRUE(checkOutputs(self).isEmpty());  // without -w it is skipped as existing
    self.allowOverwrite = true;
    EXPECT_FALSE(checkOutputs(self).isEmpty());
}

TEST(ConvertNames, OnlyLocalNamesConvert) {
    const struct {
        const char *name;
        bool ok;
    } cases[] = {{"a.wav", true},          {"/abs/a b.wav", true},      {"file:///tmp/a.wav", true},
                 {"dir/x://y.wav", true},  {"popen://rm -rf x", false}, {"stream:///a.mka|stream=1", false},
                 {"list://a", false},      {"qiodevice://0x1", false},  {"https://h/a.mp3", false},
                 {"", false},              {"://x", false},             {"file://", false}};
    for (const auto &c : cases) EXPECT_EQ(isConvertibleName(QString::fromUtf8(c.name)), c.ok) << c.name;
}

}  // namespace
