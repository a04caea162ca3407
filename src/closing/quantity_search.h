// What the quantity search of a closing run measures: the margin deficit of a client.
#pragma once

#include "closing/close_pos_rule.h"
#include "model/margin_row.h"

// The current deficit from the row's stored values: (the minimal margin for a qualified client of type
// 5, else the initial margin) x (1 + Reserve / 100) - assets; a Reserve of -100 counts as 0.
double CalcMarginDeficit(const CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule);
// The reserve factor 1 + Reserve / 100 of a rule, with a Reserve of -100 counted as 0.
double ReserveFactor(const CLOSE_POS_RULE& rule);
