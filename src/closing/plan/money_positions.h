// Working copies of a client's money positions across its limit kinds, as the spot closing plan keeps
// them: a position of one kind is carried into every later kind, so a conversion planned at one kind
// lowers and raises the balances of that kind and of all later ones. The host's rows are never written.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "closing/orders/rule_choice.h"
#include "model/positions.h"

// Ordered by currency, tag, kind, client and firm. Only balances are changed in place; they take no part
// in the order.
using MONEY_POSITION_SET = std::set<CVantrel_MoneyAsset, MoneyAssetLess>;

// Limit kind -> the currency into which positions of that kind are closed.
using LIMIT_KIND_CURRENCIES = std::map<int, std::string>;

// Two pairs are the same key when both codes are the same currencies (case ignored, the rouble codes
// one currency); other keys go by their codes so normalised. Comparing the codes as written, as if
// "RUB" and "SUR" were different texts, would let (RUB, x) equal (SUR, x) while a third key lies
// between them, which no sort or tree can hold.
struct CurrencyPairLess {
    bool operator()(const std::pair<std::string, std::string>& a,
                    const std::pair<std::string, std::string>& b) const;
};
// (base, quote) -> the currency last converted through the pair.
using CURRENCY_PAIR_MAP = std::map<std::pair<std::string, std::string>, std::string, CurrencyPairLess>;

// The money position of (firm, client, tag, currency, kind) in the set, added from the host's row (or
// a blank one) when missing; an entry under another rouble code serves a rouble code. Null when a code
// is missing.
CVantrel_MoneyAsset* FindOrAddMoneyPosition(const char* firm, const char* client, const char* tag,
                                            const char* currency, int kind, int clientType,
                                            MONEY_POSITION_SET& positions);

// The part of the position that may be closed at its kind: no more than any later kind holds, and
// nothing when a kind before the max kind stands on the other side of it. Signed like the position.
double ClosableAmount(int clientType, const CVantrel_MoneyAsset& position, const CVantrel_MoneyAsset& maxKindPosition,
                      const std::vector<int>& kinds, MONEY_POSITION_SET& positions);

// a goes before b: by side under the rule's CloseOrder, then (in the fixed instruments order) by the
// currency's place in the rule's list.
bool CompareMoneyPositions(const CLOSE_POS_RULE& rule, const CVantrel_MoneyAsset& a, const CVantrel_MoneyAsset& b);
