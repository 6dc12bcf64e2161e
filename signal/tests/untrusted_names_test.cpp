// File names from users never run programs: every open of the library that takes a file name
// refuses "popen://" (at the top level and nested), while a real program-running handler is
// installed and the kit's trusted open shows that it would run.
#include "support/file_fixtures.h"
#include "support/log_capture.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_regionfilter.h"
#include "zavosignal/audio_signal.h"
#include "zavosignal/audio_signalio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// "popen://COMMAND" runs COMMAND through the shell and reads its output.
void* programOpen(const _ZKIOHANDLER*, const char* name, ZKIOOPENMODE, const char*) {
    const char* command = std::strstr(name, "://");
    return command ? ::popen(command + 3, "r") : nullptr;
}
int programClose(void* h) {
    return ::pclose(static_cast<FILE*>(h)) != -1 ? 1 : 0;
}
int64_t programRead(void* h, void* buffer, int64_t count) {
    return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), static_cast<FILE*>(h)));
}

_ZKIOHANDLER programHandler() {
    _ZKIOHANDLER h{};
    h.scheme = "popen";
    h.options.sequential = 1;
    h.open = programOpen;
    h.close = programClose;
    h.read = programRead;
    return h;
}

class UntrustedNames : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(ZKIO_AddIOHandler(&handler_), 1); }
    void TearDown() override { ZKIO_DelIOHandler(&handler_); }

    ScratchDir dir;

  private:
    static const _ZKIOHANDLER handler_;
};
const _ZKIOHANDLER UntrustedNames::handler_ = programHandler();

TEST_F(UntrustedNames, NoOpenOfAFileNameRunsAProgram) {
    const std::string marker = dir.path("marker");
    // The command would also print a valid headerless stream, so a reader would accept it.
    const std::string command = "popen://touch '" + marker + "'; head -c 4000 /dev/zero";
    writeFileBytes(dir.path("a.json"), {'{', '}'});
    const std::vector<std::string> names = {
        command,
        "POPEN://touch '" + marker + "'",
        "stream://" + command + "|audio-offset=0",
        "list://" + dir.path("a.json") + "|" + command,
    };
    _audio_format mono{};
    AUDIO_FormatEx(&mono, 8000, 1, 16);

    using Open = std::function<bool(const char*)>; // true when the open was refused
    const std::vector<std::pair<const char*, Open>> opens = {
        {"AUDIO_LoadFileEx AUTO", [](const char* n) { return !AUDIO_LoadFileEx(n, "AUTO", nullptr); }},
        {"AUDIO_LoadFileEx PCM16",
         [](const char* n) { return !AUDIO_LoadFileEx(n, "PCM16[sr=8000,nc=1]", nullptr); }},
        {"AUDIO_ProbeFileEx",
         [](const char* n) {
             return !AUDIO_ProbeFileEx(n, "PCM16[sr=8000,nc=1]", nullptr, nullptr, nullptr);
         }},
        {"AUDIO_CreateFileEx",
         [&](const char* n) {
             _audio_format f = mono;
             return !AUDIO_CreateFileEx(n, "PCM16", &f, 0, nullptr);
         }},
        {"AUDIOSIGNAL_OpenEx",
         [](const char* n) {
             return !AUDIOSIGNAL_OpenEx(n, "PCM16[sr=8000,nc=1]", 0, nullptr, nullptr, nullptr);
         }},
        {"AUDIOSIGNAL_CanOpenEx", [](const char* n) { return !AUDIOSIGNAL_CanOpenEx(n, "AUTO", nullptr); }},
        {"AUDIOSIGNAL_ProbeFileEx",
         [](const char* n) { return !AUDIOSIGNAL_ProbeFileEx(n, "AUTO", nullptr, nullptr, nullptr); }},
        {"AUDIOSIGNAL_SaveEx",
         [&](const char* n) {
             _AUDIOSIGNAL* s = AUDIOSIGNAL_NewEx(mono);
             const int saved = AUDIOSIGNAL_SaveEx(s, n, "PCM16", 0, nullptr);
             AUDIOSIGNAL_Destroy(s);
             return !saved;
         }},
        {"AUDIOSIGNAL_ReadRegionsEx",
         [&](const char* n) {
             _AUDIOSIGNAL* s = AUDIOSIGNAL_NewEx(mono);
             const int read = AUDIOSIGNAL_ReadRegionsEx(s, n, "JSON", 0);
             AUDIOSIGNAL_Destroy(s);
             return !read;
         }},
        {"AUDIO_ReadRegionsEx", [](const char* n) { return !AUDIO_ReadRegionsEx(nullptr, n, "JSON", 0); }},
    };
    for (const std::string& name : names) {
        for (const auto& [what, open] : opens) {
            SCOPED_TRACE(std::string(what) + " of " + name);
            LogCapture log;
            EXPECT_TRUE(open(name.c_str()));
            EXPECT_FALSE(std::filesystem::exists(marker));
        }
    }

    // The handler does run programs when opened through the trusted entry.
    _HFile* f = ZKIO_OpenTrusted(command.c_str(), "r");
    ASSERT_NE(f, nullptr);
    ZKIO_CloseFile(f);
    EXPECT_TRUE(std::filesystem::exists(marker));
}

} // namespace
