// A client's positions as the module keeps them: security positions (host table 13), money positions
// (host table 12, amounts kept scaled by the currency's decimals exactly as the host gives them) and
// derivatives holdings (host table 9), how a position is computed from a row, how a security position
// is valued, and the collectors that gather every row of one client. Used on the host's user-interface
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "framework/host/host_rows.h"
#include "records/client_keys.h"

// A security position. Values 1 to 5 as the host gives them; value 3 is the current balance.
struct DEPO_ROW {
    char firmCode[kCodeSize] = {};
    char clientCode[kCodeSize] = {};
    char tradeAccount[kCodeSize] = {};
    char secCode[kCodeSize] = {};
    int32_t limitKind = 0;
    double values[5] = {};

    double GetCurrentBalance() const { return values[2]; }
    // 1 when value 1 is 0, else (value 3 - value 5) / value 1.
    double GetQuotaRatio() const;
};

// A derivatives holding: the four 32-bit values of the host row in its order (the second is the
// total net position).
struct HOLDING_ROW {
    char firmCode[kCodeSize] = {};
    char secCode[kCodeSize] = {};
    char tradeAccount[kCodeSize] = {};
    int16_t holdingType = 0;
    int32_t values[4] = {};
};

// Current balance + value 4 - value 2; the current balance alone for client types 4 and 5.
double CalcAssetPosition(int clientType, double currentBalance, double value4, double value2);
// Value 3 + value 4 - value 2, for every client type.
double CalcDepoPosition(const DEPO_ROW& row);
double CalcHostDepoPosition(const HOST_DEPO_POS_ROW& row);

DEPO_ROW ConvertDepoLimitRow(const HOST_DEPO_POS_ROW& row);
HOLDING_ROW ConvertTable9Row(const HOST_HOLDING_ROW& row);

// A money position. The five values stay multiplied by 10 to the power of the decimals, as the host
// keeps them; the getters and setters of amounts scale them.
class CVantrel_MoneyAsset {
public:
    CVantrel_MoneyAsset() = default;
    // The conversion of a host row: codes, kind and values unchanged, the client type, and the
    // currency's decimals from the host.
    CVantrel_MoneyAsset(const HOST_MONEY_POS_ROW& row, uint8_t clientType);

    int GetScale() const { return decimals; }
    double GetCurrentBalance() const;
    double GetValue4() const;
    double GetValue2() const;
    // Amounts, stored scaled.
    void SetValues(double currentBalance, double value4, double value2);
    void SetCurrentBalance(double currentBalance);
    const char* GetTag() const { return tag; }
    // 1 when value 1 is 0, else (value 3 - value 5) / value 1, on the stored values.
    double GetQuotaRatio() const;
    // The position of the stored amounts. With "DebugLevel" above 0 the record is first compared with
    // the host's row and differences are logged; the comparison never changes the result.
    double Position() const;

    char firmCode[kCodeSize] = {};
    char clientCode[kCodeSize] = {};
    char currency[kCurrencySize] = {};
    char tag[kCurrencySize] = {};
    int32_t limitKind = 0;
    double values[5] = {};
    uint8_t clientType = FIRM_CLIENT::kUnsetType;
    uint8_t decimals = 0;
};

CVantrel_MoneyAsset ConvertMoneyLimitRow(const HOST_MONEY_POS_ROW& row, uint8_t clientType);
// The position of a money record or host row, scaled by the decimals the host gives for its currency now.
double CalcMoneyPosition(int clientType, const CVantrel_MoneyAsset& asset);
double CalcHostMoneyPosition(int clientType, const HOST_MONEY_POS_ROW& row);

// A security position collected under a client key: the row, the key's tag and the class in which the
// security was found (looked up on first use).
class CVantrel_DepoAsset : public DEPO_ROW {
public:
    static constexpr int32_t kClassNotLookedUp = -1;

    // A null tag gives an empty tag.
    CVantrel_DepoAsset(const HOST_DEPO_POS_ROW& row, const char* tag);
    CVantrel_DepoAsset(const DEPO_ROW& row, const char* tag);
    void Assign(const CVantrel_DepoAsset& other);

    const char* GetTag() const { return m_tag.c_str(); }
    int GetKind() const { return limitKind; }
    const char* GetSecCode() const { return secCode; }
    void SetValues(double currentBalance, double value4, double value2);
    void SetCurrentBalance(double currentBalance) { values[2] = currentBalance; }
    double Position() const { return CalcDepoPosition(*this); }

    // The class of the position: the host's answer for the position, else a class in which the client
    // may trade the security; -1 while none is known (asked again next time). Reset forgets it.
    int GetClassIndex(bool reset = false);
    // 0 when the class cannot be loaded.
    int GetLotSize();
    // Empty when the class, the security or its row is missing.
    std::string GetSecName();
    // The position times its price (a percentage of the face value for classes priced so); 0 without a
    // class, a security row or a price.
    double GetMarketValue();

private:
    std::string m_tag;
    int32_t m_classIndex = kClassNotLookedUp;
};

// The security's short name for a bare row, the class coming from the host's answer for the position;
// cut to the buffer's size. False when the host gives no class or the security row cannot be read.
bool GetDepoRowSecName(const DEPO_ROW& row, char* buffer, size_t size);

// Orders of the collections (byte-wise texts): security, account, kind, client, firm; currency, tag,
// kind, client, firm.
struct DepoAssetLess {
    bool operator()(const DEPO_ROW& a, const DEPO_ROW& b) const;
};
struct MoneyAssetLess {
    bool operator()(const CVantrel_MoneyAsset& a, const CVantrel_MoneyAsset& b) const;
};

// Every row of the client in one host table, by row index: the walk starts at the client's first row
// and stops at the first row of another client (or derivatives code) or firm. Rows of tables 12 and
// 13 with a negative limit kind, or another kind than a given one, are left out; table 12 also leaves
// out rows of another tag than a given one. Unreadable rows are skipped.
std::map<int, DEPO_ROW> CollectClientDepoAssets(const FIRM_CLIENT& key, std::optional<int> kind = std::nullopt);
std::map<int, CVantrel_MoneyAsset> CollectClientMoneyAssets(const FIRM_CLIENT& key, const char* tag = nullptr,
                                                            std::optional<int> kind = std::nullopt);
// The same rows of tables 13 and 12 handed to `take` in the order of their indexes, for a caller that
// keeps them in a container of its own.
void ForEachClientDepoAsset(const FIRM_CLIENT& key, std::optional<int> kind,
                            const std::function<void(int, const DEPO_ROW&)>& take);
void ForEachClientMoneyAsset(const FIRM_CLIENT& key, const char* tag, std::optional<int> kind,
                             const std::function<void(int, const CVantrel_MoneyAsset&)>& take);
std::map<int, HOLDING_ROW> CollectClientTable9Rows(const FIRM_CLIENT& key);
std::map<int, HOST_CLIENT_ACCOUNT_ROW> CollectClientTable10Rows(const FIRM_CLIENT& key);
