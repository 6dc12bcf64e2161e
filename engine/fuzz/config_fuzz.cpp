// Stored settings under the drawing configuration's key families: the input's lines become
// "key=value" settings (the first byte of a line picks the key prefix), the store is cleared of the
// previous input's values, then the defaults are registered again, the profile named by the first
// line is loaded (ratio 1 or 2) and applied to an editor state of a document with custom tracks.
#include <QGuiApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "zavo/zavo.h"
#include "zavo/zavo_config.h"
#include "zavo/zavo_config_apply.h"
#include "zavokit/zk_settings.h"
#include "zavosignal/audio_customtrack.h"
#include "zavosignal/zavosignal.h"

namespace {

constexpr const char* kPrefixes[] = {
    "app.zavoaudio.interface.",
    "app.zavoaudio.interface.aqua.",
    "app.zavoaudio.interface.aqua.color.",
    "app.zavoaudio.interface.aqua.option.",
    "app.zavoaudio.interface.aqua.fontsize.",
    "app.zavoaudio.interface.aqua.fontname.",
    "app.zavoaudio.interface.aqua.font_weight.",
    "app.zavoaudio.interface.fz.",
    "app.zavoaudio.interface.fz.color.",
    "libzavo.spectral.",
    "libzavo.spectral.narrow.",
    "libzavo.customtrack.",
    "libzavo.customtrack.fuzz_a.",
    "libzavo.draw.",
    "libzavo.draw.RegionTextFont.",
    "libzavo.zavocanvas.",
};
constexpr size_t kMaxLines = 64;
constexpr size_t kMaxLine = 16 * 1024;

std::vector<std::string> g_stored; // keys the previous input stored

struct Fixture {
    _ZAVOAUDIO* h = nullptr;
    _ZAVOSTATE* state = nullptr;
    Fixture() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "config_fuzz";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
        _AUDIOSIGNAL* s = AUDIOSIGNAL_New("sr=8000,nc=1");
        std::vector<float> v(800, 0.1f);
        AUDIOSIGNAL_GetWriteAccess(s);
        _AUDIOSIGNAL_AppendInterleaved(s, v.data(), 800);
        AUDIOSIGNAL_ReleaseWriteAccess(s);
        h = ZAVOAUDIO_NewFromSignalEx(s, false, 0);
        for (const char* id : {"fuzz_a", "fuzz_b", "fuzz_c"}) {
            ZAVOAUDIO_AddCustomTrackEx(h, id, id, nullptr);
            AUDIOCUSTOMTRACK_SetVisible(id, true);
        }
        state = ZAVOSTATE_Create();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fx;
    for (const std::string& key : g_stored)
        ZKSETTINGS_DeleteEx(nullptr, "%s", key.c_str());
    g_stored.clear();
    // Track colours a previous input gave stay apart from this one.
    for (const char* id : {"fuzz_a", "fuzz_b", "fuzz_c"})
        for (const char* k : {"region_color", "region_selected_color", "region_text_color"})
            ZKSETTINGS_DeleteEx(nullptr, "libzavo.customtrack.%s.%s", id, k);

    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos <= input.size() && lines.size() < kMaxLines) {
        size_t end = input.find('\n', pos);
        if (end == std::string::npos) end = input.size();
        lines.push_back(input.substr(pos, std::min(end - pos, kMaxLine)));
        pos = end + 1;
    }
    const std::string profile = lines.empty() ? std::string() : lines[0];
    const float ratio = size > 0 && (data[0] & 1) ? 2.0f : 1.0f;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty()) continue;
        const char* prefix =
            kPrefixes[static_cast<uint8_t>(line[0]) % (sizeof kPrefixes / sizeof *kPrefixes)];
        const std::string text = prefix + line.substr(1);
        if (ZKSETTINGS_ChangeEx(nullptr, "%s", text.c_str()))
            g_stored.push_back(text.substr(0, text.find('=')));
    }
    ZAVOCONFIG_ResetConfiguration();
    ZAVOCONFIG_UpdateDrawConfig(profile.c_str(), ratio);
    ZAVOCONFIG_ApplyStateConfigurationEx(fx.h, fx.state, 1);
    ZAVOCONFIG_ApplyStateConfigurationEx(fx.h, fx.state, 0);
    return 0;
}
