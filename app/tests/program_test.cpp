// The program tried as processes, in a fresh folder per test.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Result {
    int code = -1;
    std::string out, err;
};

std::string quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string readAll(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = QDir(dir.path()).canonicalPath();
    }
    // Runs the program in the test folder; `prefix` is shell text placed before it.
    Result run(const std::vector<std::string> &args, const std::string &prefix = "") {
        std::string cmd = "cd " + quote(root.toStdString()) + " && " + prefix + " " + quote(ZAVO_PROGRAM);
        for (const auto &a : args) cmd += " " + quote(a);
        const std::string outFile = (root + "/.stdout").toStdString(), errFile = (root + "/.stderr").toStdString();
        cmd += " >" + quote(outFile) + " 2>" + quote(errFile);
        const int status = std::system(("bash -c " + quote(cmd)).c_str());
        Result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = readAll(QString::fromStdString(outFile));
        r.err = readAll(QString::fromStdString(errFile));
        QFile::remove(QString::fromStdString(outFile));
        QFile::remove(QString::fromStdString(errFile));
        return r;
    }
    void sox(const std::string &args) {
        ASSERT_EQ(std::system(("cd " + quote(root.toStdString()) + " && sox -q " + args).c_str()), 0)
            << "sox must be installed";
    }
    QByteArray hashOf(const QString &name) {
        QFile f(root + "/" + name);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
    }
    QStringList entries(const QString &sub = ".") {
        return QDir(root + "/" + sub).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    void tone(const std::string &name, double seconds = 3) {
        sox("-n -r 48000 -c 2 -b 16 " + quote(name) + " synth " + std::to_string(seconds) +
            " sine 440 sine 660 vol 0.5");
    }
    QTemporaryDir dir;
    QString root;
};

TEST_F(Program, VersionHelpAndLists) {
    // The program's version option comes before the tools; the tool's own wins inside the tool.
    Result r = run({"--convert", "-h", "-v", "x.wav"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "zavoaudio 3.21\n");
    QFile args(root + "/zavoaudio.arguments");
    ASSERT_TRUE(args.open(QIODevice::WriteOnly));
    args.write(R"({"convert": {"v": true}})");
    args.close();
    r = run({"-C", "-h", "-x"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "zavoaudio 6.11.2\n");
    QFile::remove(args.fileName());

    r = run({"-C", "--help", "-R", "-x"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err.rfind("zavoaudio Format Conversion Tool - version 3.21\n\nUsage: zavoaudio --convert [options] <files> ...\n", 0), 0u) << r.err;
    size_t at = 0;
    for (const char *o : {"-v, --version", "Show version.", "-h, --help", "-x, --examples", "-R, --list-formats-read",
                          "-W, --list-formats-write", "-q, --silent", "-n, --dry-run", "-r, --recursive",
                          "-i, --output-at-input", "-w, --allow-overwrite", "-f, --from <AUTO>", "-t, --to <WAVPCM>",
                          "-M, --strip-metadata", "-K, --strip-markers", "-o, --output <.>", "Files to convert."}) {
        const size_t next = r.err.find(o, at);
        ASSERT_NE(next, std::string::npos) << o;
        at = next;
    }
    EXPECT_EQ(r.err.find("--convert "), r.err.find("--convert [options]"));  // hidden from the help

    r = run({"-C", "-x", "-q"});
    EXPECT_EQ(r.code, 0);
    int examples = 0;
    for (size_t p = 0; (p = r.err.find("\n           $ zavoaudio --convert ", p)) != std::string::npos; ++p) ++examples;
    EXPECT_EQ(examples, 7);
    EXPECT_NE(r.err.find("Example 2: Convert a RAW file"), std::string::npos);
    EXPECT_NE(r.err.find(" --from \"PCM[sr=16000,nc=1]\" audio.pcm --to WAVPCM\n\n"), std::string::npos);

    r = run({"-C", "-R", "-W"});
    EXPECT_NE(r.err.find("List of Read Filters"), std::string::npos);
    r = run({"-C", "-W"});
    EXPECT_NE(r.err.find("                         List of Write Filters                          \n"), std::string::npos);
    EXPECT_NE(r.err.find("\n    WAVPCM          "), std::string::npos);
}

TEST_F(Program, OtherToolsAndNoTool) {
    Result r = run({"--statistics"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Error: the statistics tool is not built yet.\n");
    r = run({});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("zavoaudio Editor - version 3.21\n\nUsage: zavoaudio [options] [Files...]"), std::string::npos);
    EXPECT_NE(r.err.find("the editor window is not built yet"), std::string::npos);
    r = run({"--help"});
    EXPECT_EQ(r.code, 0);
}

TEST_F(Program, OptionErrorsTouchNothing) {
    tone("a.wav");
    tone("b.wav");
    const struct {
        std::vector<std::string> args;
        const char *error;
    } cases[] = {
        {{"-C"}, "Error: Missing input files.\n"},
        {{"-C", "a.wav", "--to", "NOPE"},
         "Error: Incorrect format filter \"NOPE\". Check the list of supported formats with --list-formats-write .\n"},
        {{"-C", "a.wav", "--to", ""}, "Error: Incorrect format filter \"\"."},
        {{"-C", "*.flac"}, "Error: No files could be expanded from the input files \"*.flac ...\".\n"},
        {{"-C", "a.wav", "b.wav", "-o", "missing"}, "Error: When <source> expands to multiple files"},
        {{"-C", "a.wav", "b.wav", "-o", "a.wav"}, "Error: When <source> expands to multiple files"},
        {{"-C", "popen://touch pwned"}, "Error: Unsupported input"},
        {{"-C", "a.wav", "-o", "popen://touch pwned"}, "Error: Unsupported output"},
        {{"-C", "a.wav", "-w", "-o", "./a.wav"}, "is the input file itself"},
        {{"-C", "--bogus", "a.wav"}, "Unknown option 'bogus'"},
        {{"-C", "--datapath", ".", "a.wav"}, "Unknown option 'datapath'"},
        {{"-C", "a.wav", "-t"}, "Missing value after '-t'"},
    };
    for (const auto &c : cases) {
        const QStringList before = entries();
        const QByteArray hash = hashOf("a.wav");
        const Result r = run(c.args);
        EXPECT_EQ(r.code, 1) << c.error;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(entries(), before) << c.error;
        EXPECT_EQ(hashOf("a.wav"), hash);
    }
}

TEST_F(Program, ConvertsAndCrossChecksWithSox) {
    tone("a.wav");
    ASSERT_TRUE(QDir(root).mkpath("out"));
    Result r = run({"-C", "a.wav", "-o", "out"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("Converting a.wav -> out/a.wav finished! \n"), std::string::npos) << r.err;
    sox("a.wav -t raw a.raw");
    sox("out/a.wav -t raw b.raw");
    EXPECT_EQ(hashOf("a.raw"), hashOf("b.raw"));

    r = run({"-q", "-C", "a.wav", "-t", "WAVFLT", "-o", "f.wav"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    sox("a.wav -e floating-point -b 32 -t raw a.f32");
    sox("f.wav -e floating-point -b 32 -t raw f.f32");
    EXPECT_EQ(hashOf("a.f32"), hashOf("f.f32"));

    // The output name never chooses the format: a ".mp3" destination still gets WAVPCM.
    r = run({"-C", "a.wav", "-o", "named.mp3"});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(readAll(root + "/named.mp3").substr(0, 4), "RIFF");

    // Names with blanks, newlines and non-ASCII letters.
    tone("söng\nlive take.wav");
    r = run({"-C", "söng\nlive take.wav", "-t", "WAVFLT", "-o", "out"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(QFile::exists(root + "/out/söng\nlive take.wav"));
}

TEST_F(Program, SkipsOverwritesAndDryRuns) {
    tone("a.wav");
    ASSERT_TRUE(QDir(root).mkpath("out"));
    QFile old(root + "/out/a.wav");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    Result r = run({"-C", "a.wav", "-o", "out"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "File a.wav exists ... skiping! (use --allow-overwrite)!\n");
    EXPECT_EQ(readAll(root + "/out/a.wav"), "old");

    tone("b.wav");
    r = run({"-C", "-n", "a.wav", "b.wav", "-o", "out", "-w"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "Will convert a.wav -> out/a.wav\nWill convert b.wav -> out/b.wav\n");
    EXPECT_EQ(entries("out"), QStringList{"a.wav"});

    r = run({"-C", "-w", "*.wav", "-o", "out"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(readAll(root + "/out/a.wav"), "old");
    EXPECT_EQ(entries("out"), (QStringList{"a.wav", "b.wav"}));
}

TEST_F(Program, FirstFailureEndsTheRun) {
    QFile bad(root + "/a.wav");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("RIFF\x10\0\0\0WAVEjunk", 16);
    bad.close();
    QFile empty(root + "/b.wav");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    tone("c.wav");
    ASSERT_TRUE(QDir(root).mkpath("out"));
    for (const char *first : {"a.wav", "b.wav"}) {
        const Result r = run({"-C", first, "c.wav", "-t", "WAVFLT", "-o", "out"});
        EXPECT_EQ(r.code, 255) << first;
        EXPECT_TRUE(entries("out").isEmpty()) << entries("out").join(',').toStdString();
    }
    ASSERT_TRUE(QDir(root).mkpath("folder.wav"));
    EXPECT_EQ(run({"-C", "folder.wav", "-o", "out"}).code, 255);
    EXPECT_TRUE(entries("out").isEmpty());
}

TEST_F(Program, FileSizeLimitLeavesNothing) {
    tone("a.wav", 10);
    const Result r = run({"-C", "a.wav", "-o", "big.wav"}, "trap '' XFSZ; ulimit -f 256;");
    EXPECT_EQ(r.code, 255) << r.err;
    EXPECT_EQ(entries(), QStringList{"a.wav"});
}

TEST_F(Program, ArgumentsFileCannotRedirectOutputs) {
    ASSERT_TRUE(QDir(root).mkpath("in"));
    tone("in/a.wav");
    QFile args(root + "/zavoaudio.arguments");
    ASSERT_TRUE(args.open(QIODevice::WriteOnly));
    args.write(R"({"convert": {"output": "/tmp", "allow-overwrite": true, "i": true, "to": "WAVFLT", "q": true}})");
    args.close();
    const Result r = run({"-C", "in/a.wav"});
    EXPECT_EQ(r.code, 0);
    for (const char *name : {"\"output\"", "\"allow-overwrite\"", "\"i\""})
        EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Converting"), std::string::npos);  // "q" from the file holds
    EXPECT_TRUE(QFile::exists(root + "/a.wav"));
    ASSERT_EQ(std::system(("cd " + quote(root.toStdString()) + " && soxi -b a.wav > bits.txt").c_str()), 0);
    EXPECT_EQ(readAll(root + "/bits.txt"), "32\n");  // "to" from the file holds
}

TEST_F(Program, BrokenAndHugeArgumentsFilesAddNothing) {
    tone("a.wav");
    ASSERT_TRUE(QDir(root).mkpath("out"));
    QFile args(root + "/zavoaudio.arguments");
    for (const QByteArray &content : {QByteArray("{\"convert\": {\"to\": "), QByteArray("[1, 2]"),
                                      "{\"convert\": {\"to\": \"WAVFLT\", \"pad\": \"" + QByteArray(2 << 20, 'x') + "\"}}"}) {
        ASSERT_TRUE(args.open(QIODevice::WriteOnly | QIODevice::Truncate));
        args.write(content);
        args.close();
        const Result r = run({"-C", "-q", "-w", "a.wav", "-o", "out"});
        EXPECT_EQ(r.code, 0) << r.err;
        ASSERT_EQ(std::system(("cd " + quote(root.toStdString()) + " && soxi -b out/a.wav > bits.txt").c_str()), 0);
        EXPECT_EQ(readAll(root + "/bits.txt"), "16\n");  // the file's "to" never applied
    }
}

// Starts the program on a long file, waits for its first progress line, then sends a signal.
int signalMidway(const QString &root, const std::vector<std::string> &args, int sig, std::string *err) {
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(root.toLocal8Bit().constData()) != 0) _exit(120);
        dup2(pipeFd[1], 2);
        close(pipeFd[0]);
        std::vector<char *> argv{const_cast<char *>(ZAVO_PROGRAM)};
        for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(ZAVO_PROGRAM, argv.data());
        _exit(121);
    }
    close(pipeFd[1]);
    char buffer[256];
    bool sent = false;
    ssize_t n;
    while ((n = read(pipeFd[0], buffer, sizeof buffer)) > 0) {
        err->append(buffer, size_t(n));
        if (!sent && err->find('%') != std::string::npos) {
            kill(pid, sig);
            sent = true;
        }
    }
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

TEST_F(Program, SignalsKeepTheExistingOutput) {
    tone("long.wav", 600);
    QFile old(root + "/out.wav");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous content");
    old.close();
    const QByteArray hash = hashOf("out.wav");
    std::string err;
    EXPECT_EQ(signalMidway(root, {"-C", "-w", "long.wav", "-o", "out.wav"}, SIGINT, &err), 1);
    EXPECT_NE(err.find("Error: interrupted\n"), std::string::npos) << err;
    EXPECT_EQ(hashOf("out.wav"), hash);
    EXPECT_EQ(entries(), (QStringList{"long.wav", "out.wav"}));

    err.clear();
    EXPECT_EQ(signalMidway(root, {"-C", "-w", "long.wav", "-o", "out.wav"}, SIGKILL, &err), 1000 + SIGKILL);
    EXPECT_EQ(hashOf("out.wav"), hash);
}

}  // namespace
