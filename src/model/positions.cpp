/*
 * Turns the host's security, money and account position rows into records of the program's own,
 * and computes positions, ratios and market values from them. The collectors find a client's first
 * row in a host table, walk on while the owner stays the same, and convert the rows that pass the
 * filters. In the value arrays slot 2 holds the current balance, and slots 3 and 1 are added and
 * subtracted to get the position. Money values stay in the host's integer-like scale and are
 * divided by the currency's power of ten when read; security values are used as they are.
 */
#include "model/positions.h"

#include <algorithm>
#include <cstring>

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/sec_params.h"
#include "framework/support/logger.h"
#include "framework/support/numbers.h"
#include "model/class_search.h"

namespace {

// Copies a host text into a fixed field, cut and terminated.
template <size_t N, size_t M>
void CopyField(char (&target)[N], const char (&source)[M]) {
    // The length is bounded on both sides: by the source, which may have no terminator, and by the
    // target less one byte for its own. A source of 8 and a target of 5 copy at most 4 characters.
    const size_t length = strnlen(source, std::min(N - 1, M));
    memcpy(target, source, length);
    target[length] = '\0';
}

// For texts reached through a pointer, whose size is not known here; a null pointer gives an empty
// text.
template <size_t N>
void CopyText(char (&target)[N], const char* source) {
    const size_t length = source ? strnlen(source, N - 1) : 0;
    if (length) memcpy(target, source, length);
    target[length] = '\0';
}

// The host's decimals of a currency as the record keeps them (an unsigned byte): a negative answer
// counts as none rather than wrapping to 255.
uint8_t CurrencyDecimals(const char* currency) {
    const int16_t scale = CFrontClient::GetCurrencyScale(currency, -1);
    // The upper bound matters as well: a scale of 300 is kept as 255, where a plain cast would
    // give 44.
    return static_cast<uint8_t>(std::min<int>(std::max<int>(scale, 0), 255));
}

bool PositionsSameText(const char* a, const char* b) { return strcmp(a, b) == 0; }

// The firm of a host row: a text of the host's behind the row's first field.
const char* RowFirm(const char* firm) { return firm ? firm : ""; }

int CompareTexts(const char* a, const char* b) { return strcmp(a, b); }

// The walk of the collectors: from the first row while the index stays in the table; a row that cannot
// be read is skipped, the first row of another owner ends the walk.
template <class Row, class Read, class SameOwner, class Take>
void WalkClientRows(int first, int tableId, Read read, SameOwner sameOwner, Take take) {
    if (first < 0) return;
    // The count is taken once, so rows appended during the walk are not visited.
    const int count = CFrontClient::GetTableRowCount(tableId);
    for (int index = first; index >= 0 && index < count; ++index) {
        Row row = {};
        if (!read(index, &row)) continue;
        // Ending here relies on an owner's rows standing next to each other in the table; a
        // further group after a foreign row would not be seen.
        if (!sameOwner(row)) break;
        take(index, row);
    }
}

}  // namespace

// ----- positions

double CalcAssetPosition(int clientType, double currentBalance, double value4, double value2) {
    // For client types 4 and 5 the balance alone is the position. For the others a balance of 100
    // with 20 added and 30 taken off gives 90.
    if (FIRM_CLIENT::IsClientType4Value(clientType) || FIRM_CLIENT::IsClientType5Value(clientType)) {
        return currentBalance;
    }
    return currentBalance + value4 - value2;
}

// Takes no client type, so the exception that CalcAssetPosition makes for types 4 and 5 does not
// apply to security rows.
double CalcDepoPosition(const DEPO_ROW& row) { return row.values[2] + row.values[3] - row.values[1]; }

double CalcHostDepoPosition(const HOST_DEPO_POS_ROW& row) { return row.values[2] + row.values[3] - row.values[1]; }

// The firm code is a pointer in the host's row and is copied as text, so the result does not
// depend on the host's memory afterwards. The value arrays are copied slot for slot and must keep
// the same layout and element type in both structures.
DEPO_ROW ConvertDepoLimitRow(const HOST_DEPO_POS_ROW& row) {
    DEPO_ROW result;
    CopyText(result.firmCode, row.firmCode);
    CopyField(result.clientCode, row.clientCode);
    CopyField(result.tradeAccount, row.tradeAccount);
    CopyField(result.secCode, row.secCode);
    result.limitKind = row.limitKind;
    memcpy(result.values, row.values, sizeof result.values);
    return result;
}

HOLDING_ROW ConvertTable9Row(const HOST_HOLDING_ROW& row) {
    HOLDING_ROW result;
    CopyText(result.firmCode, row.firmCode);
    CopyField(result.secCode, row.secCode);
    CopyField(result.tradeAccount, row.tradeAccount);
    result.holdingType = row.holdingType;
    // The slots are filled from named fields and have their own order: slot 1 is the net position
    // here, not the amount subtracted as in the security and money rows.
    result.values[0] = row.value36;
    result.values[1] = row.netPosition;
    result.values[2] = row.value64;
    result.values[3] = row.value68;
    return result;
}

// ----- money positions

CVantrel_MoneyAsset::CVantrel_MoneyAsset(const HOST_MONEY_POS_ROW& row, uint8_t type) {
    CopyText(firmCode, row.firmCode);
    CopyField(clientCode, row.clientCode);
    CopyField(currency, row.currency);
    CopyField(tag, row.tag);
    limitKind = row.limitKind;
    memcpy(values, row.values, sizeof values);
    clientType = type;
    // Must come after the currency has been copied, as the lookup reads the record's own field.
    // The getters and setters below all scale by this number.
    decimals = CurrencyDecimals(currency);
}

// With 2 decimals a stored 12345 reads as 123.45.
double CVantrel_MoneyAsset::GetCurrentBalance() const { return values[2] / Pow10(decimals); }
double CVantrel_MoneyAsset::GetValue4() const { return values[3] / Pow10(decimals); }
double CVantrel_MoneyAsset::GetValue2() const { return values[1] / Pow10(decimals); }

// The reverse of the getters: 123.45 with 2 decimals is stored as 12345. Slots 0 and 4 keep their
// values, so the quota ratio afterwards mixes the new balance with the old figures.
void CVantrel_MoneyAsset::SetValues(double currentBalance, double value4, double value2) {
    values[2] = currentBalance * Pow10(decimals);
    values[3] = value4 * Pow10(decimals);
    values[1] = value2 * Pow10(decimals);
}

void CVantrel_MoneyAsset::SetCurrentBalance(double currentBalance) { values[2] = currentBalance * Pow10(decimals); }

// The stored values are used without scaling because the power of ten cancels out. Slots 0, 2 and
// 4 of 200, 80 and 30 give (80 - 30) / 200 = 0.25; a zero slot 0 gives 1 instead of a division by
// zero.
double CVantrel_MoneyAsset::GetQuotaRatio() const {
    if (DoubleEqual(values[0], 0)) return 1;
    return (values[2] - values[4]) / values[0];
}

double CVantrel_MoneyAsset::Position() const {
    // With logging on (the module sets the logger's level from "DebugLevel") the balance is checked
    // against the terminal's row.
    if (CLogger::GetLevel() > 0) {
        static const char kFunction[] = "CVantrel_MoneyAsset::Position";
        // The check only writes to the log: whether the row is missing, unreadable or different,
        // the position returned below still comes from the values held here.
        const int index = CFrontClient::FindMoneyPosIndex(firmCode, clientCode, tag, currency, limitKind);
        HOST_MONEY_POS_ROW row = {};
        if (index < 0) {
            LogWrite(1, kFunction, __LINE__, "error: firm '%s' client '%s' tag '%s' currency '%s' kind T%d not found",
                     firmCode, clientCode, tag, currency, limitKind);
        } else if (!CFrontClient::GetMoneyPosRow(index, &row)) {
            LogWrite(1, kFunction, __LINE__,
                     "error: firm '%s' client '%s' tag '%s' currency '%s' kind T%d idx %d getting failed", firmCode,
                     clientCode, tag, currency, limitKind, index);
        } else if (!DoubleEqual(row.values[2], values[2])) {
            // The comparison above is made on unscaled values; the scale serves only to print both
            // balances in currency units.
            const double scale = Pow10(decimals);
            LogWrite(1, kFunction, __LINE__,
                     "error: firm '%s' client '%s' tag '%s' currency '%s' kind T%d idx %d diffrent current balance "
                     "(local %.*f, in front %.*f)",
                     firmCode, clientCode, tag, currency, limitKind, index, static_cast<int>(decimals),
                     values[2] / scale, static_cast<int>(decimals), row.values[2] / scale);
        }
    }
    return CalcAssetPosition(clientType, GetCurrentBalance(), GetValue4(), GetValue2());
}

CVantrel_MoneyAsset ConvertMoneyLimitRow(const HOST_MONEY_POS_ROW& row, uint8_t clientType) {
    return CVantrel_MoneyAsset(row, clientType);
}

double CalcMoneyPosition(int clientType, const CVantrel_MoneyAsset& asset) {
    // The decimals are asked for again by currency instead of being read from the asset, and no
    // comparison with the host's row is made, unlike in Position.
    const double scale = Pow10(CurrencyDecimals(asset.currency));
    return CalcAssetPosition(clientType, asset.values[2] / scale, asset.values[3] / scale, asset.values[1] / scale);
}

double CalcHostMoneyPosition(int clientType, const HOST_MONEY_POS_ROW& row) {
    // The lookup needs a terminated text, which the host's fixed field may not be, hence the local
    // copy.
    char currency[kCurrencySize];
    CopyField(currency, row.currency);
    const double scale = Pow10(CurrencyDecimals(currency));
    return CalcAssetPosition(clientType, row.values[2] / scale, row.values[3] / scale, row.values[1] / scale);
}

// ----- security positions

CVantrel_DepoAsset::CVantrel_DepoAsset(const HOST_DEPO_POS_ROW& row, const char* tag)
    : DEPO_ROW(ConvertDepoLimitRow(row)), m_tag(tag ? tag : "") {}

// The tag is not part of the row, so it is kept beside it for the class search; a null tag becomes
// an empty one.
CVantrel_DepoAsset::CVantrel_DepoAsset(const DEPO_ROW& row, const char* tag) : DEPO_ROW(row), m_tag(tag ? tag : "") {}

void CVantrel_DepoAsset::Assign(const CVantrel_DepoAsset& other) { *this = other; }

// Stored as given, with no currency scaling, unlike the money asset's method of the same name.
void CVantrel_DepoAsset::SetValues(double currentBalance, double value4, double value2) {
    values[2] = currentBalance;
    values[3] = value4;
    values[1] = value2;
}

double DEPO_ROW::GetQuotaRatio() const {
    if (DoubleEqual(values[0], 0)) return 1;
    return (values[2] - values[4]) / values[0];
}

// Finds the class on first use and remembers it. A call with `reset` only forgets the remembered
// index and returns the not-looked-up value; the next call without it does the search.
int CVantrel_DepoAsset::GetClassIndex(bool reset) {
    if (reset) {
        m_classIndex = kClassNotLookedUp;
        return m_classIndex;
    }
    // Only an index of 0 or more counts as remembered, so after a lookup that gave a negative one
    // the next call asks the host again.
    if (m_classIndex >= 0) return m_classIndex;
    char classCode[kCodeSize] = {};
    // The host's own answer comes first. The search by tag and account runs only when the host
    // names no class, not when it names one whose index cannot be found.
    if (CFrontClient::GetPositionClass(firmCode, clientCode, tradeAccount, secCode, limitKind, classCode,
                                       sizeof classCode)) {
        m_classIndex = std::max(CFrontClient::GetClassIndex(classCode), kClassNotLookedUp);
    } else {
        int found = kClassNotLookedUp;
        if (FindDepoPositionClass(firmCode, clientCode, m_tag.c_str(), secCode, tradeAccount, &found) && found >= 0) {
            m_classIndex = found;
        }
    }
    return m_classIndex;
}

int CVantrel_DepoAsset::GetLotSize() {
    CLASS_INFO cls;
    if (!cls.Load(GetClassIndex(), false)) return 0;
    // The leading :: is needed: without it the name would find this method, which takes no
    // arguments, and not the free function.
    return ::GetLotSize(CFrontClient::GetSecIndex(RowText(cls.code).c_str(), secCode));
}

std::string CVantrel_DepoAsset::GetSecName() {
    CLASS_INFO cls;
    if (!cls.Load(GetClassIndex(), false)) return std::string();
    const int secIndex = CFrontClient::GetSecIndex(RowText(cls.code).c_str(), secCode);
    SEC_INFO sec;
    if (secIndex < 0 || !sec.Load(secIndex, false)) return std::string();
    return RowText(sec.shortName);
}

// Values the position at the last price, or the previous one if there is no last price. A result
// of 0 can mean an empty position, but also that the class, the security or a price could not be
// found.
double CVantrel_DepoAsset::GetMarketValue() {
    double position = Position();
    if (DoubleEqualPrec(position, 0, 8)) return 0;
    CLASS_INFO cls;
    if (!cls.Load(GetClassIndex(), false)) return 0;
    const int secIndex = CFrontClient::GetSecIndex(RowText(cls.code).c_str(), secCode);
    SEC_INFO sec;
    if (secIndex < 0 || !sec.Load(secIndex, false)) return 0;
    // Some firms keep quantities in lots, while the price is per unit: 5 lots of 10 become 50
    // units.
    if (CFrontClient::IsFirmQtyInLots(RowText(cls.firmCode).c_str())) position *= sec.lotSize;
    double price = GetLastPrice(secIndex);
    if (DoubleEqual(price, 0)) price = GetPrevPrice(secIndex);
    if (DoubleEqual(price, 0)) return 0;
    // For classes with this bit the price is a percentage of face value. A price of 98, a rate of
    // 1, a face value of 1000 and accrued interest of 12 give 98 / 100 * 1 * 1000 + 12 = 992. The
    // cross rate is applied to the face value part only; the accrued interest is added as it
    // comes.
    if (cls.kindFlags & 0x400) {
        const std::string faceCurrency = RowText(sec.faceCurrency);
        price = price / 100 * CFrontClient::GetCrossRate(faceCurrency.c_str(), sec.TradeCurrency().c_str()) *
                    GetFaceValue(secIndex) +
                GetAccruedInt(secIndex);
    }
    return position * price;
}

// Relies on the host's class for the position alone, without the wider search that
// CVantrel_DepoAsset falls back on, so it can fail where GetSecName succeeds. On false the buffer
// is left untouched; a name that is too long is cut to size - 1 characters.
bool GetDepoRowSecName(const DEPO_ROW& row, char* buffer, size_t size) {
    if (!buffer || size == 0) return false;
    char classCode[kCodeSize] = {};
    if (!CFrontClient::GetPositionClass(row.firmCode, row.clientCode, row.tradeAccount, row.secCode, row.limitKind,
                                        classCode, sizeof classCode)) {
        return false;
    }
    const int secIndex = CFrontClient::GetSecIndex(classCode, row.secCode);
    SEC_INFO sec;
    if (secIndex < 0 || !sec.Load(secIndex, false)) return false;
    const std::string name = RowText(sec.shortName);
    const size_t length = std::min(name.size(), size - 1);
    memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
    return true;
}

// ----- orders

bool DepoAssetLess::operator()(const DEPO_ROW& a, const DEPO_ROW& b) const {
    // Compares the identifying fields only, so two rows that differ just in their amounts are
    // equal to a sorted container. The security comes first, which keeps the rows of one security
    // together.
    if (int c = CompareTexts(a.secCode, b.secCode)) return c < 0;
    if (int c = CompareTexts(a.tradeAccount, b.tradeAccount)) return c < 0;
    if (a.limitKind != b.limitKind) return a.limitKind < b.limitKind;
    if (int c = CompareTexts(a.clientCode, b.clientCode)) return c < 0;
    return CompareTexts(a.firmCode, b.firmCode) < 0;
}

// Same scheme as for securities, with the currency and the tag in the places of the security and
// the account. A field added to the identity of a position has to be compared here too, or
// distinct rows would be taken for one.
bool MoneyAssetLess::operator()(const CVantrel_MoneyAsset& a, const CVantrel_MoneyAsset& b) const {
    if (int c = CompareTexts(a.currency, b.currency)) return c < 0;
    if (int c = CompareTexts(a.tag, b.tag)) return c < 0;
    if (a.limitKind != b.limitKind) return a.limitKind < b.limitKind;
    if (int c = CompareTexts(a.clientCode, b.clientCode)) return c < 0;
    return CompareTexts(a.firmCode, b.firmCode) < 0;
}

// ----- collectors

void ForEachClientDepoAsset(const FIRM_CLIENT& key, std::optional<int> kind,
                            const std::function<void(int, const DEPO_ROW&)>& take) {
    WalkClientRows<HOST_DEPO_POS_ROW>(
        FindFirstDepoLimitRow(key), kTableSecurityPositions, CFrontClient::GetClientPosRow,
        [&](const HOST_DEPO_POS_ROW& row) {
            return RowText(row.clientCode) == key.GetClientCode() && PositionsSameText(RowFirm(row.firmCode), key.GetFirmCode());
        },
        [&](int index, const HOST_DEPO_POS_ROW& row) {
            // Returning from the callback skips just this row and the walk goes on. Rows with a
            // negative limit kind are left out even when no kind is asked for.
            if (row.limitKind < 0 || (kind && row.limitKind != *kind)) return;
            take(index, ConvertDepoLimitRow(row));
        });
}

// The key is the row's index in the host's table, not a position in the result, so keys may have
// gaps where the filters dropped rows. A client without rows gives an empty map.
std::map<int, DEPO_ROW> CollectClientDepoAssets(const FIRM_CLIENT& key, std::optional<int> kind) {
    std::map<int, DEPO_ROW> rows;
    ForEachClientDepoAsset(key, kind, [&](int index, const DEPO_ROW& row) { rows.emplace(index, row); });
    return rows;
}

void ForEachClientMoneyAsset(const FIRM_CLIENT& key, const char* tag, std::optional<int> kind,
                             const std::function<void(int, const CVantrel_MoneyAsset&)>& take) {
    // Host money rows are given the client's type here because the asset's position formula
    // depends on it; it is read once for the whole walk.
    const uint8_t clientType = key.GetClientType();
    WalkClientRows<HOST_MONEY_POS_ROW>(
        FindFirstMoneyLimitRow(key), kTableMoneyPositions, CFrontClient::GetMoneyPosRow,
        [&](const HOST_MONEY_POS_ROW& row) {
            return RowText(row.clientCode) == key.GetClientCode() && PositionsSameText(RowFirm(row.firmCode), key.GetFirmCode());
        },
        [&](int index, const HOST_MONEY_POS_ROW& row) {
            if (row.limitKind < 0 || (kind && row.limitKind != *kind)) return;
            // A null tag takes rows of any tag, while an empty one takes only rows whose tag is
            // empty.
            if (tag && RowText(row.tag) != tag) return;
            take(index, CVantrel_MoneyAsset(row, clientType));
        });
}

std::map<int, CVantrel_MoneyAsset> CollectClientMoneyAssets(const FIRM_CLIENT& key, const char* tag,
                                                            std::optional<int> kind) {
    std::map<int, CVantrel_MoneyAsset> rows;
    ForEachClientMoneyAsset(key, tag, kind, [&](int index, const CVantrel_MoneyAsset& row) { rows.emplace(index, row); });
    return rows;
}

std::map<int, HOLDING_ROW> CollectClientTable9Rows(const FIRM_CLIENT& key) {
    std::map<int, HOLDING_ROW> rows;
    // This table is matched by the linked code against the trade account, not by the client code
    // as the position tables above are.
    const std::string code = key.GetLinkedCode();
    WalkClientRows<HOST_HOLDING_ROW>(
        key.FindFirstTable9Row(), kTableAccountPositions, CFrontClient::GetAccountPosRow,
        [&](const HOST_HOLDING_ROW& row) {
            return RowText(row.tradeAccount) == code && PositionsSameText(RowFirm(row.firmCode), key.GetFirmCode());
        },
        [&](int index, const HOST_HOLDING_ROW& row) { rows.emplace(index, ConvertTable9Row(row)); });
    return rows;
}

std::map<int, HOST_CLIENT_ACCOUNT_ROW> CollectClientTable10Rows(const FIRM_CLIENT& key) {
    std::map<int, HOST_CLIENT_ACCOUNT_ROW> rows;
    const std::string code = key.GetLinkedCode();
    WalkClientRows<HOST_CLIENT_ACCOUNT_ROW>(
        key.FindFirstTable10Row(), kTableClientAccounts, CFrontClient::GetTable10Row,
        [&](const HOST_CLIENT_ACCOUNT_ROW& row) {
            return RowText(row.code) == code && PositionsSameText(RowFirm(row.firmCode), key.GetFirmCode());
        },
        [&](int index, const HOST_CLIENT_ACCOUNT_ROW& row) { rows.emplace(index, row); });
    // These rows are kept in the host's own form, so the firm pointer in them still refers to the
    // host's text and is not a copy, unlike in the converted rows.
    return rows;
}
