/*
 * Selects which of a client's derivatives holdings can be closed and turns each into a record with
 * its price, deposit and base asset. CollectFutHoldingsByRule reads the holdings, takes them in
 * the order of the rule's list and hands the rest to AddAllFutHoldings; both paths end in
 * AddFutHoldingToClosePositions, where the filters are applied. They share one context, an
 * instrument set and a base-asset map, which must be built before a holding is looked up in it.
 * RequestFutHoldingQuotes stands apart from this path: it asks the host for market data, so it has
 * to run before prices are chosen.
 */
#include "closing/plan/fut_holdings.h"

#include <cstring>

#include "closing/orders/close_price.h"
#include "closing/quantity/fut_primitives.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/sec_params.h"
#include "framework/support/logger.h"
#include "model/margin_row.h"

namespace {

const char kFutHoldingsLogName[] = "AddFutHoldingToClosePositions";
constexpr int kFuturesKind = 3;
constexpr int kOptionKind = 4;

const char* const kHoldingClassParams[] = {"BID",      "BIDDEPTH", "OFFER",    "OFFERDEPTH",
                                           "PRICEMAX", "PRICEMIN", "SELLDEPO", "BUYDEPO"};

// The sign gives the direction: above zero the holding is long and is closed by a sale, below zero
// it is short and is closed by a purchase.
int64_t NetOf(const HOLDING_ROW& holding) { return holding.values[1]; }

// The result points into the set, so it must not outlive it. Null means that the code is unknown
// for this firm.
const INSTRUMENT_ENTRY* FindInstrument(const INSTRUMENT_SET& instruments, const char* code, int firmIndex) {
    const auto found = instruments.FindByKey(CODE_VALUE(code, firmIndex));
    return found != instruments.end() ? &*found : nullptr;
}

// Whether another holding of the account on the same base asset covers this one.
bool HasOppositePosition(const CVantrel_MarginRow& row, const std::string& account, const HOLDING_ROW& holding,
                         const SEC_INFO& sec, const INSTRUMENT_ENTRY& entry, const INSTRUMENT_SET& instruments) {
    const int firmIndex = row.GetFirmIndex();
    const std::string base = GetBaseAssetCode(entry, instruments, firmIndex);
    const int count = CFrontClient::GetTableRowCount(kTableAccountPositions);
    // The walk starts at the client's first row, and a negative start means there is nothing to
    // compare with. An unreadable row is passed over, while the first row of another account or
    // firm ends the walk, so rows of one account must lie together in the table.
    for (int index = row.FindFirstTable9Row(); index >= 0 && index < count; ++index) {
        HOST_HOLDING_ROW other = {};
        if (!CFrontClient::GetAccountPosRow(index, &other)) continue;
        if (RowText(other.tradeAccount) != account || !other.firmCode || strcmp(other.firmCode, row.GetFirmCode()) != 0) {
            break;
        }
        if (other.value36 == holding.values[0] || other.netPosition == 0) continue;
        const std::string otherCode = RowText(other.secCode);
        const INSTRUMENT_ENTRY* otherEntry = FindInstrument(instruments, otherCode.c_str(), firmIndex);
        // Both sides are compared by their resolved base asset. An option on a futures contract
        // and that contract itself thus meet on the asset under the contract, although their
        // direct base codes differ.
        if (!otherEntry || _stricmp(GetBaseAssetCode(*otherEntry, instruments, firmIndex).c_str(), base.c_str()) != 0) {
            continue;
        }
        SEC_INFO otherSec;
        if (otherSec.Load(otherEntry->SecIndex, false) &&
            IsOppositePosition(sec, NetOf(holding), otherSec, other.netPosition)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// ----- the context

void FUT_CLOSE_CONTEXT::Build(const CVantrel_MarginRow& row, const std::map<int, HOLDING_ROW>& holdings) {
    Instruments = BuildInstrumentSet(kInstrumentScopeClient, row.GetFirmCode(), row.GetClientCode(), &holdings);
    // The map is derived from the set, so the set has to be filled first.
    BaseCodes = BuildBaseAssetMap(Instruments);
    Built = true;
}

const INSTRUMENT_SET& FUT_CLOSE_CONTEXT::GetInstruments() const {
    static const INSTRUMENT_SET kEmpty;
    return Built ? Instruments : kEmpty;
}

const std::map<std::string, std::string>& FUT_CLOSE_CONTEXT::GetBaseCodes() const {
    static const std::map<std::string, std::string> kEmpty;
    return Built ? BaseCodes : kEmpty;
}

std::string GetFutAccountCode(const CVantrel_MarginRow& row) {
    return row.GetMarketType() == FIRM_CLIENT::kDerivativesMarket ? row.GetClientCode() : row.GetLinkedCode();
}

// ----- one holding

void AddFutHoldingToClosePositions(const CVantrel_MarginRow& row, double factor, const HOLDING_ROW& holding,
                                   const FUT_CLOSE_CONTEXT& context, const CLOSE_RUN_OPTIONS& options,
                                   const CLOSING_RUN_SETTINGS& settings, std::vector<PositionRecord>& records,
                                   NO_COUNTER_OFFER_MAP& noCounterOffers) {
    const std::string account = GetFutAccountCode(row);
    const char* firm = row.GetFirmCode();
    const char* secCode = holding.secCode;
    LogWrite(2, kFutHoldingsLogName, __LINE__, "processing holding '%s' trdacc '%s' seccode '%s'", firm, account.c_str(),
             secCode);
    const int64_t net = NetOf(holding);
    if (net == 0) {
        LogWrite(2, kFutHoldingsLogName, __LINE__, "holding firm '%s' trdacc '%s' seccode '%s' type %d with zero totalNet",
                 holding.firmCode, holding.tradeAccount, secCode, static_cast<int>(holding.holdingType));
        return;
    }
    const INSTRUMENT_SET& instruments = context.GetInstruments();
    const INSTRUMENT_ENTRY* entry = FindInstrument(instruments, secCode, row.GetFirmIndex());
    if (!entry) {
        LogWrite(2, kFutHoldingsLogName, __LINE__, "firm '%s' trdacc '%s' seccode '%s' not found in allInstruments", firm,
                 account.c_str(), secCode);
        return;
    }
    // Futures always pass and options pass by the setting; an instrument of any other kind is
    // dropped here as well.
    const bool closable =
        entry->Kind == kFuturesKind || (entry->Kind == kOptionKind && settings.closeOptionsPositions);
    if (!closable) {
        LogWrite(2, kFutHoldingsLogName, __LINE__, "option firm '%s' trdacc '%s' seccode '%s' disabled in CloseOptionsPositions()",
                 firm, account.c_str(), secCode);
        return;
    }
    double price = 0;
    // The side is the reverse of the position: a net of 5 needs a selling price, a net of -5 a
    // buying price.
    if (!ChooseClosePrice(entry->SecIndex, entry->Kind, net > 0 ? kCloseSideSell : kCloseSideBuy, kClosePriceBestQuote,
                          options.CloseIfNoCounterOrders, settings.useTheoreticalPrice, false, settings.closeSpread,
                          price)) {
        // Keyed by code, so a second holding of the same instrument overwrites the entry instead
        // of adding one. As the price is tested before the opposite position, a covered holding
        // without a price is listed here too.
        noCounterOffers[entry->Code()] = entry->Name();
        return;
    }
    // Without its row the record would carry class 0 and expiry 0 as if they were real, and the host's
    // planned maximum would be asked of class 0: such a holding is not closed.
    SEC_INFO sec;
    if (!sec.Load(entry->SecIndex, false)) {
        LogWrite(2, kFutHoldingsLogName, __LINE__, "holding firm '%s' trdacc '%s' seccode '%s' security row cannot be read", firm,
                 account.c_str(), secCode);
        return;
    }
    if (settings.skipOppositePositions &&
        HasOppositePosition(row, account, holding, sec, *entry, instruments)) {
        LogWrite(2, kFutHoldingsLogName, __LINE__, "holding firm '%s' trdacc '%s' seccode '%s' type %d have opposite position",
                 holding.firmCode, holding.tradeAccount, secCode, static_cast<int>(holding.holdingType));
        return;
    }
    // An option takes one figure whatever its direction. A futures contract takes the deposit of
    // the side that closes it: a short one is bought back, so the buyer's deposit applies, and a
    // long one takes the seller's.
    const double deposit = entry->Kind == kOptionKind ? GetBgonp(entry->SecIndex)
                           : net < 0                  ? GetBuyDepo(entry->SecIndex)
                                                      : GetSellDepo(entry->SecIndex);
    // The slot follows the sign of the net position: 4 reads values[3], -4 reads values[2].
    const int64_t inOrders = net > 0 ? holding.values[3] : holding.values[2];
    const auto base = context.GetBaseCodes().find(secCode);
    // An unknown base asset does not reject the holding; the record is given a null base code
    // instead.
    records.emplace_back(entry->SecIndex, sec.classIndex, secCode, account.c_str(), firm, net, inOrders, price, deposit,
                         factor, sec.expiryDate,
                         base != context.GetBaseCodes().end() ? base->second.c_str() : nullptr);
    LogWrite(2, kFutHoldingsLogName, __LINE__, "holding '%s' trdacc '%s' seccode '%s' processed successfully", firm,
             account.c_str(), secCode);
}

// ----- a client's holdings

void AddAllFutHoldings(CVantrel_MarginRow& row, const std::map<int, HOLDING_ROW>& holdings,
                       const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings,
                       FUT_CLOSE_CONTEXT& context, std::vector<PositionRecord>& records,
                       NO_COUNTER_OFFER_MAP& noCounterOffers) {
    if (!options.DerivativesMarket || holdings.empty()) return;
    const double factor = row.GetValue(kRiskAccountValue, true);
    // A context the caller has already built is kept, even if it was built from more holdings than
    // are passed here. Rebuilding it from a remainder would lose the instruments of holdings
    // already taken.
    if (!context.IsBuilt()) context.Build(row, holdings);
    for (const auto& [index, holding] : holdings) {
        AddFutHoldingToClosePositions(row, factor, holding, context, options, settings, records, noCounterOffers);
    }
}

std::string GetHoldingMatchCode(const HOLDING_ROW& holding, const RULE_INSTRUMENT& entry,
                                const std::map<std::string, std::string>& baseCodes) {
    if (!entry.isBaseAsset) return holding.secCode;
    const auto found = baseCodes.find(holding.secCode);
    return found != baseCodes.end() ? found->second : std::string();
}

void CollectFutHoldingsByRule(CVantrel_MarginRow& row, const std::vector<RULE_INSTRUMENT>& list,
                              const CLOSE_RUN_OPTIONS& options, const CLOSING_RUN_SETTINGS& settings, bool onlyListed,
                              std::vector<PositionRecord>& records, NO_COUNTER_OFFER_MAP& noCounterOffers) {
    if (!options.DerivativesMarket) return;
    const std::map<int, HOLDING_ROW> all = CollectClientTable9Rows(row);
    if (all.empty()) return;
    const double factor = row.GetValue(kRiskAccountValue, true);
    FUT_CLOSE_CONTEXT context;
    // Holdings leave this copy as they are taken, so none is recorded twice, while `all` stays
    // complete for building the context.
    std::map<int, HOLDING_ROW> remaining = all;
    for (const RULE_INSTRUMENT& entry : list) {
        if (remaining.empty()) break;
        for (auto it = remaining.begin(); it != remaining.end();) {
            // Built from the complete map, not from what remains, because base assets and opposite
            // positions are looked up among all the client's instruments. With an empty list this
            // is not reached, and AddAllFutHoldings builds the context from a copy that is still
            // complete.
            if (!context.IsBuilt()) context.Build(row, all);
            const std::string code = GetHoldingMatchCode(it->second, entry, context.GetBaseCodes());
            if (_stricmp(code.c_str(), entry.code) != 0) {
                ++it;
                continue;
            }
            AddFutHoldingToClosePositions(row, factor, it->second, context, options, settings, records,
                                          noCounterOffers);
            // The holding is removed even when a filter refused it, so neither a later entry nor
            // the final pass tries it again.
            it = remaining.erase(it);
            // With holdings 3 and 7 of the same code, an unflagged entry takes 3 and leaves 7 to a
            // later entry or to the rest. A flagged entry goes on to the end of the map.
            if (!entry.isBaseAsset) break;
        }
    }
    // What the list did not claim follows in map order, after all listed holdings.
    if (!onlyListed) AddAllFutHoldings(row, remaining, options, settings, context, records, noCounterOffers);
}

std::string GetBaseAssetCode(const INSTRUMENT_ENTRY& entry, const INSTRUMENT_SET& instruments, int firmIndex) {
    const INSTRUMENT_ENTRY* base = FindInstrument(instruments, entry.BaseCode(), firmIndex);
    // Only one step is followed: an option on a futures contract gives the contract's base asset,
    // and that result is not resolved further.
    if (base && base->Kind == kFuturesKind) return base->BaseCode();
    return entry.BaseCode();
}

// ----- quotes

void RequestFutHoldingQuotes(const CVantrel_MarginRow& row, const INSTRUMENT_SET& instruments,
                             const CLOSING_RUN_SETTINGS& settings) {
    if (!settings.closeFuturesEnabled) return;
    for (const auto& [index, holding] : CollectClientTable9Rows(row)) {
        if (NetOf(holding) == 0) continue;
        const INSTRUMENT_ENTRY* entry = FindInstrument(instruments, holding.secCode, row.GetFirmIndex());
        if (!entry) continue;
        SEC_INFO sec;
        CLASS_INFO cls;
        // The class and security codes for the requests come from these rows, so a holding is
        // passed over when either cannot be read.
        if (!sec.Load(entry->SecIndex, false) || !cls.Load(sec.classIndex, false)) continue;
        const std::string classCode = RowText(cls.code);
        const std::string secCode = RowText(sec.code);
        CFrontClient::RequestSecParams(classCode.c_str(), secCode.c_str());
        for (const char* name : kHoldingClassParams) CFrontClient::RequestClassParam(classCode.c_str(), name);
        // The theoretical price is requested only where the setting makes use of it, and only for
        // options.
        if (sec.type == kOptionKind && settings.useTheoreticalPrice) {
            CFrontClient::RequestClassParam(classCode.c_str(), "THEORPRICE");
        }
    }
}
