// Custom-track settings, the unique-id table and the region file type names.
#include "zavosignal/audio_customtrack.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "zavokit/zk_conv.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_settings.h"
#include "zavokit/zk_string.h"

namespace {

const char* const kFileTypes[] = {"EMBEDDED", "JSON", "TEXTGRID", "SRT", "CUE", "RTTM", "VRDDOC"};
constexpr int kNumFileTypes = 7;

// Entries are never removed, so a text handed out stays valid for the process.
struct UniqIdTable {
    std::mutex mutex;
    std::array<char*, AUDIOCUSTOMTRACK_MAX_UNIQ_IDS> ids{};
    int count = 0;
};

UniqIdTable& table() {
    static UniqIdTable* t = [] {
        auto* created = new UniqIdTable;
        created->ids[0] = ZKSTRING_DuplicateString(nullptr, "default");
        created->count = created->ids[0] ? 1 : 0;
        return created;
    }();
    return *t;
}

// An id goes into settings keys; these characters would make the key name another setting.
bool usableId(const char* id) {
    if (!id) return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(id); *p; ++p)
        if (*p == '=' || *p == '[' || *p == ']' || *p < 0x20 || *p == 0x7F) return false;
    return true;
}

// Locale-independent "%f".
std::string fixed6(double value) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    return res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0.000000");
}

bool readBool(const char* id, const char* name, bool def) {
    if (!usableId(id)) return false;
    return ZKSETTINGS_GetBoolEx(nullptr, "libzavo.customtrack.%s.%s=[%d]", id, name, def ? 1 : 0);
}

int readInt(const char* id, const char* name, int def) {
    if (!usableId(id)) return 0;
    return static_cast<int>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.customtrack.%s.%s=[%d]", id, name, def));
}

uint32_t readColor(const char* id, const char* name) {
    if (!usableId(id)) return 0;
    return static_cast<uint32_t>(ZKSETTINGS_GetIntEx(nullptr, "libzavo.customtrack.%s.%s=[0]", id, name));
}

ReturnStatus writeInt(const char* id, const char* name, int value) {
    if (!usableId(id)) return 0;
    return ZKSETTINGS_ChangeEx(nullptr, "libzavo.customtrack.%s.%s=%d", id, name, value);
}

ReturnStatus writeText(const char* id, const char* name, const char* value) {
    if (!usableId(id)) return 0;
    return ZKSETTINGS_ChangeEx(nullptr, "libzavo.customtrack.%s.%s=%s", id, name, value ? value : "");
}

ReturnStatus writeColor(const char* id, const char* name, uint32_t color) {
    if (!usableId(id)) return 0;
    return ZKSETTINGS_ChangeEx(nullptr, "libzavo.customtrack.%s.%s=rgba(%d,%d,%d,%d)", id, name,
                               static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                               static_cast<int>((color >> 16) & 0xFF), static_cast<int>(color >> 24));
}

ReturnStatus deleteKey(const char* id, const char* name) {
    if (!usableId(id)) return 0;
    return ZKSETTINGS_DeleteEx(nullptr, "libzavo.customtrack.%s.%s", id, name);
}

ReturnStatus adoptColor(const char* id, const char* name, uint32_t color) {
    if (!usableId(id)) return 0;
    if (color != 0 && readColor(id, name) == 0) return writeColor(id, name, color);
    return 1;
}

} // namespace

extern "C" {

ReturnStatus AUDIOCUSTOMTRACK_Initialize(void) {
    table();
    return 1;
}

int AUDIOCUSTOMTRACK_LookupUniqId(const char* id, bool add) {
    if (!id || !*id) return -1;
    std::string key(id);
    for (char& c : key)
        if (c == ' ') c = '_';
    ZKSTRING_Strlwr(key.data());
    UniqIdTable& t = table();
    std::lock_guard lock(t.mutex);
    for (int i = 0; i < t.count; ++i)
        if (std::strcmp(t.ids[static_cast<size_t>(i)], key.c_str()) == 0) return i;
    if (!add || t.count >= AUDIOCUSTOMTRACK_MAX_UNIQ_IDS) return -1;
    char* stored = ZKSTRING_DuplicateString(nullptr, key.c_str());
    if (!stored) return -1;
    t.ids[static_cast<size_t>(t.count)] = stored;
    return t.count++;
}

const char* AUDIOCUSTOMTRACK_GetUniqIdAtIndex(int index) {
    UniqIdTable& t = table();
    std::lock_guard lock(t.mutex);
    return index >= 0 && index < t.count ? t.ids[static_cast<size_t>(index)] : nullptr;
}

bool AUDIOCUSTOMTRACK_CompareUniqId(const char* a, const char* b) {
    if (!a || !b) return !a && !b;
    return std::strcmp(a, b) == 0;
}

const char* AUDIOCUSTOMTRACK_FileTypeToString(int fileType) {
    return fileType >= 0 && fileType < kNumFileTypes ? kFileTypes[fileType] : "INVALID";
}

int AUDIOCUSTOMTRACK_FileTypeFromString(const char* name) {
    if (!name) return -1;
    const size_t len = std::strlen(name);
    for (int i = 0; i < kNumFileTypes; ++i) {
        const size_t n = std::max(len, std::strlen(kFileTypes[i]));
        if (ZKSTRING_CompareInsensitiveN(name, kFileTypes[i], static_cast<int>(n)) == 0) return i;
    }
    return -1;
}

char* AUDIOCUSTOMTRACK_MakeUniqIdFromLabel(const char* label, char* buffer, int size) {
    if (!label || !buffer) return nullptr;
    if (size < 1) {
        ZKDEBUG_Error(-1, "AUDIOCUSTOMTRACK_MakeUniqIdFromLabel: Invalid buffer size!");
        return nullptr;
    }
    auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    int written = 0;
    const char* p = label;
    for (; *p && written < size - 1; ++p) {
        if (alnum(*p))
            buffer[written++] = *p;
        else if (written > 0 && buffer[written - 1] != '_' && alnum(p[1]))
            buffer[written++] = '_';
    }
    buffer[written] = '\0';
    if (*p) {
        ZKDEBUG_Error(-1, "AUDIOCUSTOMTRACK_MakeUniqIdFromLabel: Buffer too small!");
        return nullptr;
    }
    if (written == 0) {
        if (size <= 7) {
            ZKDEBUG_Error(-1, "AUDIOCUSTOMTRACK_MakeUniqIdFromLabel: Buffer too small for fallback!");
            return nullptr;
        }
        std::strcpy(buffer, "unnamed");
    }
    return ZKSTRING_Strlwr(buffer);
}

const char* AUDIOCUSTOMTRACK_GetMasterTrackUniqId(void) {
    return ZKSETTINGS_GetStringEx(nullptr, "libzavo.customtrack.master_track_uniq_id");
}

ReturnStatus AUDIOCUSTOMTRACK_SetMasterTrackUniqId(const char* id) {
    if (!usableId(id)) return 0;
    return ZKSETTINGS_ChangeEx(nullptr, "libzavo.customtrack.master_track_uniq_id=%s", id);
}

bool AUDIOCUSTOMTRACK_IsVisibleEx(const char* id, bool def) {
    return readBool(id, "visible", def);
}
ReturnStatus AUDIOCUSTOMTRACK_SetVisible(const char* id, bool on) {
    return writeInt(id, "visible", on);
}
bool AUDIOCUSTOMTRACK_IsReadOnly(const char* id) {
    return readBool(id, "readonly", false);
}
ReturnStatus AUDIOCUSTOMTRACK_SetReadOnly(const char* id, bool on) {
    return writeInt(id, "readonly", on);
}
bool AUDIOCUSTOMTRACK_IsTranscriptionTrack(const char* id) {
    return readBool(id, "transcription", false);
}
ReturnStatus AUDIOCUSTOMTRACK_SetTranscriptionTrack(const char* id, bool on) {
    return writeInt(id, "transcription", on);
}
bool AUDIOCUSTOMTRACK_IsTemporary(const char* id) {
    return readBool(id, "temporary", false);
}
ReturnStatus AUDIOCUSTOMTRACK_SetTemporary(const char* id, bool on) {
    return writeInt(id, "temporary", on);
}

int AUDIOCUSTOMTRACK_MinHeight(const char* id) {
    return readInt(id, "minheight", 40);
}
ReturnStatus AUDIOCUSTOMTRACK_SetMinHeight(const char* id, int height) {
    return writeInt(id, "minheight", height);
}
int AUDIOCUSTOMTRACK_AudioChannel(const char* id) {
    return readInt(id, "audiochannel", -1);
}
ReturnStatus AUDIOCUSTOMTRACK_SetAudioChannel(const char* id, int channel) {
    return writeInt(id, "audiochannel", channel);
}

const char* AUDIOCUSTOMTRACK_LabelHint(const char* id) {
    if (!usableId(id)) return nullptr;
    return ZKSETTINGS_GetStringEx(nullptr, "libzavo.customtrack.%s.labelhint=[%s]", id, id);
}
ReturnStatus AUDIOCUSTOMTRACK_SetLabelHint(const char* id, const char* hint) {
    return writeText(id, "labelhint", hint);
}

const char* AUDIOCUSTOMTRACK_Options(const char* id) {
    if (!usableId(id)) return nullptr;
    return ZKSETTINGS_GetStringEx(nullptr, "libzavo.customtrack.%s.drawoptions", id);
}
ReturnStatus AUDIOCUSTOMTRACK_SetOptions(const char* id, const char* options) {
    return writeText(id, "drawoptions", options);
}

uint32_t AUDIOCUSTOMTRACK_RegionColor(const char* id) {
    return readColor(id, "region_color");
}
ReturnStatus AUDIOCUSTOMTRACK_SetRegionColor(const char* id, uint32_t color) {
    return writeColor(id, "region_color", color);
}
uint32_t AUDIOCUSTOMTRACK_RegionSelectedColor(const char* id) {
    return readColor(id, "region_selected_color");
}
ReturnStatus AUDIOCUSTOMTRACK_SetRegionSelectedColor(const char* id, uint32_t color) {
    return writeColor(id, "region_selected_color", color);
}
uint32_t AUDIOCUSTOMTRACK_RegionBorderColor(const char* id) {
    return readColor(id, "region_border_color");
}
ReturnStatus AUDIOCUSTOMTRACK_SetRegionBorderColor(const char* id, uint32_t color) {
    return writeColor(id, "region_border_color", color);
}
uint32_t AUDIOCUSTOMTRACK_RegionTextColor(const char* id) {
    return readColor(id, "region_text_color");
}
ReturnStatus AUDIOCUSTOMTRACK_SetRegionTextColor(const char* id, uint32_t color) {
    return writeColor(id, "region_text_color", color);
}

bool AUDIOCUSTOMTRACK_UseAsGlobalDefault(const char* id) {
    if (id && std::strcmp(id, "default") == 0) return true;
    return readBool(id, "use_as_global_default", true);
}
ReturnStatus AUDIOCUSTOMTRACK_SetUseAsGlobalDefault(const char* id, bool on) {
    return writeInt(id, "use_as_global_default", on);
}
bool AUDIOCUSTOMTRACK_UseAsLinkedDefault(const char* id) {
    return readBool(id, "use_as_linked_default", true);
}
ReturnStatus AUDIOCUSTOMTRACK_SetUseAsLinkedDefault(const char* id, bool on) {
    return writeInt(id, "use_as_linked_default", on);
}
ReturnStatus AUDIOCUSTOMTRACK_ClearUseAsLinkedDefault(const char* id) {
    return deleteKey(id, "use_as_linked_default");
}

int AUDIOCUSTOMTRACK_NumLines(const char* id) {
    return readInt(id, "numlines", 2);
}
ReturnStatus AUDIOCUSTOMTRACK_SetNumLines(const char* id, int lines) {
    return writeInt(id, "numlines", lines);
}
ReturnStatus AUDIOCUSTOMTRACK_SetRegionNumLines(const char* id, int lines) {
    return writeInt(id, "numlines", lines);
}
ReturnStatus AUDIOCUSTOMTRACK_ClearNumLines(const char* id) {
    return deleteKey(id, "numlines");
}

float AUDIOCUSTOMTRACK_FontSize(const char* id) {
    if (!usableId(id)) return 0.0f;
    const std::string def = fixed6(ZKSETTINGS_GetFloatEx(nullptr, "libzavo.draw.RegionTextFont.Size"));
    return static_cast<float>(
        ZKSETTINGS_GetFloatEx(nullptr, "libzavo.customtrack.%s.fontsize=[%s]", id, def.c_str()));
}
ReturnStatus AUDIOCUSTOMTRACK_SetRegionFontSize(const char* id, float size) {
    return writeText(id, "fontsize", fixed6(size).c_str());
}
ReturnStatus AUDIOCUSTOMTRACK_ClearFontSize(const char* id) {
    return deleteKey(id, "fontsize");
}

int AUDIOCUSTOMTRACK_FileType(const char* id) {
    if (!usableId(id)) return 0;
    const char* name = ZKSETTINGS_GetStringEx(nullptr, "libzavo.customtrack.%s.filetype=[JSON]", id);
    return AUDIOCUSTOMTRACK_FileTypeFromString(name);
}
ReturnStatus AUDIOCUSTOMTRACK_SetFileType(const char* id, int fileType) {
    return writeText(id, "filetype", AUDIOCUSTOMTRACK_FileTypeToString(fileType));
}

ReturnStatus AUDIOCUSTOMTRACK_AdoptColorHint(const char* id, uint32_t color) {
    return adoptColor(id, "region_color", color);
}
ReturnStatus AUDIOCUSTOMTRACK_AdoptTextColorHint(const char* id, uint32_t color) {
    return adoptColor(id, "region_text_color", color);
}

} // extern "C"
