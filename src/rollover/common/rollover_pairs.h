// A quantity of one instrument made into rollover order pairs of the run's order kind against a donor,
// the donor's mirror orders, the REPO-template rates over a run's result, and what the runs hand over.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>

#include "store/move_order.h"
#include "rollover/common/rollover_params.h"

// The pairs one pass of the builder made for one client.
struct CLIENT_MOVE_ORDERS {
    explicit CLIENT_MOVE_ORDERS(const FIRM_CLIENT& key) : client(key) {}
    FIRM_CLIENT client;
    std::list<MOVE_ORDER_PAIR> pairs;
};
using CLIENT_MOVE_ORDERS_LIST = std::list<CLIENT_MOVE_ORDERS>;

// Summed money volumes of the clients' rollover orders.
using ROLLOVER_VOLUMES = std::map<FIRM_CLIENT, double>;

struct ROLLOVER_PAIR_BLOCK {
    int64_t lots = 0;  // still to roll; lowered by the builder
    double price = 0;
    double discount = 0;
    FIRM_CLIENT_TAG client{"", "", ""};
    std::string clientAccount;
    std::string donorCode;
    std::string donorFirm;  // the firm whose client the donor is; empty: the client's
    std::string donorAccount;
    double* commission = nullptr;
    int64_t largestLots = INT64_MAX;
    ROLLOVER_VOLUMES* volumes = nullptr;
    CLIENT_MOVE_ORDERS_LIST* result = nullptr;
};

// A block of the client's lots against one donor (null: a run without donors), whose account is its code
// where the run's accounts are the clients' codes and the run's donor account otherwise; where the block's
// sums go, and its largest lots, are the caller's.
ROLLOVER_PAIR_BLOCK MakeRolloverPairBlock(const ROLLOVER_PARAMS& params, int64_t lots, double price, double discount,
                                          const FIRM_CLIENT_TAG& client, const char* clientAccount,
                                          const FIRM_CLIENT* donor);

// False (nothing built) when the second part of a two-order kind would not settle after the first, or
// when an order of the block could not be made (its price, second-part price or value is none).
bool BuildRolloverOrderPairs(const ROLLOVER_PARAMS& params, int side, bool clientSellsFirst, int secIndex,
                             int positionSecIndex, ROLLOVER_PAIR_BLOCK& block);
void MakeDonorMirrorOrder(CVantrel_MoveOrder& order, int classFlags, const char* donorCode, const char* donorAccount,
                          const char* comment);
// The REPO templates' rates (of the kind's `rates`) by the clients' volumes. With kind 3 and a price
// currency (the FX rollover's), both orders of a pair are also priced by the rate's price shift in that
// currency; null or empty: the prices stay. Second parts are priced with the host's records of `storage`.
bool ApplyRepoTemplateRates(const CVantrel_StorageController* storage, const REPO_RATE_SETTINGS& rates,
                            int rolloverKind, int positionsType,
                            const ROLLOVER_VOLUMES* shortVolumes, const ROLLOVER_VOLUMES* longVolumes,
                            const char* priceCurrency, CLIENT_MOVE_ORDERS_LIST& list);

// What a position or FX run hands over: groups of pairs, taken in list order.
using ROLLOVER_RESULT = std::list<std::list<MOVE_ORDER_PAIR>>;

// What a margin rollover run hands over: pairs of heap orders (the store takes them) and balance rows by key.
using MARGIN_ORDER_PAIRS = std::list<std::pair<CVantrel_MoveOrder*, CVantrel_MoveOrder*>>;
using MARGIN_BALANCES = std::map<std::string, MARGINAL_ROLLOVER_BALANCE*>;

// The pairs of the run in the module's form, one group per element.
void ToRolloverResult(CLIENT_MOVE_ORDERS_LIST& list, ROLLOVER_RESULT& result);
