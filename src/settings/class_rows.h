// Whether a class of the host's class table may be used for a purpose: kind 5 when a class is sought
// to trade a security in (closing, order parameters, the what-if calculator), kind 1 when the class of
// a security position is looked up.
#pragma once

#include "framework/host/host_rows.h"

constexpr int kClassUseForPosition = 1;
constexpr int kClassUseForTrading = 5;

// False for every other kind, and for a class of type 23 or with one of the kind's excluded flags.
bool IsHostRowUsableForKind(const HOST_CLASS_ROW& row, int kind);
