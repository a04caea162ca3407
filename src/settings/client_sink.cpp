/*
 * Passes clients to one file-wide callback, or drops them while none is set.
 */
#include "settings/client_sink.h"

namespace {
SETTINGS_CLIENT_SINK g_sink = nullptr;
}

void SetSettingsClientSink(SETTINGS_CLIENT_SINK sink) { g_sink = sink; }

void TellSettingsClient(const FIRM_CLIENT& client) {
    if (g_sink) g_sink(client);
}
