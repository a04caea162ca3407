// The host's transaction forms of an order: the form a client's order goes in, and the kill of an
// order of the host.
#pragma once

#include <cstdint>
#include <string>

// The form for an order of a client; -1 with the host service's reason in the buffer.
int SelectTransForm(const char* firmCode, const char* clientCode, const char* classCode, int requiredFlags,
                    const int* formNumber, char* error, int errorSize);
// Asks the host to kill its order; the order changes only when the host's row reports it killed. The
// kill goes in a form of the order's class that the terminal sends online, any form of the class with
// `offlineMode` ("OfflineMode" of the settings the caller's run took).
bool KillOrder(int secIndex, uint64_t orderNumber, int formFlags, bool sendOption, bool offlineMode, int* requestId,
               std::string& error);
