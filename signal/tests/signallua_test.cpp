// The Lua module, driven by the lua5.3 interpreter the way a script author would use it.
#include "support/tool_files.h"

#include "zavosignal/audio_regionedit.h"
#include "zavosignal/audio_regionquery.h"
#include "zavosignal/audio_signal.h"
#include "zavosignal/audio_signalio.h"
#include "zavosignal/audio_signaltools.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using namespace sigtest;

namespace {

// Folder of the library under test (the module is loaded from there by require).
std::string libraryFolder() {
    Dl_info info{};
    EXPECT_NE(dladdr(reinterpret_cast<void*>(&AUDIOSIGNAL_NewEx), &info), 0);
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

// Runs a script with the module on the search path; answers its output (exit status in status).
std::string runLua(const ToolDir& dir, const std::string& body, int* status) {
    const std::string script = dir.path("script.lua");
    std::ofstream(script) << "package.cpath = '" << libraryFolder() << "/?.so;' .. package.cpath\n"
                          << "require 'libzavosignal'\n"
                          << body;
    std::string out;
    FILE* p = popen((sanitizerPreload() + "lua5.3 " + script + " 2>&1").c_str(), "r");
    EXPECT_NE(p, nullptr) << "lua5.3 is needed";
    if (!p) return out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p))
        out += buffer;
    *status = pclose(p);
    return out;
}

} // namespace

TEST(SignalLua, ScriptsCreateInspectAndGuardSignals) {
    ToolDir dir("siglua");
    int status = -1;
    const std::string out = runLua(dir, R"(
local s = libzavosignal.new("sr=48000,nc=2,nbits=16")
local info = s:getInfo()
print("info", info.NumSamples, info.SampleRate, info.NumChannels, info.BitsPerSample)
print("silence", s:appendSilence(40))
local a = s:getSamples(0, 100)
print("count", #a, a.count)
print("huge", #s:getSamples(0, 1 << 40), #s:getSamples(math.mininteger, 4), #s:getSamples(50, 10), #s:getSamples(0, -3))
local other = s:duplicate()
print("gains", s:mixPaste(other, 0, 10, {1.0}))
print("mixed", s:mixPaste(other, 0, 10, {0.5, 0.5}))
print("wrongtype", pcall(s.getSamples, s, "x", 1))
print("wrongself", pcall(s.getInfo, 42))
print("badopen", libzavosignal.open("/nonexistent/file.wav"))
print("badnew", libzavosignal.new("sr=abc,nc=0"))
print(tostring(s):match("^AUDIOSIGNAL object at") ~= nil)
getmetatable(s).__gc(s)
print("gone", s:getInfo())
print("gone2", s:save("x.wav"))
)",
                                     &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("info\t0\t48000\t2\t16"), std::string::npos) << out;
    EXPECT_NE(out.find("silence\ttrue\tnil"), std::string::npos) << out;
    EXPECT_NE(out.find("count\t80\t80"), std::string::npos) << out;
    EXPECT_NE(out.find("huge\t80\t8\t0\t0"), std::string::npos) << out;
    EXPECT_NE(out.find("gains\tnil\tchannelGains too small."), std::string::npos) << out;
    EXPECT_NE(out.find("mixed\ttrue\tnil"), std::string::npos) << out;
    EXPECT_NE(out.find("wrongtype\tfalse"), std::string::npos) << out;
    EXPECT_NE(out.find("wrongself\tfalse"), std::string::npos) << out;
    EXPECT_NE(out.find("badopen\tnil\tUnable to open AUDIOSIGNAL."), std::string::npos) << out;
    EXPECT_NE(out.find("badnew\tnil\tUnable to create AUDIOSIGNAL."), std::string::npos) << out;
    EXPECT_NE(out.find("\ntrue\n"), std::string::npos) << out;
    EXPECT_NE(out.find("gone\tnil\tInvalid AUDIOSIGNAL"), std::string::npos) << out;
    EXPECT_NE(out.find("gone2\tnil\tInvalid AUDIOSIGNAL"), std::string::npos) << out;
}

TEST(SignalLua, OpenCutTransformAndSaveReadBySox) {
    ToolDir dir("siglua");
    const std::string in = dir.path("in.wav"), out = dir.path("out.wav");
    ASSERT_TRUE(dir.run("sox -n -r 8000 -c 1 -b 16 " + in + " synth 1 sine 440 gain -6"));
    int status = -1;
    const std::string text = runLua(dir, "local s = assert(libzavosignal.open('" + in + "'))\n" +
                                             "local part = assert(s:cut(0, 100))\n"
                                             "print('cut', part:getInfo().NumSamples, s:getInfo().NumSamples)\n"
                                             "local t = assert(s:applyTransform('gain[lineargain=0.5]'))\n"
                                             "print('saved', t:save('" + out + "'))\n"
                                             "local st = t:getStats()\n"
                                             "print('stats', st.rms[1] < 0, #st.max)\n",
                                     &status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("cut\t100\t7900"), std::string::npos) << text;
    EXPECT_NE(text.find("saved\ttrue\tnil"), std::string::npos) << text;
    EXPECT_NE(text.find("stats\ttrue\t1"), std::string::npos) << text;
    ASSERT_TRUE(dir.run("sox " + in + " -t s16 " + dir.path("in.raw")));
    ASSERT_TRUE(dir.run("sox " + out + " -t s16 " + dir.path("out.raw")));
    const std::vector<int16_t> a = dir.readS16("in.raw"), b = dir.readS16("out.raw");
    ASSERT_EQ(b.size() + 100, a.size());
    for (size_t i = 0; i < b.size(); ++i)
        ASSERT_NEAR(b[i], a[i + 100] * 0.5, 1.0) << i;
}

TEST(SignalLua, OpenKeepsRegionsThroughASaveUnlessAskedNotTo) {
    ToolDir dir("siglua");
    const std::string in = dir.path("marked.wav");
    {
        std::vector<float> samples(16000, 0.25f);
        _audio_format f;
        AUDIO_FormatEx(&f, 8000, 1, 16);
        _AUDIOSIGNAL* s = AUDIOSIGNAL_NewEx(f);
        ASSERT_EQ(AUDIOSIGNAL_AppendSamples(s, samples.data(), 16000), 16000);
        ASSERT_NE(AUDIOSIGNAL_AddRegion(s, "Verse", "words", 0.5, 1.0), nullptr);
        ASSERT_EQ(AUDIOSIGNAL_SaveEx(s, in.c_str(), "WAV[nbits=16]", 0, nullptr), 1);
        AUDIOSIGNAL_Destroy(s);
    }
    int status = -1;
    const std::string text = runLua(dir,
                                    "assert(libzavosignal.open('" + in + "')):save('" + dir.path("kept.wav") +
                                        "')\n"
                                        "assert(libzavosignal.open('" + in + "', 'readregions=0,readmeta=0')):save('" +
                                        dir.path("bare.wav") + "')\n",
                                    &status);
    EXPECT_EQ(status, 0) << text;
    for (const auto& [name, regions] : {std::pair{"kept.wav", 1}, std::pair{"bare.wav", 0}}) {
        _AUDIOSIGNAL* back = AUDIOSIGNAL_OpenEx(dir.path(name).c_str(), "AUTO", AUDIOSIGNAL_OPEN_READREGIONS,
                                                nullptr, nullptr, nullptr);
        ASSERT_NE(back, nullptr) << name;
        EXPECT_EQ(AUDIOSIGNAL_CountTotalRegions(back), regions) << name;
        AUDIOSIGNAL_Destroy(back);
    }
}
