// Instrument sets: the instruments the host knows, one entry per code, with extra entries for the
// base assets of futures and options (their code in square brackets) and for currencies the host lists
// but trades in no security. The closing dialogs pick from a set of every instrument; the derivatives
// closing of a client and the gross-limit price requests look up the instruments of its holdings.
//
// Codes are keys ignoring case, and the three rouble codes are one key: a set holds one entry per
// code, the first one inserted.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/host/host_rows.h"
#include "model/positions.h"

struct CLASS_INFO;
struct SEC_INFO;

// Every instrument of every class, with currency entries; key values -1.
constexpr int kInstrumentScopeAll = 9;
// Only the securities of a client's holdings; key values are the firm index of the class.
constexpr int kInstrumentScopeClient = 3;

// Entry kinds besides the host's security types.
constexpr int kInstrumentKindBaseAsset = -3;
constexpr int kInstrumentKindCurrency = -2;

// The flag of classes whose futures and options give way to the same code in an unflagged class, and
// whose type-7 securities are not instruments.
constexpr int64_t kSecondaryClassFlag = 0x100;

struct CODE_VALUE {
    char Code[kCodeSize] = {};
    int64_t Value = 0;

    CODE_VALUE() = default;
    CODE_VALUE(const char* code, int64_t value) { Set(code, value); }
    // The code cut to 12 characters (none gives an empty code); returns the stored code.
    const char* Set(const char* code, int64_t value);
};

// The same code ignoring case, or two rouble codes, is one key; otherwise byte order after upper-
// casing with every rouble code as one fixed code. The value takes no part.
struct CodeValueLess {
    bool operator()(const CODE_VALUE& a, const CODE_VALUE& b) const;
};
struct CurrencyCodeLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
// The order of both: negative, 0 or positive.
int CompareInstrumentCodes(const char* a, const char* b);

using CURRENCY_CODE_SET = std::set<std::string, CurrencyCodeLess>;

struct INSTRUMENT_ENTRY {
    static constexpr size_t kNameLength = 128;
    static constexpr size_t kUpperLength = 32;

    int32_t SecIndex = -1;
    int32_t Kind = 0;
    char Code[kCodeSize] = {};
    char Name[kNameLength + 1] = {};
    uint8_t IsBaseAsset = 0;
    // A derivative's base asset; for a base-asset entry the asset's own code, since its bracketed
    // Code is cut to 12 characters and loses the end of a long code.
    char BaseCode[kCodeSize] = {};
    char UpperCode[kUpperLength + 1] = {};
    char UpperName[kUpperLength + 1] = {};

    INSTRUMENT_ENTRY() = default;
    // Every text cut to its field; both upper-case caches left empty.
    INSTRUMENT_ENTRY(int secIndex, int kind, const char* code, const char* name, bool isBaseAsset,
                     const char* baseCode);

    // The code (the name cut to 32 characters) in upper case, made on the first call and kept.
    const char* GetUpperCode();
    const char* GetUpperName();
};

using INSTRUMENT_SET = std::map<CODE_VALUE, INSTRUMENT_ENTRY, CodeValueLess>;
// One list of class codes per firm of the firm-code table (or a single list for one firm and client).
using FIRM_CLASS_LISTS = std::vector<std::vector<std::string>>;

// Holdings as CollectClientTable9Rows gives them; none for every instrument of the classes.
INSTRUMENT_SET BuildInstrumentSet(int scope, const char* firm, const char* client,
                                  const std::map<int, HOLDING_ROW>* holdings);
void AddSecurityToInstrumentSet(const char* client, const CLASS_INFO& cls, const SEC_INFO& sec, int secIndex,
                                int64_t keyValue, CURRENCY_CODE_SET& currencies, INSTRUMENT_SET& target);
// Code -> base code of every futures and option entry (base-asset entries are not derivatives).
std::map<std::string, std::string> BuildBaseAssetMap(const INSTRUMENT_SET& set);
FIRM_CLASS_LISTS CollectFirmClassLists(const char* firm, const char* client);
// The names of the host's list of currencies (named list 5).
CURRENCY_CODE_SET CollectCurrencyCodes();
