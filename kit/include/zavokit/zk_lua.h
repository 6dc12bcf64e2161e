/* Lua 5.3 helpers shared by the scripting bindings of the libraries. */
#ifndef ZAVOKIT_ZK_LUA_H
#define ZAVOKIT_ZK_LUA_H

#include "zk_base.h"

ZK_BEGIN_DECLS

typedef struct lua_State lua_State;

/* Userdata of a float array: count floats at buffer (inside the same userdata). In Lua: a[i]
   (1-based) reads and writes, #a and a.count give the count. */
typedef struct _ZKLUAFLOATARRAY {
    int count;
    float* buffer;
} _ZKLUAFLOATARRAY;

/* The kit's module: registers the float array type and a global table "libzavokit" with
   newFloatArray(n) and name. Pushes nothing; answers 0 (no results). */
ZK_API int luaopen_libzavokit(lua_State* L);
/* Pushes a new zero-filled float array of n values (n >= 0) and answers it; raises a Lua error
   for a negative or too large n. */
ZK_API _ZKLUAFLOATARRAY* C_newFloatArray(lua_State* L, int n);
/* The float array at a stack index, or null. */
ZK_API _ZKLUAFLOATARRAY* C_toFloatArray(lua_State* L, int index);
/* Leaves two results: true, nil when status is nonzero; nil, message otherwise. Answers 2. */
ZK_API int L_Return_ReturnStatus(lua_State* L, ReturnStatus status, const char* message);

ZK_END_DECLS

#endif
