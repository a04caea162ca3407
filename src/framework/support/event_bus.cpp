/*
 * Keeps one map from event id to subscribers and calls them in the order they subscribed until one
 * returns true. CreateEventBus must run first: without a bus, subscribing does nothing and firing
 * returns false.
 */
#include "framework/support/event_bus.h"

#include <algorithm>
#include <list>
#include <map>

namespace {

using SubscriberList = std::list<EVENT_SUBSCRIBER>;
std::map<int, SubscriberList>* g_eventBus = nullptr;

SubscriberList* FindList(int eventId) {
    if (!g_eventBus) return nullptr;
    auto it = g_eventBus->find(eventId);
    return it == g_eventBus->end() ? nullptr : &it->second;
}

// The pointer alone identifies a subscriber, so subscribing it again to the same event keeps its
// first callback.
SubscriberList::iterator FindSubscriber(SubscriberList& list, void* subscriber) {
    return std::find_if(list.begin(), list.end(),
                        [subscriber](const EVENT_SUBSCRIBER& entry) { return entry.subscriber == subscriber; });
}

}  // namespace

void CreateEventBus() {
    if (!g_eventBus) g_eventBus = new std::map<int, SubscriberList>;
}

void DestroyEventBus() {
    delete g_eventBus;
    g_eventBus = nullptr;
}

void SubscribeEvent(int eventId, void* subscriber, EventCallback callback) {
    if (!g_eventBus) return;
    SubscriberList& list = (*g_eventBus)[eventId];
    if (FindSubscriber(list, subscriber) == list.end()) list.push_back({subscriber, callback});
}

void UnsubscribeEvent(int eventId, void* subscriber) {
    SubscriberList* list = FindList(eventId);
    if (!list) return;
    auto it = FindSubscriber(*list, subscriber);
    // The list stays in the map even when empty, so UnsubscribeAllEvents can call this while
    // walking the map.
    if (it != list->end()) list->erase(it);
}

void UnsubscribeAllEvents(void* subscriber) {
    if (!g_eventBus) return;
    for (auto& entry : *g_eventBus) UnsubscribeEvent(entry.first, subscriber);
}

bool FireEvent(int eventId, INT_PTR a, INT_PTR b, INT_PTR c) {
    const SubscriberList* live = FindList(eventId);
    if (!live) return false;
    // A callback may subscribe, unsubscribe or even destroy the bus, so the walk goes over a copy and
    // looks the live list up again before each call.
    const SubscriberList snapshot = *live;
    for (const EVENT_SUBSCRIBER& entry : snapshot) {
        SubscriberList* current = FindList(eventId);
        // Subscribers removed by an earlier callback are skipped, and ones added during the walk
        // wait for the next firing.
        if (!current || FindSubscriber(*current, entry.subscriber) == current->end() || !entry.callback) continue;
        if (entry.callback(entry.subscriber, eventId, a, b, c)) return true;
    }
    return false;
}
