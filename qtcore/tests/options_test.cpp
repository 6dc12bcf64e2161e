#include "qtzavocore/qzavooptions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class Options : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "options_test";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) app = new QCoreApplication(argc, argv);
    }
    void SetUp() override {
        for (const char *n : {"mode", "x", "new", "debug", "rate", "output", "o"}) {
            QCommandLineOption o(QString::fromLatin1(n), QString());
            if (std::string(n) == "mode" || std::string(n) == "x" || std::string(n) == "rate" || std::string(n) == "output" || std::string(n) == "o")
                o.setValueName(QStringLiteral("v"));
            parser.addOption(o);
        }
    }
    static inline QCoreApplication *app = nullptr;
    QCommandLineParser parser;
};

TEST_F(Options, JsonMembersBecomeArguments) {
    parser.parse({QStringLiteral("prog")});
    const QByteArray json = R"({"mode":"dark","new":true,"debug":false,"x":5,"rate":1234567,"list":[1],"obj":{}})";
    EXPECT_EQ(QZavo::argumentsFromJson(json, parser, QString()),
              (QStringList{"--mode=dark", "--new", "--rate=1.23457e+06", "-x=5"}));
}

TEST_F(Options, CommandLineWinsAndRefusedNamesAreReported) {
    parser.parse({QStringLiteral("prog"), QStringLiteral("--mode"), QStringLiteral("light")});
    QStringList skipped;
    const QByteArray json = R"({"s":{"mode":"dark","output":"/tmp","o":"/x","new":null}})";
    EXPECT_EQ(QZavo::argumentsFromJson(json, parser, QStringLiteral("s"), {"output", "o"}, &skipped),
              QStringList{"--new"});
    EXPECT_EQ(skipped, (QStringList{"o", "output"}));
    EXPECT_TRUE(QZavo::argumentsFromJson(json, parser, QStringLiteral("missing")).isEmpty());
    EXPECT_TRUE(QZavo::argumentsFromJson("[1,2]", parser, QString()).isEmpty());
    bool valid = true;
    EXPECT_TRUE(QZavo::argumentsFromJson("{\"mode\":", parser, QString(), {}, nullptr, &valid).isEmpty());
    EXPECT_FALSE(valid);
}

TEST_F(Options, ParseWithFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("args.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"mode":"dark","new":true})");
    f.close();
    EXPECT_TRUE(QZavo::parseOptions(path, {QStringLiteral("prog"), QStringLiteral("a.wav")}, parser, QString()));
    EXPECT_EQ(parser.value(QStringLiteral("mode")), QStringLiteral("dark"));
    EXPECT_TRUE(parser.isSet(QStringLiteral("new")));
    EXPECT_EQ(parser.positionalArguments(), QStringList{"a.wav"});
    // Missing and broken files add nothing and answer false.
    QCommandLineParser other;
    EXPECT_FALSE(QZavo::parseOptions(dir.filePath("none"), {QStringLiteral("prog")}, other, QString()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{broken");
    f.close();
    EXPECT_FALSE(QZavo::parseOptions(path, {QStringLiteral("prog")}, other, QString()));
}

TEST_F(Options, LocateAndVariables) {
    EXPECT_TRUE(QZavo::locateConfigFile(QStringLiteral("no-such-file-here.arguments")).isEmpty());
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QFile f(QStringLiteral("here.arguments"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(QZavo::locateConfigFile(QStringLiteral("here.arguments")), QDir(dir.path()).absoluteFilePath("here.arguments"));
    EXPECT_EQ(QZavo::replaceVariables(QStringLiteral("$Current_Path/x")), QDir::currentPath() + "/x");
    EXPECT_TRUE(QZavo::replaceVariables(QStringLiteral("$unknown_variable")).isEmpty());
    QDir::setCurrent(old);
}

}  // namespace
