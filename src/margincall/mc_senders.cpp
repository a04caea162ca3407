// Until the notice texts and channels exist a due notice goes nowhere: these senders accept the notice
// and do nothing, and leave the notice memory as it is.
#include "margincall/mc_senders.h"

void SendPortfolioValuationMCall(CVantrel_MarginRow&, int, const std::string*) {}
void SendShortPositionMCall(CVantrel_MarginRow&, int, const std::string*) {}
void SendMarginLevelMCall(CVantrel_MarginRow&, int, const std::string*) {}
void SendUnusedQuotaMCall(CVantrel_MarginRow&, int, const std::string*) {}
void SendNegativeFundsMCall(CVantrel_MarginRow&, int, const std::string*) {}
void SendFundsAdequacyMCall(int, CVantrel_MarginRow&, int, const std::string*) {}
void SendCollateralRatioMCall(CVantrel_MarginRow&, int, const std::string*) {}
void SendPlannedCollateralRatioMCall(CVantrel_MarginRow&, int, const std::string*) {}
void SendCompositeCriterionMCall(CVantrel_MarginRow&, int, const std::string*) {}
void SendRiskParamMCall(CVantrel_MarginRow&, int, const std::string*) {}
void SendGrossLimitMCall(CVantrel_MarginRow&, int, const std::string*) {}
