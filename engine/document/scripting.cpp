// The Lua 5.3 module of the engine: documents that scripts create, open and save.
#include <lua.hpp>

#include "document/document_internal.h"
#include "zavokit/zk_lua.h"
#include "zavo/zavo_save.h"

namespace {

constexpr const char* kDocumentType = "VARNO.libzavo.ZAVOAUDIO";
constexpr const char* kOpenFailed = "Unable to open ZAVOAUDIO.";

_ZAVOAUDIO** checkDocument(lua_State* L) { return static_cast<_ZAVOAUDIO**>(luaL_checkudata(L, 1, kDocumentType)); }

int pushDocument(lua_State* L, _ZAVOAUDIO* h) {
    if (!h) {
        lua_pushnil(L);
        lua_pushstring(L, kOpenFailed);
        return 2;
    }
    auto** slot = static_cast<_ZAVOAUDIO**>(lua_newuserdata(L, sizeof(_ZAVOAUDIO*)));
    *slot = h;
    luaL_setmetatable(L, kDocumentType);
    lua_pushnil(L);
    return 2;
}

int luaOpen(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* format = luaL_optstring(L, 2, "AUTO");
    return pushDocument(L, ZAVOAUDIO_OpenEx(name, format, 0));
}

int luaNew(lua_State* L) {
    const char* format = luaL_optstring(L, 2, "AUTO[sr=8000,nc=1]");
    return pushDocument(L, ZAVOAUDIO_New(format));
}

int luaSave(lua_State* L) {
    _ZAVOAUDIO** slot = checkDocument(L);
    ReturnStatus r = 0;
    if (lua_gettop(L) == 1) {
        r = *slot ? ZAVOAUDIO_SaveEx(*slot, 0) : 0;
    } else {
        const char* name = luaL_checkstring(L, 2);
        const char* format = luaL_optstring(L, 3, "FROM_FORMAT");
        r = *slot ? ZAVOAUDIO_SaveAsEx(*slot, name, format, 0) : 0;
    }
    return L_Return_ReturnStatus(L, r, "Unable to save ZAVOAUDIO");
}

int luaToString(lua_State* L) {
    _ZAVOAUDIO** slot = checkDocument(L);
    lua_pushfstring(L, "ZAVOAUDIO object at %p", static_cast<void*>(*slot));
    return 1;
}

int luaCollect(lua_State* L) {
    _ZAVOAUDIO** slot = checkDocument(L);
    ZKDEBUG_Log(1, "I have been collected!");
    if (*slot) {
        // A collector cannot take a refusal: the document closes without asking about changes.
        ZAVOAUDIO_ClearChangedStateEx(*slot, 1);
        ZAVOAUDIO_Close(*slot);
        *slot = nullptr;
    }
    return 0;
}

void registerType(lua_State* L) {
    static const luaL_Reg methods[] = {
        {"save", luaSave}, {"__gc", luaCollect}, {"__tostring", luaToString}, {nullptr, nullptr}};
    luaL_newmetatable(L, kDocumentType);
    luaL_setfuncs(L, methods, 0);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
}

} // namespace

extern "C" ZAVO_API int luaopen_libzavo(lua_State* L) {
    lua_pushcfunction(L, luaopen_libzavokit);
    lua_call(L, 0, 0);
    luaL_checkversion(L);
    static const luaL_Reg functions[] = {{"new", luaNew}, {"open", luaOpen}, {nullptr, nullptr}};
    luaL_newlib(L, functions);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "libzavo");
    registerType(L);
    return 1;
}
