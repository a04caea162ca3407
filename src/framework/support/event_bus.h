// The process-wide event bus: open dialogs and windows subscribe to event ids, and code that does not
// know them fires events to them. Delivery is synchronous, in subscription order, and stops at the first
// subscriber that handles the event.
#pragma once

#include <cstdint>

// True when the subscriber handled the event; the firing then ends.
using EventCallback = bool (*)(void* subscriber, int eventId, intptr_t a, intptr_t b, intptr_t c);

// The module's events, each named once here so that no two share an id. The arguments are integers or
// pointers as each says; a box of a settings page tells its state as 1 when it is now ticked, else 0.
enum ModuleEvent : int {
    // The closing switches page tells the closing pages of its boxes while the sheet is open.
    kEventCloseByFundsLevel = 1000,
    kEventCloseByMarginLevel = 1001,
    kEventCloseOnFxMarket = 1002,
    kEventCloseFuturesBySpot = 1003,
    kEventCloseFuturesByFut = 1004,
    // Fired by "Position rollover" when "Roll over spot positions" is clicked.
    kEventRolloverSpotChanged = 1005,
    // The host has sent new price data (no arguments).
    kEventPriceData = 1006,
    // The host's price data changed (its event kHostEventPriceData, with that event's three arguments):
    // the calculator recalculates.
    kEventRecalculateCalculator = 1007,
    // Fired by "FX position rollover" when "Roll over FX positions" is clicked, and by its "Rollover
    // parameters" when "Use two-step schema" changes.
    kEventFxRolloverChanged = 1008,
    kEventFxTwoStepChanged = 1009,
    // A reply to a transaction that no rollover order sent: its request id and status.
    kEventTransReply = 1010,
    // The closing result window has shown a new reply (no arguments).
    kEventClosingResultRefreshed = 1011,
    // The closing switches page's small-lots box, the FX market page's small-lots class box and the
    // switches page's options box.
    kEventStockSmallLots = 1012,
    kEventFxSmallLotsClass = 1013,
    kEventCloseOptions = 1014,
    // Fired by the "Order parameters" pages whenever the comment for clients changes: the phase (1 or
    // 2), then the length of the comment.
    kEventClientCommentChanged = 1016,
    // A closing order was sent or failed: the staged request's id, the transaction's request id (-1
    // when it failed) and the client's code.
    kEventCloseOrderSent = 1017,
    // A reply of the kill-before-change table: its row; true when a staged closing request took it.
    kEventKillReply = 1018,
    // An order row of the stop orders or negotiated-deal orders table: the table's id, then the row.
    kEventOrderRow = 1019,
};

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
