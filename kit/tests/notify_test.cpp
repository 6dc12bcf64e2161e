#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zavokit/zk_notify.h"

namespace {

// Test kinds stay away from the kit's own (the kit reports its failures as kinds 1 to 4).
constexpr int kKind = 5001;

struct Recorder {
    std::vector<std::string>* calls;
    std::string name;
    int answer;
    _EVENT_NOTIFICATION last{};
};

int record(_EVENT_NOTIFICATION* e, void* ctx) {
    auto* r = static_cast<Recorder*>(ctx);
    if (e->kind < 100) return 1;
    r->calls->push_back(r->name);
    r->last = *e;
    e->kind = -1; // must not reach the next handler
    return r->answer;
}

} // namespace

TEST(Notify, SendAnswersOneOnlyWhenEveryHandlerAccepts) {
    struct Case {
        std::vector<int> answers;
        int expected;
    };
    const Case cases[] = {{{}, 1},        {{1}, 1},    {{1, 1, 1}, 1}, {{0}, 0},
                          {{1, 0, 1}, 0}, {{0, 0}, 0}, {{2, 1}, 1}};
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        std::vector<std::unique_ptr<Recorder>> recs;
        std::vector<std::string> expectedCalls;
        for (size_t i = 0; i < c.answers.size(); ++i) {
            recs.push_back(
                std::make_unique<Recorder>(Recorder{&calls, "h" + std::to_string(i), c.answers[i]}));
            expectedCalls.push_back(recs.back()->name);
            ASSERT_EQ(ZKNOTIFY_AddDefaultHandler(record, recs.back().get(), 0), 1);
        }
        int payload = 7;
        EXPECT_EQ(ZKNOTIFY_SendEvent(nullptr, 99, kKind, &payload, nullptr), c.expected);
        EXPECT_EQ(calls, expectedCalls); // all called, even after a refusal, in registration order
        for (auto& r : recs) {
            EXPECT_EQ(r->last.kind, kKind);
            EXPECT_EQ(r->last.senderId, 99u);
            EXPECT_EQ(r->last.payload1, &payload);
            EXPECT_EQ(ZKNOTIFY_DelDefaultHandler(record, r.get()), 1);
        }
    }
}

TEST(Notify, DispatcherHandlersFirstThenDefaultHandlers) {
    std::vector<std::string> calls;
    int owner = 0;
    _ZKDISPATCHER* d = ZKNOTIFY_CreateDispatcher(&owner);
    ASSERT_NE(d, nullptr);
    Recorder a{&calls, "a", 1}, b{&calls, "b", 1}, def{&calls, "default", 1};
    ASSERT_EQ(ZKNOTIFY_AddHandler(d, record, &a), 1);
    ASSERT_EQ(ZKNOTIFY_AddHandler(d, record, &b), 1);
    ASSERT_EQ(ZKNOTIFY_AddDefaultHandler(record, &def, 0), 1);

    EXPECT_EQ(ZKNOTIFY_DispatcherSendEventEx(d, 5, kKind, nullptr, nullptr, 0x40), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "default"}));
    EXPECT_EQ(a.last.sender, &owner);
    EXPECT_EQ(def.last.sender, &owner);
    EXPECT_EQ(def.last.flags, 0x40u);

    // A dispatcher given to ZKNOTIFY_SendEvent is a dispatcher send.
    calls.clear();
    EXPECT_EQ(ZKNOTIFY_SendEvent(d, 0, kKind, nullptr, nullptr), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "default"}));
    EXPECT_EQ(b.last.sender, &owner);

    // Any other source reaches the default handlers only, as the sender.
    calls.clear();
    EXPECT_EQ(ZKNOTIFY_SendEvent(&calls, 0, kKind, nullptr, nullptr), 1);
    EXPECT_EQ(calls, std::vector<std::string>{"default"});
    EXPECT_EQ(def.last.sender, &calls);
    calls.clear();
    EXPECT_EQ(ZKNOTIFY_DispatcherSendEvent(nullptr, 0, kKind, nullptr, nullptr), 1);
    EXPECT_EQ(calls, std::vector<std::string>{"default"});
    EXPECT_EQ(def.last.sender, nullptr);

    b.answer = 0;
    EXPECT_EQ(ZKNOTIFY_DispatcherSendEvent(d, 0, kKind, nullptr, nullptr), 0);

    EXPECT_EQ(ZKNOTIFY_DelHandler(d, record, &b), 1);
    EXPECT_EQ(ZKNOTIFY_DelHandler(d, record, &b), 0);
    calls.clear();
    EXPECT_EQ(ZKNOTIFY_DispatcherSendEvent(d, 0, kKind, nullptr, nullptr), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "default"}));

    ZKNOTIFY_DestroyDispatcher(d);
    EXPECT_EQ(ZKNOTIFY_AddHandler(d, record, &a), 0); // gone
    EXPECT_EQ(ZKNOTIFY_AddHandler(nullptr, record, &a), 0);
    EXPECT_EQ(ZKNOTIFY_AddDefaultHandler(nullptr, nullptr, 0), 0);
    EXPECT_EQ(ZKNOTIFY_DelDefaultHandler(record, &def), 1);
    EXPECT_EQ(ZKNOTIFY_DelDefaultHandler(record, &def), 0);
}

TEST(Notify, HandlerMayRemoveItselfOrItsDispatcherDuringASend) {
    // A default handler that removes itself; the send must not deadlock and it is not called again.
    static int calls = 0;
    ZKNOTIFY_HANDLER once = [](_EVENT_NOTIFICATION* e, void* ctx) -> int {
        if (e->kind != kKind) return 1;
        ++calls;
        return ZKNOTIFY_DelDefaultHandler(*static_cast<ZKNOTIFY_HANDLER*>(ctx), ctx);
    };
    ASSERT_EQ(ZKNOTIFY_AddDefaultHandler(once, &once, 0), 1);
    EXPECT_EQ(ZKNOTIFY_SendEvent(nullptr, 0, kKind, nullptr, nullptr), 1);
    EXPECT_EQ(ZKNOTIFY_SendEvent(nullptr, 0, kKind, nullptr, nullptr), 1);
    EXPECT_EQ(calls, 1);

    // A dispatcher handler that destroys its own dispatcher.
    static int destroyed = 0;
    ZKNOTIFY_HANDLER destroyer = [](_EVENT_NOTIFICATION* e, void* ctx) -> int {
        if (e->kind != kKind) return 1;
        ZKNOTIFY_DestroyDispatcher(static_cast<_ZKDISPATCHER*>(ctx));
        ++destroyed;
        return 1;
    };
    _ZKDISPATCHER* d = ZKNOTIFY_CreateDispatcher(nullptr);
    ASSERT_EQ(ZKNOTIFY_AddHandler(d, destroyer, d), 1);
    EXPECT_EQ(ZKNOTIFY_DispatcherSendEvent(d, 0, kKind, nullptr, nullptr), 1);
    EXPECT_EQ(destroyed, 1);
}

TEST(Notify, RemovalWaitsForCallsInFlightOnOtherThreads) {
    struct Ctx {
        std::atomic<bool> entered{false};
        std::atomic<bool> inside{false};
    } ctx;
    ZKNOTIFY_HANDLER slow = [](_EVENT_NOTIFICATION* e, void* p) -> int {
        if (e->kind != kKind) return 1;
        auto* c = static_cast<Ctx*>(p);
        c->inside = true;
        c->entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        c->inside = false;
        return 1;
    };
    ASSERT_EQ(ZKNOTIFY_AddDefaultHandler(slow, &ctx, 0), 1);
    std::thread sender([] { ZKNOTIFY_SendEvent(nullptr, 0, kKind, nullptr, nullptr); });
    while (!ctx.entered)
        std::this_thread::yield();
    EXPECT_EQ(ZKNOTIFY_DelDefaultHandler(slow, &ctx), 1);
    EXPECT_FALSE(ctx.inside); // the call had ended before the removal returned
    sender.join();
}

TEST(Notify, HandlersAddedAndRemovedWhileAnotherThreadSendsNeverSeeAFreedContext) {
    struct Ctx {
        uint64_t magic = 0x5a5a5a5a;
        std::atomic<int> hits{0};
    };
    ZKNOTIFY_HANDLER check = [](_EVENT_NOTIFICATION* e, void* p) -> int {
        if (e->kind != kKind) return 1;
        auto* c = static_cast<Ctx*>(p);
        EXPECT_EQ(c->magic, 0x5a5a5a5au);
        ++c->hits;
        return 1;
    };
    std::atomic<bool> stop{false};
    _ZKDISPATCHER* d = ZKNOTIFY_CreateDispatcher(nullptr);
    std::vector<std::thread> senders;
    for (int i = 0; i < 2; ++i)
        senders.emplace_back([&] {
            while (!stop) {
                ZKNOTIFY_SendEvent(nullptr, 0, kKind, nullptr, nullptr);
                ZKNOTIFY_DispatcherSendEvent(d, 0, kKind, nullptr, nullptr);
            }
        });
    for (int i = 0; i < 2000; ++i) {
        auto* c = new Ctx;
        ASSERT_EQ(ZKNOTIFY_AddDefaultHandler(check, c, 0), 1);
        ASSERT_EQ(ZKNOTIFY_AddHandler(d, check, c), 1);
        std::this_thread::yield();
        EXPECT_EQ(ZKNOTIFY_DelHandler(d, check, c), 1);
        EXPECT_EQ(ZKNOTIFY_DelDefaultHandler(check, c), 1);
        c->magic = 0; // a late call would see this (and ASan the free)
        delete c;
    }
    stop = true;
    for (auto& t : senders)
        t.join();
    ZKNOTIFY_DestroyDispatcher(d);
}

TEST(Notify, UniqueIdsAndKindNames) {
    std::vector<std::vector<uint64_t>> ids(4);
    std::vector<std::thread> threads;
    for (auto& v : ids)
        threads.emplace_back([&v] {
            for (int i = 0; i < 1000; ++i)
                v.push_back(ZKNOTIFY_GetUniqID());
        });
    for (auto& t : threads)
        t.join();
    std::set<uint64_t> all;
    for (auto& v : ids)
        all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), 4000u);
    EXPECT_EQ(all.count(0), 0u);

    EXPECT_STREQ(ZKNOTIFY_TranslateEventKind(ZKNOTIFY_ERROR), "ZKNOTIFY_ERROR");
    EXPECT_STREQ(ZKNOTIFY_TranslateEventKind(13), "ZKNOTIFY_SETTINGCHANGED");
    for (int kind : {0, 14, 41, 1067, -1})
        EXPECT_EQ(ZKNOTIFY_TranslateEventKind(kind), nullptr) << kind;
}
