// Lua 5.3 helpers of the scripting bindings: the kit's module, float arrays and the status
// result convention.
#include "zavokit/zk_lua.h"

#include <lua.hpp>

#include <cstring>
#include <limits>

namespace {

constexpr const char* kFloatArrayType = "libzavokit.FloatArray";

_ZKLUAFLOATARRAY* checkArray(lua_State* L) {
    return static_cast<_ZKLUAFLOATARRAY*>(luaL_checkudata(L, 1, kFloatArrayType));
}

int arrayIndex(lua_State* L) {
    _ZKLUAFLOATARRAY* a = checkArray(L);
    if (lua_type(L, 2) == LUA_TSTRING) {
        if (std::strcmp(lua_tostring(L, 2), "count") == 0) {
            lua_pushinteger(L, a->count);
            return 1;
        }
        lua_pushnil(L);
        return 1;
    }
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 1 || i > a->count) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushnumber(L, a->buffer[i - 1]);
    return 1;
}

int arrayNewIndex(lua_State* L) {
    _ZKLUAFLOATARRAY* a = checkArray(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    const lua_Number v = luaL_checknumber(L, 3);
    luaL_argcheck(L, i >= 1 && i <= a->count, 2, "index out of range");
    a->buffer[i - 1] = static_cast<float>(v);
    return 0;
}

int arrayLength(lua_State* L) {
    lua_pushinteger(L, checkArray(L)->count);
    return 1;
}

int arrayToString(lua_State* L) {
    lua_pushfstring(L, "FloatArray(%d)", checkArray(L)->count);
    return 1;
}

void pushArrayMetatable(lua_State* L) {
    if (luaL_newmetatable(L, kFloatArrayType)) {
        const luaL_Reg methods[] = {{"__index", arrayIndex},
                                    {"__newindex", arrayNewIndex},
                                    {"__len", arrayLength},
                                    {"__tostring", arrayToString},
                                    {nullptr, nullptr}};
        luaL_setfuncs(L, methods, 0);
    }
}

int newFloatArray(lua_State* L) {
    const lua_Integer n = luaL_checkinteger(L, 1);
    luaL_argcheck(L, n >= 0 && n <= std::numeric_limits<int>::max() / 8, 1, "invalid count");
    C_newFloatArray(L, static_cast<int>(n));
    return 1;
}

} // namespace

extern "C" {

ZK_API _ZKLUAFLOATARRAY* C_newFloatArray(lua_State* L, int n) {
    if (!L) return nullptr;
    if (n < 0 ||
        static_cast<size_t>(n) > (std::numeric_limits<int>::max() - sizeof(_ZKLUAFLOATARRAY)) / sizeof(float))
        luaL_error(L, "C_newFloatArray: invalid count %d", n);
    const size_t bytes = sizeof(_ZKLUAFLOATARRAY) + static_cast<size_t>(n) * sizeof(float);
    auto* a = static_cast<_ZKLUAFLOATARRAY*>(lua_newuserdata(L, bytes));
    a->count = n;
    a->buffer = reinterpret_cast<float*>(a + 1);
    std::memset(a->buffer, 0, static_cast<size_t>(n) * sizeof(float));
    pushArrayMetatable(L);
    lua_setmetatable(L, -2);
    return a;
}

ZK_API _ZKLUAFLOATARRAY* C_toFloatArray(lua_State* L, int index) {
    return L ? static_cast<_ZKLUAFLOATARRAY*>(luaL_testudata(L, index, kFloatArrayType)) : nullptr;
}

ZK_API int L_Return_ReturnStatus(lua_State* L, ReturnStatus status, const char* message) {
    if (status) {
        lua_pushboolean(L, 1);
        lua_pushnil(L);
    } else {
        lua_pushnil(L);
        lua_pushstring(L, message ? message : "failed");
    }
    return 2;
}

ZK_API int luaopen_libzavokit(lua_State* L) {
    pushArrayMetatable(L);
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushcfunction(L, newFloatArray);
    lua_setfield(L, -2, "newFloatArray");
    lua_pushstring(L, "zavokit");
    lua_setfield(L, -2, "name");
    lua_setglobal(L, "libzavokit");
    return 0;
}

} // extern "C"
