#pragma once
// A private PulseAudio server for one test program (tests/servers/pulse.sh), and the client
// environment that reaches it: PULSE_SERVER, no autospawn, and a HOME whose .asoundrc routes ALSA
// through the pulse plug-in (or, with useFileAsoundrc, to a file over the null PCM).

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zavotest {

class SoundServer {
public:
    static SoundServer& instance()
    {
        static SoundServer s;
        return s;
    }
    const std::string& dir() const { return dir_; }
    bool start()
    {
        if (running_)
            return true;
        if (dir_.empty()) {
            std::string base = std::filesystem::current_path().string() + "/pulse-XXXXXX";
            if (!mkdtemp(base.data()))
                return false;
            dir_ = base;
        }
        const std::string cmd = std::string("bash ") + ZAVO_MIXER_SERVERS_DIR "/pulse.sh start " + dir_;
        running_ = std::system(cmd.c_str()) == 0;
        setClientEnvironment();
        return running_;
    }
    void stop()
    {
        if (!running_)
            return;
        const std::string cmd = std::string("bash ") + ZAVO_MIXER_SERVERS_DIR "/pulse.sh stop " + dir_;
        (void)std::system(cmd.c_str());
        running_ = false;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }
    void setClientEnvironment()
    {
        setenv("PULSE_CLIENTCONFIG", (dir_ + "/client.conf").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (dir_ + "/runtime").c_str(), 1);
        usePulseAsoundrc();
    }
    // ALSA reads its configuration once: drop the cached one so the next open reads HOME's.
    void usePulseAsoundrc()
    {
        setenv("PULSE_SERVER", ("unix:" + dir_ + "/runtime/pulse/native").c_str(), 1);
        setenv("HOME", (dir_ + "/home").c_str(), 1);
        snd_config_update_free_global();
    }
    // The pulse package's ALSA hook makes the default PCM the pulse plug-in whenever the server
    // answers, overriding the user's file: here the server is hidden (the control still reaches it).
    void useFileAsoundrc()
    {
        setenv("PULSE_SERVER", ("unix:" + dir_ + "/absent").c_str(), 1);
        setenv("HOME", (dir_ + "/filehome").c_str(), 1);
        snd_config_update_free_global();
    }
    std::string fileOutput() const { return dir_ + "/out.raw"; }
    // Runs a command with the client environment; returns its exit status.
    int run(const std::string& command) const { return std::system(command.c_str()); }
    ~SoundServer() { stop(); }

private:
    std::string dir_;
    bool running_ = false;
};

class SoundServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(SoundServer::instance().start()) << "the private PulseAudio server did not start"; }
    void TearDown() override { SoundServer::instance().stop(); }
};

} // namespace zavotest
