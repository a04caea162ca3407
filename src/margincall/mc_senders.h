// The senders of the twelve margin-call kinds: each composes its kind's notice for one margin row,
// shows it, hands it to the channels and, unless the send is scheduled, writes the row's notice memory.
// The send type is that of the check that found the notice due; the text is the common text of send
// type 3, or null.
#pragma once

#include <string>

class CVantrel_MarginRow;

void SendPortfolioValuationMCall(CVantrel_MarginRow& row, int sendType, const std::string* text);
void SendShortPositionMCall(CVantrel_MarginRow& row, int sendType, const std::string* text);
void SendMarginLevelMCall(CVantrel_MarginRow& row, int sendType, const std::string* text);
void SendUnusedQuotaMCall(CVantrel_MarginRow& row, int sendType, const std::string* text);
void SendNegativeFundsMCall(CVantrel_MarginRow& row, int sendType, const std::string* text);
// Level set 0 (kind 5) or 1 (kind 6).
void SendFundsAdequacyMCall(int levelSet, CVantrel_MarginRow& row, int sendType, const std::string* text);
void SendCollateralRatioMCall(CVantrel_MarginRow& row, int sendType, const std::string* text);
void SendPlannedCollateralRatioMCall(CVantrel_MarginRow& row, int sendType, const std::string* text);
void SendCompositeCriterionMCall(CVantrel_MarginRow& row, int sendType, const std::string* text);
void SendRiskParamMCall(CVantrel_MarginRow& row, int sendType, const std::string* text);
void SendGrossLimitMCall(CVantrel_MarginRow& row, int sendType, const std::string* text);
