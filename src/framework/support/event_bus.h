// The process-wide event bus: open dialogs and windows subscribe to event ids, and code that does not
// know them fires events to them. Delivery is synchronous, in subscription order, and stops at the first
// subscriber that handles the event.
#pragma once

#include <cstdint>

// True when the subscriber handled the event; the firing then ends.
using EventCallback = bool (*)(void* subscriber, int eventId, intptr_t a, intptr_t b, intptr_t c);

// Events that several of the module's windows hear: the host has sent new price data; the closing
// result window has shown a new reply.
constexpr int kEventPriceData = 1006;
constexpr int kEventClosingResultRefreshed = 1011;

struct EVENT_SUBSCRIBER {
    void* subscriber;
    EventCallback callback;
};

void CreateEventBus();
void DestroyEventBus();
// A subscriber is at most once in the list of an id; subscribing again keeps its first callback.
void SubscribeEvent(int eventId, void* subscriber, EventCallback callback);
void UnsubscribeEvent(int eventId, void* subscriber);
void UnsubscribeAllEvents(void* subscriber);
// True when a subscriber handled the event; false without a bus or subscribers.
bool FireEvent(int eventId, intptr_t a, intptr_t b, intptr_t c);
