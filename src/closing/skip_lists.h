// The positions a closing run could not plan, by the reason the user is told: three ordered maps from
// security code to the text shown for it (the security's name, or its code when the host has none).
#pragma once

#include <map>
#include <string>

struct SEC_INFO;

struct CLOSE_SKIP_LISTS {
    std::map<std::string, std::string> NoCounterOffer;  // no usable closing price
    std::map<std::string, std::string> NoTrading;       // no class found
    std::map<std::string, std::string> Unallowable;     // closing forbidden by the run options
};

// A code entered twice keeps one entry with the latest text.
void AddSkipEntry(std::map<std::string, std::string>& list, const SEC_INFO& security);
