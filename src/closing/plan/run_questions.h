// What a closing run puts before the user, and the answer: the run and its buy-back step ask through
// a callback, so that the close-positions dialog and a test answer alike.
#pragma once

#include <functional>
#include <set>

#include "records/client_keys.h"

// What a run puts before the user, each with the clients it concerns. The first three only tell (the
// answer does not count); the last two ask.
enum class ClosingQuestion {
    kShortsUnclosable,    // shorts that cannot be bought back: the clients are left out
    kShortsOddLots,       // shorts of odd lots: the clients are left out
    kShortsOnlyApart,     // shorts that may only be closed apart: the run stops
    kBuyBackShortsNow,    // Yes: the buy-backs are the run's orders; No: the clients are left out
    kSubbrokersNotTaken,  // clients whose sub-broker the run does not take: Yes closes them on their own
};
enum class ClosingConsent { kYes, kNo, kCancel };
using ClosingConsentCallback =
    std::function<ClosingConsent(ClosingQuestion question, const std::set<FIRM_CLIENT_TAG>& clients)>;
