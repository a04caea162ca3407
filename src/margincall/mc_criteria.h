// The tests of the twelve margin-call kinds on a margin row (the row's Check...MCall operations) and
// the position tests of kinds 1 and 3 that the senders and the row processing walk as well.
#pragma once

#include <cstdint>

#include "model/margin_row.h"

// Kind 1: the position is short at eight decimals and the host allows the short to be judged; an
// automatic notice goes out once per position, until the kind's memory is dropped.
bool IsShortPositionDue(const CVantrel_MarginRow& row, const DEPO_ROW& position, int sendType);
// Kind 3 over a client's positions of the row's tag and limit kind: true at the first due position.
bool AnyCurrencyQuotaDue(const CVantrel_MarginRow& row, int sendType, int64_t now);
bool AnySecurityQuotaDue(const CVantrel_MarginRow& row, int sendType, int64_t now);
