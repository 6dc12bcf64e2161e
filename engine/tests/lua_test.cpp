// The engine's Lua module, driven by the lua5.3 interpreter as a script author would use it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/engine_support.h"

using namespace enginetest;

namespace {

std::string libraryFolder() {
    Dl_info info{};
    EXPECT_NE(dladdr(reinterpret_cast<void*>(&ZAVOAUDIO_New), &info), 0);
    return std::filesystem::path(info.dli_fname).parent_path().string();
}

// In a sanitizer build the module needs the sanitizer's runtime loaded first in the interpreter,
// which is not built with it; its leaks are the interpreter's, not the module's.
std::string sanitizerPreload() {
#if defined(__SANITIZE_ADDRESS__)
    Dl_info info{};
    void* symbol = dlsym(RTLD_DEFAULT, "__asan_init");
    if (symbol && dladdr(symbol, &info) && info.dli_fname)
        return std::string("ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 LD_PRELOAD=") + info.dli_fname + " ";
#endif
    return "";
}

std::string runLua(const TempDir& dir, const std::string& body) {
    const std::string script = dir.path("script.lua");
    std::ofstream(script) << "package.cpath = '" << libraryFolder() << "/?.so;' .. package.cpath\n"
                          << "require 'libzavo'\n"
                          << body;
    std::string out;
    FILE* p = popen((sanitizerPreload() + "lua5.3 " + script + " 2>&1").c_str(), "r");
    EXPECT_NE(p, nullptr) << "lua5.3 is needed";
    if (!p) return out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    EXPECT_EQ(pclose(p), 0) << out;
    return out;
}

} // namespace

TEST(Lua, ScriptsCreateOpenAndSaveDocuments) {
    TempDir dir;
    const std::string wav = MakeWav(dir, "in.wav", 0.5, 22050, 2);
    const std::string out = runLua(dir, R"(
local d, e = libzavo.new()
print("new", d ~= nil, e, tostring(d):match("^ZAVOAUDIO object at ") ~= nil)
local d2 = libzavo.new("sr=44100,nc=2")
print("new2", d2 ~= nil)
print("missing", libzavo.open(")" + dir.path("missing.wav") + R"("))
local doc = libzavo.open(")" + wav + R"(")
print("open", doc ~= nil)
print("saveas", doc:save(")" + dir.path("out.wav") + R"(", "WAV"))
print("badself", pcall(doc.save, 5))
print("badname", pcall(doc.save, doc, {}))
doc = nil
d = nil
d2 = nil
collectgarbage()
print("done")
)");
    EXPECT_NE(out.find("new\ttrue\tnil\ttrue"), std::string::npos) << out;
    EXPECT_NE(out.find("new2\ttrue"), std::string::npos) << out;
    EXPECT_NE(out.find("missing\tnil\tUnable to open ZAVOAUDIO."), std::string::npos) << out;
    EXPECT_NE(out.find("open\ttrue"), std::string::npos) << out;
    EXPECT_NE(out.find("saveas\ttrue"), std::string::npos) << out;
    EXPECT_NE(out.find("badself\tfalse"), std::string::npos) << out;
    EXPECT_NE(out.find("badname\tfalse"), std::string::npos) << out;
    EXPECT_NE(out.find("done"), std::string::npos) << out;
    // sox reads the saved file back with the source's samples.
    FILE* p = popen(("sox '" + wav + "' -t raw - | cmp - <(sox '" + dir.path("out.wav") + "' -t raw -) && echo same")
                        .insert(0, "bash -c \"")
                        .append("\"")
                        .c_str(),
                    "r");
    ASSERT_NE(p, nullptr);
    char buf[64] = {0};
    const bool got = fgets(buf, sizeof buf, p) != nullptr;
    pclose(p);
    EXPECT_TRUE(got && std::string(buf).find("same") == 0) << buf;
}
