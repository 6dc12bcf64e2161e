// The Lua 5.3 module of the signal library: a global table "libzavosignal" with open and new, and
// a signal userdata whose methods wrap the library's functions. Library failures come back as
// (nil, message); wrong argument types raise Lua errors.
#include <lua.hpp>

#include <algorithm>
#include <vector>

#include "signal_edit_internal.h"
#include "zavokit/zk_debug.h"
#include "zavokit/zk_lua.h"
#include "zavosignal/audio_format.h"
#include "zavosignal/audio_signalio.h"
#include "zavosignal/audio_signaltools.h"

namespace {

constexpr const char* kSignalType = "VARNO.libzavosignal.AUDIOSIGNAL";
constexpr const char* kInvalid = "Invalid AUDIOSIGNAL";

_AUDIOSIGNAL** slot(lua_State* L) {
    return static_cast<_AUDIOSIGNAL**>(luaL_checkudata(L, 1, kSignalType));
}

// Pushes a userdata owning the signal's reference (nil when s is null), then nil or the message.
int pushSignal(lua_State* L, _AUDIOSIGNAL* s, const char* failure) {
    if (!s) {
        lua_pushnil(L);
        lua_pushstring(L, failure);
        return 2;
    }
    auto** p = static_cast<_AUDIOSIGNAL**>(lua_newuserdata(L, sizeof(_AUDIOSIGNAL*)));
    *p = nullptr;
    luaL_setmetatable(L, kSignalType);
    *p = s;
    lua_pushnil(L);
    return 2;
}

int invalid(lua_State* L) {
    lua_pushnil(L);
    lua_pushstring(L, kInvalid);
    return 2;
}

int pushValue(lua_State* L) {
    lua_pushnil(L);
    return 2;
}

#define LUA_SIGNAL(L, s)                                                                                     \
    _AUDIOSIGNAL* s = *slot(L);                                                                              \
    if (!s) return invalid(L)

int l_open(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* format = luaL_optstring(L, 2, "AUTO");
    // Regions and metadata are read unless the format text turns them off, so that a script
    // that opens, edits and saves a file keeps its tags and regions.
    _AUDIOSIGNAL* s = AUDIOSIGNAL_OpenEx(name, format, AUDIOSIGNAL_OPEN_READREGIONS | AUDIOSIGNAL_OPEN_READMETA,
                                         nullptr, nullptr, nullptr);
    return pushSignal(L, s, "Unable to open AUDIOSIGNAL.");
}

int l_new(lua_State* L) {
    const char* format = luaL_checkstring(L, 1);
    return pushSignal(L, AUDIOSIGNAL_New("%s", format), "Unable to create AUDIOSIGNAL.");
}

int l_duplicate(lua_State* L) {
    LUA_SIGNAL(L, s);
    return pushSignal(L, AUDIOSIGNAL_DuplicateEx(s, 0), "Error in AUDIOSIGNAL_Duplicate");
}

int l_copy(lua_State* L) {
    LUA_SIGNAL(L, s);
    const double b = luaL_checknumber(L, 2);
    const double e = luaL_checknumber(L, 3);
    _audio_format f;
    AUDIOSIGNAL_GetFormat(&f, s);
    return pushSignal(L, AUDIOSIGNAL_CopyEx(s, nullptr, 0, AUDIO_Time2Sample(&f, b), AUDIO_Time2Sample(&f, e)),
                      "Error in AUDIOSIGNAL_Duplicate");
}

int l_cut(lua_State* L) {
    LUA_SIGNAL(L, s);
    const lua_Integer b = luaL_checkinteger(L, 2);
    const lua_Integer e = luaL_checkinteger(L, 3);
    return pushSignal(L, AUDIOSIGNAL_CutEx(s, nullptr, 0, b, e, 0.004), "Error in AUDIOSIGNAL_Duplicate");
}

int l_paste(lua_State* L) {
    LUA_SIGNAL(L, s);
    _AUDIOSIGNAL* other = *static_cast<_AUDIOSIGNAL**>(luaL_checkudata(L, 2, kSignalType));
    const lua_Integer at = luaL_checkinteger(L, 3);
    if (!other) return invalid(L);
    return L_Return_ReturnStatus(L, AUDIOSIGNAL_PasteEx2(s, other, 0, at, at, nullptr, nullptr),
                                 "Error in AUDIOSIGNAL_Paste");
}

int l_clear(lua_State* L) {
    LUA_SIGNAL(L, s);
    const lua_Integer b = luaL_checkinteger(L, 2);
    const lua_Integer e = luaL_checkinteger(L, 3);
    return L_Return_ReturnStatus(L, AUDIOSIGNAL_ClearEx(s, 0, b, e, 0.004), "Error in AUDIOSIGNAL_Clear");
}

int l_trim(lua_State* L) {
    LUA_SIGNAL(L, s);
    const lua_Integer b = luaL_checkinteger(L, 2);
    const lua_Integer e = luaL_checkinteger(L, 3);
    return L_Return_ReturnStatus(L, AUDIOSIGNAL_TrimEx(s, 0, b, e), "Error in AUDIOSIGNAL_Trim");
}

int l_pasteOverwrite(lua_State* L) {
    LUA_SIGNAL(L, s);
    _AUDIOSIGNAL* other = *static_cast<_AUDIOSIGNAL**>(luaL_checkudata(L, 2, kSignalType));
    const lua_Integer b = luaL_checkinteger(L, 3);
    const lua_Integer e = luaL_checkinteger(L, 4);
    if (!other) return invalid(L);
    return L_Return_ReturnStatus(L, AUDIOSIGNAL_MixPasteEx(s, other, 0, b, e, nullptr, nullptr),
                                 "Error in AUDIOSIGNAL_PasteOverwrite");
}

int l_append(lua_State* L) {
    LUA_SIGNAL(L, s);
    _AUDIOSIGNAL* other = *static_cast<_AUDIOSIGNAL**>(luaL_checkudata(L, 2, kSignalType));
    if (!other) return invalid(L);
    const int64_t n = AUDIOSIGNAL_NumFrames(s);
    return L_Return_ReturnStatus(L, AUDIOSIGNAL_PasteEx2(s, other, 0, n, n, nullptr, nullptr),
                                 "Error in AUDIOSIGNAL_Append");
}

int l_appendSilence(lua_State* L) {
    LUA_SIGNAL(L, s);
    const lua_Integer n = luaL_checkinteger(L, 2);
    return L_Return_ReturnStatus(L, AUDIOSIGNAL_AppendSilence(s, n) == n, "Error in AUDIOSIGNAL_Append");
}

int l_save(lua_State* L) {
    LUA_SIGNAL(L, s);
    const char* name = luaL_checkstring(L, 2);
    const char* format = luaL_optstring(L, 3, "FROM_FORMAT");
    return L_Return_ReturnStatus(L, AUDIOSIGNAL_SaveEx(s, name, format, 0, nullptr) == 1,
                                 "Error in AUDIOSIGNAL_Save");
}

int l_mixPaste(lua_State* L) {
    LUA_SIGNAL(L, s);
    _AUDIOSIGNAL* other = *static_cast<_AUDIOSIGNAL**>(luaL_checkudata(L, 2, kSignalType));
    const lua_Integer b = luaL_checkinteger(L, 3);
    const lua_Integer e = luaL_checkinteger(L, 4);
    std::vector<double> gains;
    if (lua_gettop(L) >= 5) {
        luaL_checktype(L, 5, LUA_TTABLE);
        const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, 5));
        if (!other || n < AUDIOSIGNAL_NumChannels(s) || n < AUDIOSIGNAL_NumChannels(other)) {
            lua_pushnil(L);
            lua_pushstring(L, other ? "channelGains too small." : kInvalid);
            return 2;
        }
        gains.resize(size_t(n));
        for (lua_Integer i = 1; i <= n; ++i) {
            lua_rawgeti(L, 5, i);
            gains[size_t(i - 1)] = lua_tonumber(L, -1);
            lua_pop(L, 1);
        }
    }
    if (!other) return invalid(L);
    return L_Return_ReturnStatus(
        L, AUDIOSIGNAL_MixPasteEx(s, other, 0, b, e, gains.empty() ? nullptr : gains.data(), nullptr),
        "Error in AUDIOSIGNAL_MixPaste");
}

int l_channelActive(lua_State* L) {
    LUA_SIGNAL(L, s);
    lua_pushboolean(L, AUDIOSIGNAL_ChannelActive(s, static_cast<int>(luaL_checkinteger(L, 2))));
    return pushValue(L);
}

int l_enableChannel(lua_State* L) {
    LUA_SIGNAL(L, s);
    return L_Return_ReturnStatus(L, AUDIOSIGNAL_EnableChannel(s, static_cast<int>(luaL_checkinteger(L, 2))),
                                 "Error in AUDIOSIGNAL_EnableChannel");
}

int l_disableChannel(lua_State* L) {
    LUA_SIGNAL(L, s);
    return L_Return_ReturnStatus(L, AUDIOSIGNAL_DisableChannel(s, static_cast<int>(luaL_checkinteger(L, 2))),
                                 "Error in AUDIOSIGNAL_DisableChannel");
}

int l_numActiveChannels(lua_State* L) {
    LUA_SIGNAL(L, s);
    lua_pushinteger(L, AUDIOSIGNAL_NumActiveChannels(s));
    return pushValue(L);
}

int l_applyTransform(lua_State* L) {
    LUA_SIGNAL(L, s);
    const char* effect = luaL_checkstring(L, 2);
    return pushSignal(L, AUDIOSIGNAL_ApplyTransformEx2(s, effect, nullptr, nullptr, nullptr),
                      "Error in AUDIOSIGNAL_ApplyTransform");
}

int l_getInfo(lua_State* L) {
    LUA_SIGNAL(L, s);
    const int64_t n = AUDIOSIGNAL_NumFrames(s);
    const int rate = AUDIOSIGNAL_SampleRate(s);
    lua_createtable(L, 0, 5);
    lua_pushinteger(L, n);
    lua_setfield(L, -2, "NumSamples");
    lua_pushnumber(L, rate > 0 ? double(n) / double(rate) : 0.0);
    lua_setfield(L, -2, "Duration");
    lua_pushinteger(L, rate);
    lua_setfield(L, -2, "SampleRate");
    lua_pushinteger(L, AUDIOSIGNAL_NumChannels(s));
    lua_setfield(L, -2, "NumChannels");
    lua_pushinteger(L, AUDIOSIGNAL_BitsPerSample(s));
    lua_setfield(L, -2, "BitsPerSample");
    return pushValue(L);
}

int l_getStats(lua_State* L) {
    LUA_SIGNAL(L, s);
    const int channels = AUDIOSIGNAL_NumChannels(s);
    std::vector<double> v[8];
    {
        zavo::signal::ReadAccess read(s, true);
        const int64_t n = AUDIOSIGNAL_NumFrames(s);
        for (int c = 0; c < channels; ++c) {
            float mn = 0.0f, mx = 0.0f;
            AUDIOSIGNAL_GetChannelMinMaxEx(s, c, 0, n, &mn, &mx, nullptr, nullptr);
            v[0].push_back(mn);
            v[1].push_back(mx);
            v[2].push_back(double(AUDIOSIGNAL_GetChannelNumSamplesClipped(s, c, 0, n)));
            v[3].push_back(AUDIOSIGNAL_GetChannelSamplesSum(s, c, 0, n));
            v[4].push_back(AUDIOSIGNAL_GetChannelSamplesSum2(s, c, 0, n));
            v[5].push_back(AUDIOSIGNAL_GetChannelPeakAmplitude(s, c, 0, n));
            v[6].push_back(AUDIOSIGNAL_GetChannelDCOffset(s, c, 0, n));
            v[7].push_back(AUDIOSIGNAL_GetChannelTotalRMS(s, c, 0, n, true));
        }
    }
    static const char* const names[8] = {"min", "max", "clipped", "sum", "sum2", "peak", "dc_offset", "rms"};
    lua_createtable(L, 0, 8);
    for (int k = 0; k < 8; ++k) {
        lua_createtable(L, channels, 0);
        for (int c = 0; c < channels; ++c) {
            lua_pushnumber(L, v[k][size_t(c)]);
            lua_rawseti(L, -2, c + 1);
        }
        lua_setfield(L, -2, names[k]);
    }
    return pushValue(L);
}

int l_getSamples(lua_State* L) {
    LUA_SIGNAL(L, s);
    const lua_Integer start = luaL_checkinteger(L, 2);
    const lua_Integer count = luaL_checkinteger(L, 3);
    const int channels = std::max(AUDIOSIGNAL_NumChannels(s), 1);
    // Room only for frames the signal can deliver: a huge count costs no memory, and the array's
    // count (the values delivered) bounds what a script can index anyway.
    const int64_t numFrames = AUDIOSIGNAL_NumFrames(s);
    const int64_t available = start < numFrames - INT64_MAX / 2 ? INT64_MAX / 2 : numFrames - start;
    const int64_t frames = std::clamp<int64_t>(std::min<int64_t>(count, available), 0, INT32_MAX / 8 / channels);
    _ZKLUAFLOATARRAY* a = C_newFloatArray(L, static_cast<int>(frames * channels));
    // Wholly before the signal: silence (the array is zero-filled), without far positions below.
    int64_t got = frames <= 0                                ? 0
                  : start < 0 && start + frames <= 0 ? frames
                                                     : AUDIOSIGNAL_GetSamplesEx(s, start, a->buffer, frames, true);
    got = std::clamp<int64_t>(got, 0, frames);
    a->count = static_cast<int>(got * channels);
    return pushValue(L);
}

int l_gc(lua_State* L) {
    _AUDIOSIGNAL** p = slot(L);
    if (*p) AUDIOSIGNAL_Destroy(*p);
    *p = nullptr;
    return 0;
}

int l_tostring(lua_State* L) {
    lua_pushfstring(L, "AUDIOSIGNAL object at %p", static_cast<void*>(*slot(L)));
    return 1;
}

} // namespace

extern "C" {

AUDIO_API int L_AUDIOSIGNAL_Open(lua_State* L) {
    return l_open(L);
}

AUDIO_API int L_AUDIOSIGNAL_New(lua_State* L) {
    return l_new(L);
}

AUDIO_API int luaopen_libzavosignal(lua_State* L) {
    lua_pushcfunction(L, luaopen_libzavokit);
    lua_call(L, 0, 0);
    luaL_checkversion(L);
    lua_createtable(L, 0, 2);
    lua_pushcfunction(L, L_AUDIOSIGNAL_Open);
    lua_setfield(L, -2, "open");
    lua_pushcfunction(L, L_AUDIOSIGNAL_New);
    lua_setfield(L, -2, "new");
    lua_setglobal(L, "libzavosignal");
    luaL_newmetatable(L, kSignalType);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    const luaL_Reg methods[] = {{"duplicate", l_duplicate},
                                {"copy", l_copy},
                                {"cut", l_cut},
                                {"paste", l_paste},
                                {"clear", l_clear},
                                {"trim", l_trim},
                                {"pasteOverwrite", l_pasteOverwrite},
                                {"append", l_append},
                                {"appendSilence", l_appendSilence},
                                {"save", l_save},
                                {"mixPaste", l_mixPaste},
                                {"channelActive", l_channelActive},
                                {"enableChannel", l_enableChannel},
                                {"disableChannel", l_disableChannel},
                                {"numActiveChannels", l_numActiveChannels},
                                {"applyTransform", l_applyTransform},
                                {"getInfo", l_getInfo},
                                {"getStats", l_getStats},
                                {"getSamples", l_getSamples},
                                {"__gc", l_gc},
                                {"__tostring", l_tostring},
                                {nullptr, nullptr}};
    luaL_setfuncs(L, methods, 0);
    lua_pop(L, 1);
    // require() hands the module table back as well; scripts may use either.
    lua_getglobal(L, "libzavosignal");
    return 1;
}

} // extern "C"
