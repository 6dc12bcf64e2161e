// Helpers the device back-end tests share: error reports of a stream, a command's output, and a
// bounded wait for a condition.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <qtzavomixer2/rtaudio.h>

namespace zavotest {

// The errors a stream reported, by kind and text.
struct Reports {
    std::vector<std::pair<RtAudioErrorType, std::string>> list;
    std::mutex mutex;
    RtAudioErrorCallback callback()
    {
        return [this](RtAudioErrorType t, const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex);
            list.emplace_back(t, text);
        };
    }
    int count(RtAudioErrorType t)
    {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (auto& r : list)
            n += r.first == t;
        return n;
    }
    std::string last()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return list.empty() ? std::string() : list.back().second;
    }
};

// Standard output of a shell command.
inline std::string capture(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// Polls done every 10 ms for at most ms milliseconds.
inline bool waitFor(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace zavotest
