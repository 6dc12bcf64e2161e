// Helpers of the engine tests: fixtures made with sox, an event recorder and a main-loop stand-in.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "zavokit/zavokit.h"
#include "zavosignal/zavosignal.h"
#include "zavo/zavo.h"

namespace enginetest {

// A fresh folder under the temporary location, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

// Runs a shell command; fails the test when it does not succeed.
void Run(const std::string& command);
// A WAV made by sox: a sine of the given length.
std::string MakeWav(const TempDir& dir, const std::string& name, double seconds, int rate = 44100, int channels = 2,
                    int bits = 16);
void WriteFile(const std::string& path, const std::string& bytes);

// Records the kinds of the notices a document's dispatcher or the default handlers receive.
class Recorder {
public:
    explicit Recorder(_ZAVOAUDIO* h = nullptr); // null: the default handlers
    ~Recorder();
    int count(int kind) const;
    std::vector<int> kinds() const;
    void clear();
    // The answer given to this kind (1 by default).
    void answer(int kind, int value);

private:
    static int handler(_EVENT_NOTIFICATION* event, void* context);
    _ZAVOAUDIO* h_;
    mutable std::mutex mutex_;
    std::vector<int> kinds_;
    std::vector<std::pair<int, int>> answers_;
};

// Takes posted main-thread calls (kind 12) and runs them when pumped.
class MainLoop {
public:
    MainLoop();
    ~MainLoop();
    int pending() const;
    int pump();

private:
    static int handler(_EVENT_NOTIFICATION* event, void* context);
    struct Call {
        FUNCTION_POST_ROUTINE_3 routine;
        void* a[3];
    };
    mutable std::mutex mutex_;
    std::deque<Call> calls_;
};

// Interleaved samples of a document (whole signal).
std::vector<float> Samples(_ZAVOAUDIO* h);

// A signal of frames samples per channel, every one equal to value.
_AUDIOSIGNAL* ConstantSignal(int rate, int channels, int64_t frames, float value);

} // namespace enginetest
