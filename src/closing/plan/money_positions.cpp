/*
 * Keeps the plan's working balances in a caller-owned set and works out from them how much of a
 * position may be closed. Entries come from the host's row when it has one and from a blank row
 * otherwise. The closable amount is read through the same lookup, so asking for it can add entries
 * for later kinds. Rouble spellings count as one currency both in pair keys and in that lookup.
 */
#include "closing/plan/money_positions.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "closing/plan/class_lookup.h"
#include "framework/host/front_client.h"
#include "framework/support/numbers.h"
#include "framework/host/text_utils.h"
#include "model/calculators.h"

namespace {

const char* const kRoubleCodes[] = {"RUR", "RUB", "SUR"};

std::string CurrencyKey(const std::string& code) {
    // A rouble code becomes "RUR" before any upper-casing, so the pairs (RUB, usd) and (SUR, USD)
    // share the key (RUR, USD).
    if (IsRoubleCode(code.c_str())) return kRoubleCodes[0];
    std::string key = code;
    for (char& c : key) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return key;
}

bool IsEmptyCode(const char* code) { return !code || !*code; }

void MoneyPositionsCopyCode(char* target, size_t size, const char* text) {
    strncpy(target, text ? text : "", size - 1);
    target[size - 1] = '\0';
}

}  // namespace

bool CurrencyPairLess::operator()(const std::pair<std::string, std::string>& a,
                                  const std::pair<std::string, std::string>& b) const {
    const std::string a1 = CurrencyKey(a.first), b1 = CurrencyKey(b.first);
    if (a1 != b1) return a1 < b1;
    return CurrencyKey(a.second) < CurrencyKey(b.second);
}

CVantrel_MoneyAsset* FindOrAddMoneyPosition(const char* firm, const char* client, const char* tag,
                                            const char* currency, int kind, int clientType,
                                            MONEY_POSITION_SET& positions) {
    // An empty tag is accepted, unlike an empty firm, client or currency; only a null tag is
    // refused.
    if (IsEmptyCode(firm) || IsEmptyCode(client) || !tag || IsEmptyCode(currency)) return nullptr;
    HOST_MONEY_POS_ROW row = {};
    const int index = CFrontClient::FindMoneyPosIndex(firm, client, tag, currency, kind);
    if (index < 0 || !CFrontClient::GetMoneyPosRow(index, &row)) {
        row = HOST_MONEY_POS_ROW{};
        row.firmCode = firm;
        MoneyPositionsCopyCode(row.clientCode, sizeof row.clientCode, client);
        MoneyPositionsCopyCode(row.currency, sizeof row.currency, currency);
        MoneyPositionsCopyCode(row.tag, sizeof row.tag, tag);
        row.limitKind = kind;
    }
    const CVantrel_MoneyAsset asset(row, static_cast<uint8_t>(clientType));
    auto found = positions.find(asset);
    // Tries the same key under each rouble spelling before adding, so one rouble balance is not
    // split over two entries.
    if (found == positions.end() && IsRoubleCode(currency)) {
        for (const char* other : kRoubleCodes) {
            CVantrel_MoneyAsset probe = asset;
            MoneyPositionsCopyCode(probe.currency, sizeof probe.currency, other);
            found = positions.find(probe);
            if (found != positions.end()) break;
        }
    }
    if (found == positions.end()) found = positions.insert(asset).first;
    // The balances are no part of the set's order, so the entry may be changed in place.
    return const_cast<CVantrel_MoneyAsset*>(&*found);
}

// Works on sizes and puts the sign back at the end. A position of -100 at kind 0, with -40 at kind
// 1 and -70 at max kind 2, shrinks to 40, stays 40 and returns -40; with +40 at kind 1 it returns
// 0.
double ClosableAmount(int clientType, const CVantrel_MoneyAsset& position, const CVantrel_MoneyAsset& maxKindPosition,
                      const std::vector<int>& kinds, MONEY_POSITION_SET& positions) {
    const double own = position.Position();
    double closable = std::fabs(own);
    const int maxSign = Sign(maxKindPosition.Position());
    for (int kind : kinds) {
        if (DoubleEqual(closable, 0)) break;
        if (kind <= position.limitKind) continue;
        const CVantrel_MoneyAsset* later = FindOrAddMoneyPosition(position.firmCode, position.clientCode, position.tag,
                                                                  position.currency, kind, clientType, positions);
        if (!later) continue;
        const double amount = later->Position();
        // From the max kind on, only the size limits the amount; the side is tested for kinds
        // before it.
        if (kind < maxKindPosition.limitKind && Sign(amount) != maxSign) {
            closable = 0;
            break;
        }
        closable = std::min(closable, std::fabs(amount));
    }
    return Sign(own) * closable;
}

bool CompareMoneyPositions(const CLOSE_POS_RULE& rule, const CVantrel_MoneyAsset& a, const CVantrel_MoneyAsset& b) {
    if (rule.CloseOrder == 0 || rule.CloseOrder == 1) {
        const bool aLong = DoubleGreaterPrec(a.Position(), 0, a.GetScale());
        const bool bLong = DoubleGreaterPrec(b.Position(), 0, b.GetScale());
        if (aLong != bLong) return rule.CloseOrder == 0 ? aLong : bLong;
    }
    // False in both directions makes the two equivalent, so only the side decides here.
    if (rule.PropPos != 0) return false;
    return FindRuleInstrument(a.currency, rule.SecOrder) < FindRuleInstrument(b.currency, rule.SecOrder);
}
