/*
 * Names two host event codes and one request number for handlers to compare.
 */
#pragma once
#include "framework/host/host_rows.h"
enum HostEvent : int { kHostEventPassStarted = 16, kHostEventPassStopped = 17 };
constexpr int kRequestQuickCommands = 17235;
