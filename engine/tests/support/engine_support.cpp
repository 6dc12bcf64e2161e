#include "support/engine_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace enginetest {

TempDir::TempDir() {
    std::string base = std::filesystem::temp_directory_path().string() + "/zavo_engine_XXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) ADD_FAILURE() << "mkdtemp failed";
    dir_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void Run(const std::string& command) {
    int rc = std::system(command.c_str());
    ASSERT_EQ(rc, 0) << "command failed: " << command;
}

std::string MakeWav(const TempDir& dir, const std::string& name, double seconds, int rate, int channels, int bits) {
    std::string path = dir.path(name);
    char cmd[1024];
    std::snprintf(cmd, sizeof cmd, "sox -q -n -r %d -c %d -b %d '%s' synth %g sine 440 2>&1", rate, channels, bits,
                  path.c_str(), seconds);
    Run(cmd);
    return path;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

Recorder::Recorder(_ZAVOAUDIO* h) : h_(h) {
    if (h_)
        ZAVOAUDIO_AddEventHandler(h_, handler, this);
    else
        ZKNOTIFY_AddDefaultHandler(handler, this, 0);
}

Recorder::~Recorder() {
    if (h_)
        ZAVOAUDIO_DelEventHandler(h_, handler, this);
    else
        ZKNOTIFY_DelDefaultHandler(handler, this);
}

int Recorder::handler(_EVENT_NOTIFICATION* event, void* context) {
    auto* self = static_cast<Recorder*>(context);
    std::lock_guard<std::mutex> guard(self->mutex_);
    self->kinds_.push_back(event->kind);
    for (auto& a : self->answers_)
        if (a.first == event->kind) return a.second;
    return 1;
}

int Recorder::count(int kind) const {
    std::lock_guard<std::mutex> guard(mutex_);
    int n = 0;
    for (int k : kinds_) n += k == kind;
    return n;
}

std::vector<int> Recorder::kinds() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return kinds_;
}

void Recorder::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    kinds_.clear();
}

void Recorder::answer(int kind, int value) {
    std::lock_guard<std::mutex> guard(mutex_);
    answers_.emplace_back(kind, value);
}

MainLoop::MainLoop() { ZKNOTIFY_AddDefaultHandler(handler, this, 0); }
MainLoop::~MainLoop() { ZKNOTIFY_DelDefaultHandler(handler, this); }

int MainLoop::handler(_EVENT_NOTIFICATION* event, void* context) {
    if (event->kind != ZKNOTIFY_POSTTOMAINTHREAD3) return 1;
    auto* self = static_cast<MainLoop*>(context);
    auto* call = static_cast<_ZKPOSTEDCALL*>(event->payload2);
    std::lock_guard<std::mutex> guard(self->mutex_);
    self->calls_.push_back(Call{reinterpret_cast<FUNCTION_POST_ROUTINE_3>(event->payload1),
                                {call->arguments[0], call->arguments[1], call->arguments[2]}});
    call->accepted = 1;
    return 1;
}

int MainLoop::pending() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<int>(calls_.size());
}

int MainLoop::pump() {
    int n = 0;
    for (;;) {
        Call c;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (calls_.empty()) return n;
            c = calls_.front();
            calls_.pop_front();
        }
        c.routine(c.a[0], c.a[1], c.a[2]);
        ++n;
    }
}

_AUDIOSIGNAL* ConstantSignal(int rate, int channels, int64_t frames, float value) {
    _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=%d,nc=%d", rate, channels);
    std::vector<float> v(static_cast<size_t>(std::max<int64_t>(frames, 0) * channels), value);
    AUDIOSIGNAL_GetWriteAccess(s);
    if (frames > 0) _AUDIOSIGNAL_AppendInterleaved(s, v.data(), frames);
    AUDIOSIGNAL_ReleaseWriteAccess(s);
    return s;
}

std::vector<float> Samples(_ZAVOAUDIO* h) {
    int64_t n = ZAVOAUDIO_NumSamples(h);
    int c = ZAVOAUDIO_NumChannels(h);
    std::vector<float> out(static_cast<size_t>(std::max<int64_t>(n, 0) * c));
    if (n > 0) {
        EXPECT_EQ(ZAVOAUDIO_GetSamples(h, 0, out.data(), n), n);
    }
    return out;
}

} // namespace enginetest
