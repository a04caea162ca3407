// The manual closing command: settles the waiting cancellations, the settings and the clients that may
// be offered, then runs the close-positions dialog.
#pragma once

#include <windows.h>

#include <list>
#include <map>
#include <set>
#include <string>

#include "closing/closing.h"
#include "records/client_keys.h"

// Whether the settings allow closing the client's positions at all; the flag has no effect.
bool IsClientClosable(const FIRM_CLIENT_TAG& client, int flag);

// The question about the cancellations that staged closings still wait for.
std::string FormatPendingCancelsQuestion(const std::map<FIRM_CLIENT, std::list<CLOSE_PENDING_CANCEL>>& pending);

// True only when the dialog ended through "Execute". The waiting cancellations, the sends and the closing
// log go through `ports`.
bool RunClosePositions(HWND owner, const std::set<FIRM_CLIENT_TAG>& clients, const std::set<FIRM_CLIENT_TAG>& preselected,
                       const CLOSING_PORTS& ports);
