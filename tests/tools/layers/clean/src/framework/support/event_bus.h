/*
 * Declares event delivery: a number and three pointer-sized values, received together with the
 * subscriber.
 */
#pragma once
#include <cstdint>
enum ModuleEvent : int { kEventTransReply = 1010 };
using EventCallback = bool (*)(void* subscriber, int eventId, intptr_t a, intptr_t b, intptr_t c);
bool FireEvent(int eventId, intptr_t a, intptr_t b, intptr_t c);
