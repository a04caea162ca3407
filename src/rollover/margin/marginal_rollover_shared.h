// What the margin rollover's files share and nothing else needs.
#pragma once

#include <string>

#include "model/margin_row.h"

class CVantrel_MoveOrder;
class MarginalRolloverAlgorithm;

// A code field's text, cut at kCodeSize characters when the terminal left it unterminated.
std::string CodeOf(const char* text);
// The client's money row: kind 0 in "SUR", else the first; null when the row has none.
CVantrel_MoneyAsset* FindClientMoneyRow(CVantrel_MarginRow4Correct& row);
// A position of a set; its values are not part of the set's order.
CVantrel_DepoAsset& Mutable(const CVantrel_DepoAsset& position);
// Below 0 at 8 decimals.
bool IsBelowZero8(double value);
// Multiplies the row's positions by their lot sizes when its firm counts quantities in lots.
void ScaleByLots(CVantrel_MarginRow4Correct& row, MarginalRolloverAlgorithm& algorithm);
// Tells the user in the host's message window, under "Rollover (margin)".
void ReportFailedCommission(CVantrel_MoveOrder& order);
void ShowRolloverNotice(const char* text);
