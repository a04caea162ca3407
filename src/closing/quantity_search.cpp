/*
 * Compares a client's margin requirement, raised by the rule's reserve, with the client's assets:
 * a requirement of 1000, a Reserve of 10 and assets of 900 give 1000 x 1.1 - 900 = 200, while a
 * negative result is a surplus.
 */
#include "closing/quantity_search.h"

#include "framework/support/numbers.h"

double ReserveFactor(const CLOSE_POS_RULE& rule) {
    const double reserve = DoubleEqual(rule.Reserve, -100) ? 0 : rule.Reserve;
    return 1 + reserve / 100;
}

double CalcMarginDeficit(const CVantrel_MarginRow& row, const CLOSE_POS_RULE& rule) {
    const bool byMinimal = row.IsClientType5() && row.IsQualifiedClient();
    const double requirement = byMinimal ? row.GetSpotMinMargin() : row.GetSpotStartMargin();
    return requirement * ReserveFactor(rule) - row.GetSpotAssets();
}
