// The host's flags of a client's position.
#pragma once

#include "framework/host/host_records.h"
#include "model/positions.h"

// The host's flags word of a client's position; 0 when the host gives none.
int GetPositionHostFlags(int clientType, const char* tag, const DEPO_ROW& row);
// Client type 2: flag bits 0 or 2; types 4 and 5: bits 3 or 4; other types are never asked about.
bool IsPositionFlagged(int clientType, const char* tag, const DEPO_ROW& row);
struct PositionRow {
    static int GetHostFlags2(int clientType, const char* tag, CVantrel_DepoAsset& asset);
    // False only when the host's flags mark the position (bit 4).
    static bool IsAllowed(int clientType, const char* tag, const DEPO_ROW& row);
};
