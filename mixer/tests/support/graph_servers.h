#pragma once
// Private PipeWire (tests/servers/pipewire.sh) and JACK (tests/servers/jack.sh) servers for one test
// program, and the client environment that reaches them.

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zavotest {

class ScriptServer {
public:
    explicit ScriptServer(std::string script) : script_(std::move(script)) {}
    ~ScriptServer() { stop(); }
    const std::string& dir() const { return dir_; }
    bool running() const { return running_; }
    bool start()
    {
        if (running_)
            return true;
        if (dir_.empty()) {
            std::string base = std::filesystem::current_path().string() + "/" + script_ + "-XXXXXX";
            if (!mkdtemp(base.data()))
                return false;
            dir_ = base;
        }
        setenv("ZAVO_SERVER_OWNER", std::to_string(getpid()).c_str(), 1);
        running_ = std::system(command("start").c_str()) == 0;
        return running_;
    }
    void stop()
    {
        if (dir_.empty())
            return;
        (void)std::system(command("stop").c_str());
        running_ = false;
    }
    void remove()
    {
        stop();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }
    // The server's process id (the group leader for PipeWire).
    std::string pidFile() const { return dir_ + "/" + script_ + ".pid"; }

private:
    std::string command(const char* verb) const
    {
        return std::string("bash ") + ZAVO_MIXER_SERVERS_DIR "/" + script_ + ".sh " + verb + " " + dir_;
    }
    std::string script_;
    std::string dir_;
    bool running_ = false;
};

inline ScriptServer& pipewireServer()
{
    static ScriptServer s("pipewire");
    return s;
}

inline ScriptServer& jackServer()
{
    static ScriptServer s("jack");
    return s;
}

inline void usePipeWireEnvironment()
{
    const std::string runtime = pipewireServer().dir() + "/runtime";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("PIPEWIRE_RUNTIME_DIR", runtime.c_str(), 1);
    unsetenv("PIPEWIRE_REMOTE");
}

// One server name per test process: CTest runs the test programs side by side.
inline void useJackEnvironment()
{
    static const std::string name = "zavo_test_" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 0);
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
}

// The threads of this process whose name starts with prefix.
inline int countThreads(const std::string& prefix)
{
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    if (!d)
        return -1;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        n += name.compare(0, prefix.size(), prefix) == 0;
    }
    closedir(d);
    return n;
}

class PipeWireEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(pipewireServer().start()) << "the private PipeWire daemon did not start";
        usePipeWireEnvironment();
    }
    void TearDown() override { pipewireServer().remove(); }
};

class JackEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        useJackEnvironment();
        ASSERT_TRUE(jackServer().start()) << "the private JACK server did not start";
    }
    void TearDown() override { jackServer().remove(); }
};

} // namespace zavotest
