// A private sound server that tests/servers/<name>.sh runs in a fresh temporary folder; the server
// is stopped and the folder removed with this object. Needs ZAVO_MIXER_SERVERS_DIR.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

struct ScriptServer {
    std::string script;
    std::string dir;
    bool made = false; // the folder exists
    bool ok = false;   // the server started

    explicit ScriptServer(const char* name) : script(name)
    {
        dir = std::filesystem::temp_directory_path().string() + "/zavo-bench-" + script + "-XXXXXX";
        made = mkdtemp(dir.data()) != nullptr;
    }
    ~ScriptServer()
    {
        std::system(("bash " ZAVO_MIXER_SERVERS_DIR "/" + script + ".sh stop " + dir).c_str());
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    // Runs the start script; the caller sets what the script reads from the environment first.
    bool start()
    {
        ok = std::system(("bash " ZAVO_MIXER_SERVERS_DIR "/" + script + ".sh start " + dir).c_str()) == 0;
        return ok;
    }
};
