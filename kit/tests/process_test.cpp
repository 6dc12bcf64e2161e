// Process pipes: shell-free command lines, both directions, time-outs and closing.
#include "zavokit/zk_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

namespace {

std::string readAll(_ZKPOPENIO* p) {
    std::string text;
    char buffer[256];
    for (int64_t n; (n = ZKPOPENIO_ReadDataEx(p, buffer, sizeof buffer, 5000)) > 0;)
        text.append(buffer, size_t(n));
    return text;
}

TEST(ProcessPipe, ArgumentsAreSplitWithoutAShell) {
    const std::pair<const char*, const char*> cases[] = {
        {"printf %s| a b", "a|b|"},
        {"printf '%s|' \"a b\" 'c;d' e\\ f", "a b|c;d|e f|"},
        {"printf %s| \"say \\\"hi\\\"\" ''", "say \"hi\"||"},
        {"echo one; echo two $HOME > /dev/null", "one; echo two $HOME > /dev/null\n"}, // plain text
    };
    for (const auto& [command, output] : cases) {
        _ZKPOPENIO* p = ZKPOPENIO_Create("r", command);
        ASSERT_NE(p, nullptr) << command;
        EXPECT_EQ(readAll(p), output) << command;
        EXPECT_EQ(ZKPOPENIO_CloseEx(p, 1, 5000), 1);
    }
}

TEST(ProcessPipe, FindProgramResolvesLikeTheStartAndCreateExRunsThatFile) {
    char path[4096];
    ASSERT_EQ(ZKPOPENIO_FindProgram("printf '%s' x", path, int(sizeof path)), 1);
    char real[4096];
    ASSERT_NE(realpath("/usr/bin/printf", real), nullptr);
    EXPECT_STREQ(path, real);
    EXPECT_EQ(ZKPOPENIO_FindProgram("/usr/bin/../bin/printf", path, int(sizeof path)), 1);
    EXPECT_STREQ(path, real);
    for (const char* bad : {"", "  ", "'open", "no-such-program-here", "/tmp", "/proc/self/status"})
        EXPECT_EQ(ZKPOPENIO_FindProgram(bad, path, int(sizeof path)), 0) << bad;
    EXPECT_EQ(ZKPOPENIO_FindProgram("printf", path, 4), 0); // does not fit

    // The named file runs whatever the first argument says; that argument stays argv[0].
    _ZKPOPENIO* p = ZKPOPENIO_CreateEx("r", "anything %s| a b", real);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(readAll(p), "a|b|");
    EXPECT_EQ(ZKPOPENIO_CloseEx(p, 1, 5000), 1);
}

TEST(ProcessPipe, BothDirections) {
    _ZKPOPENIO* p = ZKPOPENIO_Create("rw", "cat");
    ASSERT_NE(p, nullptr);
    const std::string block(100000, 'x'); // more than a pipe holds: read while writing
    std::string back;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(ZKPOPENIO_WriteData(p, block.data(), 1000), 1000);
        char buffer[1000];
        ASSERT_EQ(ZKPOPENIO_ReadDataEx(p, buffer, sizeof buffer, 5000), 1000);
        back.append(buffer, sizeof buffer);
    }
    EXPECT_EQ(back, std::string(3000, 'x'));
    EXPECT_EQ(ZKPOPENIO_CloseWrite(p), 1);
    EXPECT_EQ(readAll(p), "");
    EXPECT_EQ(ZKPOPENIO_CloseEx(p, 1, 5000), 1);
}

TEST(ProcessPipe, ExitStatusAndAvailableBytes) {
    _ZKPOPENIO* p = ZKPOPENIO_Create("r", "sh -c 'printf abc; exit 3'");
    ASSERT_NE(p, nullptr);
    char buffer[3];
    ASSERT_EQ(ZKPOPENIO_ReadDataEx(p, buffer, 3, 5000), 3);
    EXPECT_EQ(ZKPOPENIO_GetBytesReadAvailable(p), 0);
    int status = 0;
    EXPECT_EQ(ZKPOPENIO_CloseEx2(p, 1, 5000, &status), 0);
    EXPECT_EQ(status, 3);
}

TEST(ProcessPipe, WritingToAProgramThatStoppedReadingFails) {
    _ZKPOPENIO* p = ZKPOPENIO_Create("w", "true");
    ASSERT_NE(p, nullptr);
    const std::string block(1 << 20, 'x');
    int64_t result = 0;
    for (int i = 0; i < 20 && result >= 0; ++i) // no SIGPIPE: the write fails instead
        result = ZKPOPENIO_WriteData(p, block.data(), int64_t(block.size()));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(ZKPOPENIO_CloseEx(p, 1, 5000), 1);
}

TEST(ProcessPipe, TimeOutsAndClosingARunningProgram) {
    _ZKPOPENIO* p = ZKPOPENIO_Create("rw", "sleep 30");
    ASSERT_NE(p, nullptr);
    const auto start = std::chrono::steady_clock::now();
    char buffer[8];
    EXPECT_EQ(ZKPOPENIO_ReadDataEx(p, buffer, sizeof buffer, 100), 0);
    EXPECT_EQ(ZKPOPENIO_CloseEx(p, 0, 0), 0); // terminated, not ended by itself
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ProcessPipe, RefusedCommandLines) {
    EXPECT_EQ(ZKPOPENIO_Create("rw", ""), nullptr);
    EXPECT_EQ(ZKPOPENIO_Create("rw", "printf 'open"), nullptr);
    EXPECT_EQ(ZKPOPENIO_Create("rw", "/nonexistent/program"), nullptr);
    EXPECT_EQ(ZKPOPENIO_Create("x", "cat"), nullptr);
    EXPECT_EQ(ZKPOPENIO_Create("rw", nullptr), nullptr);
    EXPECT_EQ(ZKPOPENIO_WriteData(nullptr, "a", 1), -1);
    EXPECT_EQ(ZKPOPENIO_CloseEx(nullptr, 1, 0), 0);
}

} // namespace
