// The parameters of one position rollover run, as its dialog sets them and its engine reads them.
// The module keeps a copy between the first run and the run that makes the orders.
#pragma once

#include <string>

struct ROLLOVER_PARAMS {
    bool donorCodeAsAccount = false;  // "Trade account matches client code"
    std::string donorAccount;
    double startDiscount = 1e50;  // 1e50: not given
    std::string reference;
    std::string partnerCode;
    std::string partnerName;
};
