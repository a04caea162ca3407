// The module's handle on the host's services: each wrapper calls one host entry.
#pragma once

class CFrontClient {
public:
    // General queries of the host (entry 101); non-zero when the host answered.
    static int QueryHostValue(int query, int argument, void* buffer);
    // The current trade date (YYYYMMDD), 0 when the host has none (entry 44).
    static int GetTradeDate();
};
