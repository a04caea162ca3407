// The tests of the twelve margin-call kinds on a margin row and the position tests of kinds 1 and 3
// that the senders and the row processing walk as well.
#pragma once

#include <cstdint>

#include "margincall/mc_dispatch.h"
#include "model/margin_row.h"

// Whether a notice of the kind is due for the row under the send type (0 automatic, 1 scheduled, 2
// manual, 3 manual with a common text), with the settings' answers for the kind and the row's firm. Each
// test is handed the kind whose row of the table names it and reads the kind's facts (its notice memory,
// its notified flag, the level set of kinds 5 and 6) by it.
bool CheckPortfolioValuationMCall(int kind, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers);
bool CheckShortPositionMCall(int kind, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers);
bool CheckMarginLevelMCall(int kind, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers);
bool CheckUnusedQuotaMCall(int kind, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers);
bool CheckNegativeFundsMCall(int kind, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers);
// Kinds 5 and 6, each on its own level set.
bool CheckFundsAdequacyMCall(int kind, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers);
bool CheckCollateralRatioMCall(int kind, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers);
bool CheckPlannedCollateralRatioMCall(int kind, CVantrel_MarginRow& row, int sendType,
                                      const MCALL_SEND_ANSWERS& answers);
bool CheckCompositeCriterionMCall(int kind, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers);
bool CheckRiskParamMCall(int kind, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers);
bool CheckGrossLimitMCall(int kind, CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers);

// Kind 1: the position is short at eight decimals and the host allows the short to be judged; an
// automatic notice goes out once per position, until the kind's memory is dropped.
bool IsShortPositionDue(const CVantrel_MarginRow& row, const DEPO_ROW& position, int sendType);
// Kind 3 per position, and over a client's positions of the row's tag and limit kind: true at the
// first due position.
bool IsSecurityQuotaDue(const CVantrel_MarginRow& row, const DEPO_ROW& position, int sendType, int64_t now);
bool IsCurrencyQuotaDue(const CVantrel_MarginRow& row, const CVantrel_MoneyAsset& position, int sendType, int64_t now);
bool AnyCurrencyQuotaDue(const CVantrel_MarginRow& row, int sendType, int64_t now);
bool AnySecurityQuotaDue(const CVantrel_MarginRow& row, int sendType, int64_t now);
// Market type 2, or market type 1 with position or order quantities in the host's table 9.
bool HasDerivativesActivity(const CVantrel_MarginRow& row);
