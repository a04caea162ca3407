/*
 * Stores a broker reference, taking a null text as empty.
 */
#include "records/settings_records.h"

#include "framework/host/plugin_module.h"

void ROLLOVER_PARAM_VALUE::SetBrokerRef(const char* text) { brokerRef = text ? text : ""; }
