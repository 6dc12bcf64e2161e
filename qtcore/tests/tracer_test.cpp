#include "qtzavocore/qzavotracer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRecursiveMutex>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "zavokit/zk_debug.h"

namespace {

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct QtMessages {
    static inline QStringList seen;
    QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { seen.append(text); });
    QtMessages() { seen.clear(); }
    ~QtMessages() { qInstallMessageHandler(previous); }
};

TEST(Tracer, LinesFollowActiveAndOutput) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trace.txt"));
    ASSERT_TRUE(QZavo::Tracer::setOutput(path));
    QZavo::Tracer::setActive(false);
    { QZavo::Tracer("Starting") << "dropped"; }
    EXPECT_TRUE(readAll(path).isEmpty());
    QZavo::Tracer::setActive(true);
    EXPECT_TRUE(QZavo::Tracer::isActive());
    {
        QZavo::Tracer t(QStringLiteral("Starting"));
        t << "job(" << 3 << "): open";
        t.flush();
        EXPECT_EQ(t.text(), QStringLiteral("job(3): open"));
    }
    { QZavo::Tracer() << "plain 100%"; }
    const QString text = QString::fromLocal8Bit(readAll(path));
    static const QRegularExpression lines(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: Starting job\\(3\\): open\\n"
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: plain 100%\\n$"));
    EXPECT_TRUE(lines.match(text).hasMatch()) << text.toStdString();

    EXPECT_FALSE(QZavo::Tracer::setOutput(dir.filePath(QStringLiteral("no/such/folder/t.txt"))));
    { QZavo::Tracer() << "lost"; }
    EXPECT_EQ(QString::fromLocal8Bit(readAll(path)), text);
    EXPECT_TRUE(QZavo::Tracer::clearOutput()); // no output
    ASSERT_TRUE(QZavo::Tracer::setOutput(path));
    EXPECT_TRUE(QZavo::Tracer::clearOutput());
    EXPECT_FALSE(QFile::exists(path));
    QZavo::Tracer::setActive(false);
}

TEST(Tracer, LockTimeOuts) {
    QTemporaryDir dir;
    ASSERT_TRUE(QZavo::Tracer::setOutput(dir.filePath(QStringLiteral("t.txt"))));
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        QZavo::Tracer::lock();
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QZavo::Tracer::unlock();
    });
    while (!held) std::this_thread::yield();
    {
        QtMessages messages;
        QZavo::Tracer::setActive(true);
        EXPECT_FALSE(QZavo::Tracer::isActive());
        EXPECT_FALSE(QZavo::Tracer::setOutput(dir.filePath(QStringLiteral("u.txt"))));
        EXPECT_FALSE(QZavo::Tracer::clearOutput());
        { QZavo::Tracer() << "to stderr"; }
        EXPECT_EQ(messages.seen, (QStringList{"QZavo::Tracer::setActive: Tracer fail to lock!",
                                              "QZavo::Tracer::isActive: Tracer fail to lock!",
                                              "QZavo::Tracer::setOutput: Tracer fail to lock!",
                                              "QZavo::Tracer::clearOutput: Tracer fail to lock!",
                                              "QZavo::Tracer::~Tracer: Tracer fail to lock!"}));
    }
    release = true;
    holder.join();
    // The recursive mutex lets its holder go on.
    QZavo::Tracer::mutex()->lock();
    EXPECT_FALSE(QZavo::Tracer::isActive());
    QZavo::Tracer::mutex()->unlock();
    EXPECT_TRUE(QZavo::Tracer::clearOutput());
}

struct LogLines {
    static inline std::vector<std::pair<int, std::string>> lines;
    _ZKLOGGER *logger = ZKLOG_CreateLogger(
        [](void *, int level, const char *text) { lines.emplace_back(level, text); }, nullptr);
    _ZKLOGGER *previous = ZKLOG_SetDefaultLogger(logger);
    LogLines() { lines.clear(); }
    ~LogLines() {
        ZKLOG_SetDefaultLogger(previous);
        ZKLOG_CloseLogger(logger);
    }
};

TEST(Logger, LevelsAndPercentSigns) {
    LogLines log;
    { QZavo::Logger(QZavo::Logger::Warning, QStringLiteral("disk 50% full")); }
    { QZavo::Logger(QZavo::Logger::Debug) << "n=" << 5; }
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], (std::pair<int, std::string>{4, "disk 50% full"}));
    EXPECT_EQ(log.lines[1], (std::pair<int, std::string>{16, "n=5"}));
    const int levels[] = {16, 8, 4, 2, 1};
    for (int t = 0; t < 5; ++t) EXPECT_EQ(QZavo::Logger::_translate(QZavo::Logger::Type(t)), levels[t]);
    log.lines.clear();
    { QZavo::Logger(QZavo::Logger::Type(9), QStringLiteral("odd")); }
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], (std::pair<int, std::string>{1, "Invalid logger type"}));
    EXPECT_EQ(log.lines[1], (std::pair<int, std::string>{1, "odd"}));
}

}  // namespace
