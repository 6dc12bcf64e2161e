// Running the independent tools the file tests cross-check against (sox, ffmpeg, flac, ...).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Runs a tool quietly; a tool that fails or is missing fails the test.
inline void run(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    ASSERT_EQ(status, 0) << "a test tool must run: " << command;
}

// What a tool prints; withErrors adds its standard error.
inline std::string capture(const std::string& command, bool withErrors = true) {
    std::string out;
    if (FILE* p = popen((withErrors ? command + " 2>&1" : command).c_str(), "r")) {
        char buf[65536];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// What a tool prints on its standard output alone.
inline std::string captureStdout(const std::string& command) { return capture(command, false); }
