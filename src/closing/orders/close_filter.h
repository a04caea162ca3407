// The additional filters of a manual closing by a risk criterion: which positions a client must hold,
// with or without a unified cash position, and of which firms.
#pragma once

#include <string>

#include "framework/support/host_list_filter.h"

struct CLOSE_FILTER {
    bool stock = false;
    bool fx = false;
    bool derivatives = false;
    bool withUnifiedCash = true;
    bool withoutUnifiedCash = true;
    CFirmsFilter firms;
    // 1 once the user confirmed the filters dialog; until then the close-positions dialog sets the
    // position flags from the criterion.
    int setByUser = 0;

    // "All positions" or the chosen kinds; the client-type text (empty when both kinds are taken); the
    // firms text (empty without firms).
    std::string MarketsText() const;
    std::string ClientTypesText() const;
    std::string FirmsText() const;
};
