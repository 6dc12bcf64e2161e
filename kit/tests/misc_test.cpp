#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zavokit/zk_curves.h"
#include "zavokit/zk_lua.h"
#include "zavokit/zk_mainthread.h"
#include "zavokit/zk_notify.h"
#include "zavokit/zk_random.h"
#include "zavokit/zk_sha1.h"

namespace {

std::string hexOf(const uint8_t* digest) {
    char text[41];
    EXPECT_EQ(ZKSHA1_ToHex(digest, text, sizeof text), 1);
    return text;
}

} // namespace

TEST(Sha1, KnownDigestsAndTheNullHash) {
    struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (auto& c : cases) {
        uint8_t d[20];
        ASSERT_EQ(ZKSHA1_GetHash(c.input.data(), c.input.size(), d), 1);
        EXPECT_EQ(hexOf(d), c.digest) << c.input.size();
        // The same through uneven pieces.
        fSHA1Context ctx;
        fSHA1Reset(&ctx);
        for (size_t at = 0, step = 1; at < c.input.size(); at += step, step = step * 3 % 97 + 1)
            fSHA1Input(&ctx, c.input.data() + at, std::min(step, c.input.size() - at));
        uint8_t e[20];
        fSHA1Result(&ctx, e);
        EXPECT_EQ(hexOf(e), c.digest);
        EXPECT_EQ(fSHA1Input(&ctx, "x", 1), 0); // no input after the result
    }
    EXPECT_EQ(hexOf(ZKSHA1_NullHash()), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    uint8_t empty[20];
    ZKSHA1_GetHash(nullptr, 0, empty);
    EXPECT_TRUE(ZKSHA1_IsNullHash(empty));
    EXPECT_EQ(ZKSHA1_GetHash(nullptr, 3, empty), 0);
    // Empty pieces with no bytes, at a block border and inside a block, change nothing.
    fSHA1Context ctx;
    fSHA1Reset(&ctx);
    EXPECT_EQ(fSHA1Input(&ctx, nullptr, 0), 1);
    EXPECT_EQ(fSHA1Input(&ctx, "ab", 2), 1);
    EXPECT_EQ(fSHA1Input(&ctx, nullptr, 0), 1);
    EXPECT_EQ(fSHA1Input(&ctx, "c", 1), 1);
    uint8_t abc[20];
    fSHA1Result(&ctx, abc);
    EXPECT_EQ(hexOf(abc), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Random, SeedsRepeatAndThreadsShareOneSequence) {
    _ZKRANDOM* a = ZKRANDOM_Create(555);
    _ZKRANDOM* b = ZKRANDOM_Create(555);
    std::vector<uint32_t> first;
    for (int i = 0; i < 100; ++i) {
        first.push_back(ZKRANDOM_Next32(a));
        EXPECT_EQ(first.back(), ZKRANDOM_Next32(b));
    }
    std::set<uint32_t> low4;
    for (uint32_t v : first)
        low4.insert(v & 15);
    EXPECT_EQ(low4.size(), 16u); // all 16 files get slots
    ZKRANDOM_Seed(a, 555);
    EXPECT_EQ(ZKRANDOM_Next32(a), first[0]);
    for (int i = 0; i < 1000; ++i) {
        const double d = ZKRANDOM_NextDouble(a);
        ASSERT_TRUE(d >= 0 && d < 1);
    }
    // Values drawn on many threads are the values of one sequence: no repeats, none lost.
    ZKRANDOM_Seed(a, 7);
    ZKRANDOM_Seed(b, 7);
    std::vector<std::vector<uint64_t>> drawn(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10000; ++i)
                drawn[t].push_back(ZKRANDOM_Next64(a));
        });
    for (auto& t : threads)
        t.join();
    std::set<uint64_t> all, expected;
    for (auto& v : drawn)
        all.insert(v.begin(), v.end());
    for (int i = 0; i < 40000; ++i)
        expected.insert(ZKRANDOM_Next64(b));
    EXPECT_EQ(all, expected);
    EXPECT_NE(ZKRANDOM_Global(), nullptr);
    EXPECT_EQ(ZKRANDOM_Next32(nullptr), 0u);
    ZKRANDOM_Destroy(a);
    ZKRANDOM_Destroy(b);
}

namespace {

double squared(void* data, double x) {
    return x * x * *static_cast<double*>(data);
}
double g_one = 1.0;

_ZKCURVE* provider(_ZKCURVE* curve, void* user, const char* shape, const char* movement) {
    *static_cast<int*>(user) += 1;
    if (std::strcmp(shape, "Quadratic") != 0) return nullptr;
    return ZKCURVES_Initialize(curve, std::strcmp(movement, "Decelerating") == 0 ? 5 : 4, &g_one, squared);
}

} // namespace

TEST(Curves, LinearByDefaultAndProviderByName) {
    _ZKCURVE linear{};
    struct {
        double x, value;
    } points[] = {{0, 0}, {0.25, 0.25}, {1, 1}, {-3, 0}, {7, 1}, {NAN, 0}};
    for (auto& p : points)
        EXPECT_EQ(ZKCURVES_GetValue(&linear, p.x), p.value) << p.x;
    EXPECT_EQ(ZKCURVES_GetValue(nullptr, 0.5), 0.5);

    _ZKCURVE q = ZKCURVES_GetByName("Quadratic", "Accelerating");
    EXPECT_EQ(q.type, 0); // no provider yet
    int asked = 0;
    ZKCURVES_SetProvider(provider, &asked);
    q = ZKCURVES_GetByName("Quadratic", "Decelerating");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(q.type, 5);
    EXPECT_DOUBLE_EQ(ZKCURVES_GetValue(&q, 0.5), 0.25);
    EXPECT_EQ(ZKCURVES_GetByName("Unknown", nullptr).type, 0);
    EXPECT_EQ(ZKCURVES_GetByName("", "x").evaluate, nullptr);
    ZKCURVES_SetProvider(nullptr, nullptr);
    EXPECT_EQ(ZKCURVES_GetByName("Quadratic", "Decelerating").type, 0);
}

namespace {

std::thread::id g_ranOn;
bool routine(void* arg) {
    g_ranOn = std::this_thread::get_id();
    return *static_cast<bool*>(arg);
}

ReturnStatus postRoutine(void* a, void*, void*) {
    return a != nullptr;
}

// Stands in for the host's main loop: runs kind 5 at once, takes kind 12 posts.
struct Host {
    int posts = 0;
    void* lastArg = nullptr;
};
int hostHandler(_EVENT_NOTIFICATION* e, void* context) {
    auto* host = static_cast<Host*>(context);
    if (e->kind == ZKNOTIFY_RUNINMAINTHREAD)
        return reinterpret_cast<FUNCTION_ROUTINE>(e->payload1)(e->payload2);
    if (e->kind == ZKNOTIFY_POSTTOMAINTHREAD3) {
        auto* call = static_cast<_ZKPOSTEDCALL*>(e->payload2);
        host->lastArg = call->arguments[0];
        call->accepted = 1;
        ++host->posts;
    }
    return 1;
}

} // namespace

TEST(MainThread, DirectOnTheMainThreadAndThroughTheHostElsewhere) {
    bool yes = true, no = false;
    // gtest runs tests on the process's first thread.
    EXPECT_EQ(ZKTHREAD_RunInMainThread(routine, &yes), 1);
    EXPECT_EQ(g_ranOn, std::this_thread::get_id());
    EXPECT_EQ(ZKTHREAD_RunInMainThread(routine, &no), 0);
    EXPECT_EQ(ZKTHREAD_RunInMainThread(nullptr, &yes), 0);
    EXPECT_EQ(ZKTHREAD_PostToMainThread3(postRoutine, &yes, nullptr, nullptr), 1);

    auto offMain = [](auto f) {
        int r = -1;
        std::thread t([&] { r = f(); });
        t.join();
        return r;
    };
    // No host handler yet: nothing runs, both answer 0 at once (no hang).
    g_ranOn = {};
    EXPECT_EQ(offMain([&] { return ZKTHREAD_RunInMainThread(routine, &yes); }), 0);
    EXPECT_EQ(g_ranOn, std::thread::id());
    EXPECT_EQ(offMain([&] { return ZKTHREAD_PostToMainThread3(postRoutine, &yes, nullptr, nullptr); }), 0);

    Host host;
    ASSERT_EQ(ZKNOTIFY_AddDefaultHandler(hostHandler, &host, 0), 1);
    EXPECT_EQ(offMain([&] { return ZKTHREAD_RunInMainThread(routine, &yes); }), 1);
    EXPECT_EQ(offMain([&] { return ZKTHREAD_RunInMainThread(routine, &no); }), 0);
    EXPECT_EQ(offMain([&] { return ZKTHREAD_PostToMainThread3(postRoutine, &host, nullptr, nullptr); }), 1);
    EXPECT_EQ(host.posts, 1);
    EXPECT_EQ(host.lastArg, &host);
    ZKNOTIFY_DelDefaultHandler(hostHandler, &host);
}

TEST(Lua, FloatArraysAndStatusResults) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, luaopen_libzavokit);
    lua_call(L, 0, 0);
    EXPECT_EQ(lua_gettop(L), 0);

    _ZKLUAFLOATARRAY* a = C_newFloatArray(L, 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->count, 3);
    a->buffer[1] = 0.5f;
    lua_setglobal(L, "arr");
    const char* script = R"(
        assert(#arr == 3 and arr.count == 3)
        assert(arr[2] == 0.5 and arr[1] == 0 and arr[4] == nil)
        arr[3] = 2
        local b = libzavokit.newFloatArray(2)
        b[1] = 7
        return b[1] + arr[3], tostring(b), pcall(function() arr[9] = 1 end)
    )";
    ASSERT_EQ(luaL_dostring(L, script), LUA_OK) << lua_tostring(L, -1);
    EXPECT_EQ(lua_tonumber(L, -4), 9);
    EXPECT_STREQ(lua_tostring(L, -3), "FloatArray(2)");
    EXPECT_FALSE(lua_toboolean(L, -2)); // out of range write raised an error
    EXPECT_FLOAT_EQ(a->buffer[2], 2.0f);
    lua_settop(L, 0);
    lua_getglobal(L, "arr");
    EXPECT_EQ(C_toFloatArray(L, -1), a);
    lua_pushinteger(L, 3);
    EXPECT_EQ(C_toFloatArray(L, -1), nullptr);
    lua_settop(L, 0);

    EXPECT_EQ(L_Return_ReturnStatus(L, 1, "unused"), 2);
    EXPECT_TRUE(lua_toboolean(L, -2));
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);
    EXPECT_EQ(L_Return_ReturnStatus(L, 0, "cannot save"), 2);
    EXPECT_TRUE(lua_isnil(L, -2));
    EXPECT_STREQ(lua_tostring(L, -1), "cannot save");
    lua_close(L);
}
