// The event bus: order of delivery, the first handler ends a firing, and subscribers that change the
// bus while an event runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/support/event_bus.h"

namespace {

// Exercises the event bus with probes that log each call as text, so that a test compares the
// whole sequence of deliveries. The fixture creates a bus before each test and destroys it
// afterwards, and its probes subscribe by address under an event id. Firing walks the subscribers
// of that id in order until one returns true. Later tests let a probe change or destroy the bus
// from inside its own call.
constexpr int kEvent = 1010;
constexpr int kOtherEvent = 1017;
// An id no probe subscribes to.
constexpr int kUnheardEvent = 999;

// Shared by both callbacks and outliving each fixture, so SetUp has to clear it.
std::vector<std::string> g_calls;
// The calls the probes saw, in the order they came.
using Calls = std::vector<std::string>;

// A subscriber that records its calls, may act on the bus while it runs, and answers as told.
struct Probe {
    explicit Probe(const char* probeName) : name(probeName) {}
    std::string name;
    // The callback's answer: true ends the firing.
    bool handles = false;
    // Run inside the callback; empty means that the probe only records.
    std::function<void()> during;
};

bool ProbeCallback(void* subscriber, int eventId, INT_PTR a, INT_PTR b, INT_PTR c) {
    auto* probe = static_cast<Probe*>(subscriber);
    g_calls.push_back(probe->name + " " + std::to_string(eventId) + " " + std::to_string(a) + " " +
                      std::to_string(b) + " " + std::to_string(c));
    // Runs after the call is logged, so the log shows this probe even when its action removes it
    // or destroys the bus.
    if (probe->during) probe->during();
    return probe->handles;
}

// Leaves its own text in the log, which would show if it ever took the place of ProbeCallback.
bool SecondCallback(void* subscriber, int, INT_PTR, INT_PTR, INT_PTR) {
    g_calls.push_back(static_cast<Probe*>(subscriber)->name + " second callback");
    return false;
}

class EventBusTest : public testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        CreateEventBus();
    }
    // Also runs after a test that has already destroyed the bus, so destroying must be harmless
    // when there is none.
    void TearDown() override { DestroyEventBus(); }

    // The probe's address is what identifies the subscriber, so the probe must stay in place while
    // it is subscribed.
    void Subscribe(Probe& probe, int eventId = kEvent) { SubscribeEvent(eventId, &probe, ProbeCallback); }

    Probe a{"a"}, b{"b"}, c{"c"};
};

TEST_F(EventBusTest, DeliversInSubscriptionOrderUntilOneHandlesIt) {
    Subscribe(a);
    Subscribe(b);
    Subscribe(c);
    EXPECT_FALSE(FireEvent(kEvent, 1, 2, 3));
    EXPECT_EQ(g_calls, (Calls{"a 1010 1 2 3", "b 1010 1 2 3", "c 1010 1 2 3"}));

    g_calls.clear();
    b.handles = true;
    // c would handle the event too, but b answers first and c must not appear in the log.
    c.handles = true;
    EXPECT_TRUE(FireEvent(kEvent, 4, 5, 6));
    EXPECT_EQ(g_calls, (Calls{"a 1010 4 5 6", "b 1010 4 5 6"}));
}

// The id and the subscriber together form the entry; a second subscription neither replaces the
// callback nor adds a second call.
TEST_F(EventBusTest, SubscribingTwiceKeepsTheFirstCallback) {
    Subscribe(a);
    SubscribeEvent(kEvent, &a, SecondCallback);
    FireEvent(kEvent, 0, 0, 0);
    EXPECT_EQ(g_calls, (Calls{"a 1010 0 0 0"}));
}

TEST_F(EventBusTest, SubscriberWithoutCallbackIsPassedOver) {
    SubscribeEvent(kEvent, &a, nullptr);
    Subscribe(a);  // already in the list: it stays without a callback
    Subscribe(b);
    EXPECT_FALSE(FireEvent(kEvent, 1, 0, 0));
    EXPECT_EQ(g_calls, (Calls{"b 1010 1 0 0"}));
}

TEST_F(EventBusTest, OnlySubscribersOfTheIdAreCalled) {
    Subscribe(a);
    Subscribe(b, kOtherEvent);
    EXPECT_FALSE(FireEvent(kUnheardEvent, 0, 0, 0));
    FireEvent(kOtherEvent, 7, 0, 0);
    EXPECT_EQ(g_calls, (Calls{"b 1017 7 0 0"}));
}

// Leaving one event keeps the other subscription, which only UnsubscribeAllEvents then removes.
TEST_F(EventBusTest, NobodyLeftToCall) {
    Subscribe(a);
    Subscribe(a, kOtherEvent);
    UnsubscribeEvent(kEvent, &a);
    EXPECT_FALSE(FireEvent(kEvent, 0, 0, 0));
    Subscribe(b);
    UnsubscribeAllEvents(&a);
    UnsubscribeAllEvents(&b);
    EXPECT_FALSE(FireEvent(kEvent, 0, 0, 0));
    EXPECT_FALSE(FireEvent(kOtherEvent, 0, 0, 0));
    EXPECT_EQ(g_calls, Calls{});
}

// A subscription made while there is no bus is dropped, not kept for the bus created next.
TEST_F(EventBusTest, WithoutBusNothingIsKeptOrCalled) {
    DestroyEventBus();
    Subscribe(a);
    EXPECT_FALSE(FireEvent(kEvent, 0, 0, 0));
    CreateEventBus();
    EXPECT_FALSE(FireEvent(kEvent, 0, 0, 0));
    EXPECT_EQ(g_calls, Calls{});
}

// The removal takes effect within the running firing: b is skipped although it was subscribed when
// the firing began, and c is still reached.
TEST_F(EventBusTest, SubscriberRemovedByAnEarlierOneIsNotCalled) {
    a.during = [this] { UnsubscribeEvent(kEvent, &b); };
    Subscribe(a);
    Subscribe(b);
    Subscribe(c);
    FireEvent(kEvent, 0, 0, 0);
    EXPECT_EQ(g_calls, (Calls{"a 1010 0 0 0", "c 1010 0 0 0"}));
}

TEST_F(EventBusTest, SubscriberThatLeavesDuringItsCallLetsTheWalkGoOn) {
    a.during = [this] { UnsubscribeAllEvents(&a); };
    Subscribe(a);
    Subscribe(b);
    FireEvent(kEvent, 0, 0, 0);
    // Marks in the log where the second firing starts.
    g_calls.push_back("again");
    FireEvent(kEvent, 0, 0, 0);
    EXPECT_EQ(g_calls, (Calls{"a 1010 0 0 0", "b 1010 0 0 0", "again", "b 1010 0 0 0"}));
}

TEST_F(EventBusTest, SubscriberAddedDuringAFiringWaitsForTheNextOne) {
    // Runs in both firings; the second time b is already subscribed and is still called just once.
    a.during = [this] { Subscribe(b); };
    Subscribe(a);
    FireEvent(kEvent, 0, 0, 0);
    g_calls.push_back("again");
    FireEvent(kEvent, 0, 0, 0);
    EXPECT_EQ(g_calls, (Calls{"a 1010 0 0 0", "again", "a 1010 0 0 0", "b 1010 0 0 0"}));
}

TEST_F(EventBusTest, BusDestroyedDuringAFiringEndsIt) {
    a.during = [] { DestroyEventBus(); };
    Subscribe(a);
    Subscribe(b);
    // With the bus gone the firing reports the event as not handled, and b is not reached.
    EXPECT_FALSE(FireEvent(kEvent, 0, 0, 0));
    EXPECT_EQ(g_calls, (Calls{"a 1010 0 0 0"}));
}

}  // namespace
