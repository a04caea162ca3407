// The module's store learns of the clients that the settings name (the donors) through a sink that the
// module installs while it exists; without one nobody is told.
#pragma once

#include "records/client_keys.h"

using SETTINGS_CLIENT_SINK = void (*)(const FIRM_CLIENT& client);
// Null uninstalls the sink.
void SetSettingsClientSink(SETTINGS_CLIENT_SINK sink);
void TellSettingsClient(const FIRM_CLIENT& client);
