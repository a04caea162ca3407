// The tests of the twelve margin-call kinds on a margin row and the position tests of kinds 1 and 3
// that the senders and the row processing walk as well.
#pragma once

#include <cstdint>

#include "margincall/mc_dispatch.h"
#include "model/margin_row.h"

// Whether a notice of the kind is due for the row under the send type (0 automatic, 1 scheduled, 2
// manual, 3 manual with a common text), with the settings' answers for the kind and the row's firm.
bool CheckPortfolioValuationMCall(CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers);
bool CheckShortPositionMCall(CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers);
bool CheckMarginLevelMCall(CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers);
bool CheckUnusedQuotaMCall(CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers);
bool CheckNegativeFundsMCall(CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers);
// Level set 0 (kind 5) or 1 (kind 6).
bool CheckFundsAdequacyMCall(CVantrel_MarginRow& row, int levelSet, int sendType, const MCALL_SEND_ANSWERS& answers);
bool CheckCollateralRatioMCall(CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers);
bool CheckPlannedCollateralRatioMCall(CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers);
bool CheckCompositeCriterionMCall(CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers);
bool CheckRiskParamMCall(CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers);
bool CheckGrossLimitMCall(CVantrel_MarginRow& row, int sendType, const MCALL_SEND_ANSWERS& answers);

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
