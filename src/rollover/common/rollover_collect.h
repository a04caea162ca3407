// Who and what takes part in a rollover run: the sign tests of a client's positions, the orders the
// clients already have, the donors and what they can put against the clients, the donors file, and the
// order in which a client's long positions are offered.
#pragma once

#include <windows.h>

#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rollover/common/rollover_terms.h"
#include "rollover/common/rollover_questions.h"
#include "model/margin_row.h"
#include "rollover/common/rollover_params.h"

// Active negotiated-deal orders of the host by client code.
using ROLLOVER_CLIENT_ORDERS = std::map<std::string, std::list<HOST_NEG_DEAL_ORDER_ROW>>;

// What one donor can still give: amounts by currency code (money) or security code.
struct DONOR_ASSETS {
    FIRM_CLIENT donor;
    std::map<std::string, double> assets;
};
using DONOR_ASSETS_LIST = std::list<DONOR_ASSETS>;

// Margin rows of a run, loaded with money and security positions, by client key.
using ROLLOVER_CLIENT_ROWS = std::map<FIRM_CLIENT_TAG_KIND, CVantrel_MarginRow4Correct>;

bool HasLongSecurityPosition(CVantrel_MarginRow4Correct& row);
bool HasShortSecurityPosition(CVantrel_MarginRow4Correct& row);
bool HasPositiveMoney(CVantrel_MarginRow4Correct& row);
bool HasNegativeMoney(CVantrel_MarginRow4Correct& row);
bool IsRollableLongPosition(const POSITION_ROLLOVER_SETTINGS& settings, const CVantrel_DepoAsset& position,
                            int clientType, const char* tag);

// The host's active negotiated-deal orders of the clients, under the tags of the firms `storage` keeps
// (null: none is collected); the count of the host's rows.
int CollectActiveNegDealOrders(CVantrel_StorageController* storage, const std::set<FIRM_CLIENT_TAG>& clients,
                               ROLLOVER_CLIENT_ORDERS& orders);
// A host order of the client on the security (and reference), or a leading order prepared in `storage`
// (whose numbers go to `numbers`) or sent from it without an answer yet (never in `numbers`).
bool HasOrderForSecurity(const CVantrel_StorageController* storage, const ROLLOVER_CLIENT_ORDERS& orders, int secIndex,
                         const char* clientCode, const char* reference, std::list<HOST_NEG_DEAL_ORDER_ROW>* rows,
                         std::set<int>* numbers);

bool CollectDonorAssets(const ROLLOVER_PARAMS& params, HWND owner, const ROLLOVER_CLIENT_ROWS& donorRows,
                        const char* donorTag, DONOR_ASSETS_LIST& donors);
// The first donor whose amount under the code (a currency's on the long side, a security's on the short
// side; for a rouble code also under "RUR", "RUB" and "SUR") `covers` takes, the amount through `amount`.
// The sides pass over a donor holding less than one whole lot: taking it would cover nothing, and the
// search would find it again and again.
DONOR_ASSETS_LIST::iterator FindDonorWithCurrency(DONOR_ASSETS_LIST& donors, const std::string& code,
                                                  double** amount, const std::function<bool(double held)>& covers);

// The donors of the settings the parameters carry, or of the donors file they name.
bool LoadRolloverDonors(HWND owner, ROLLOVER_PARAMS& params);
std::string FormatClientList(const std::set<FIRM_CLIENT>& clients, bool withNames, size_t largestCount);

// The client's long positions for the rollover: the preferred ones and the others, not yet looked up
// (an instrument without a rollover class is passed over when it is built).
using ROLLOVER_INSTRUMENTS = std::vector<ROLLOVER_INSTRUMENT>;
bool CollectLongPositionInstruments(const ROLLOVER_PARAMS& params, const FIRM_CLIENT_TAG_KIND& client,
                                    const char* currency, CVantrel_MarginRow4Correct::DepoAssets& assets,
                                    ROLLOVER_INSTRUMENTS& preferred, ROLLOVER_INSTRUMENTS& others);

// The client's money in the donors' currency.
double GetClientMoneyInDonorCurrency(const POSITION_ROLLOVER_SETTINGS& settings,
                                     const CVantrel_MarginRow4Correct::MoneyAssets& money);

// The answer to one question of the position rollover (under the caption of `captionId`), through the
// ports of the run's parameters; `refused` without their `askPosition`.
int AskPositionRollover(const ROLLOVER_PARAMS& params, RolloverQuestion question, HWND owner, const std::string& text,
                        int captionId, UINT flags, int refused);
