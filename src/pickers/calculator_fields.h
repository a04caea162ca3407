// The marginal calculator dialog's instrument list and the calculator built from the dialog's fields:
// the client's real values, the instrument's price in the portfolio currency, the position and the
// host's discounts.
//
// The client's margin rows come from the store the caller hands in (null: none is stored).
//
// A price or cross rate of 0 is refused while the calculator is set up, with a message, so that no
// calculator is built that values an instrument at nothing.
#pragma once

#include <windows.h>

#include <memory>
#include <set>

#include "model/calculators.h"
#include "model/stored_rows.h"
#include "records/client_keys.h"

// Item data of the instrument combo box besides a security's host index.
constexpr int kMoneyAssetsItem = -1;
constexpr int kCurrencyItem = -2;

// "Money assets", then the client's currencies and securities, each group in text order; only what the
// client holds with openOnly. The selection is kept where its text is still there. Empty without a
// client.
void FillInstrumentsCombo(HWND combo, const FIRM_CLIENT_TAG* client, bool openOnly, CVantrel_StoredRows* stored);

// The calculator of the marginal calculator dialog for its selected instrument, way to change and risk
// type and the given client: null when none can be built, with the reason in the status text or a
// message box. Shows the client's real values and position in the dialog's fields.
std::unique_ptr<ICalculator> CreateCalculator(HWND dialog, const FIRM_CLIENT_TAG* client, CVantrel_StoredRows* stored);
// False, after a message box owned by the owner window, when a client of the set holds its positions in
// another currency than its firm's portfolio currency.
bool CheckClientsPortfolioCurrency(HWND owner, const std::set<FIRM_CLIENT_TAG>& clients, CVantrel_StoredRows* stored);
// A value with 2 decimals, or "INF" for the host's infinity marker.
void SetValueOrInf(HWND dialog, int id, double value);
