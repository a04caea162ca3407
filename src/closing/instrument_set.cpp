/*
 * Builds a map of instruments by walking the host's classes and adding their securities one at a
 * time. BuildInstrumentSet settles the order of the classes, loads each one and hands its
 * securities to AddSecurityToInstrumentSet, which picks the entry by security type and passes
 * futures and options on to AddDerivative. Insertion never replaces an entry, so the order of the
 * walk decides which class supplies a code. CompareInstrumentCodes orders both the instrument map
 * and the currency set, and through it the rouble codes meet as one key.
 */
#include "closing/instrument_set.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/support/settings.h"
#include "framework/support/text_utils.h"
#include "records/client_keys.h"

namespace {

// The platform's upper case of every byte, made once: key comparisons run for every insert into sets
// of many thousands of instruments and must not call the platform per character.
struct UpperTable {
    unsigned char map[256];
    UpperTable() {
        char bytes[256];
        for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
        // Byte 0 stays out of the call and is mapped to 0 below, because the comparison recognises
        // the end of a code by a mapped value of 0.
        CharUpperBuffA(bytes + 1, 255);
        for (int i = 0; i < 256; ++i) map[i] = static_cast<unsigned char>(bytes[i]);
        map[0] = 0;
    }
};

const unsigned char* Upper() {
    // Built on first use, so a set made during the static initialisation of another source finds
    // the table ready.
    static const UpperTable table;
    return table.map;
}

bool IsEmpty(const char* text) { return !text || !*text; }

// Copies at most `size - 1` characters and terminates.
template <size_t N>
void CopyCut(char (&field)[N], const char* text) {
    field[0] = '\0';
    if (text) lstrcpynA(field, text, static_cast<int>(N));
}

std::string Bracketed(const char* text) { return "[" + std::string(text ? text : "") + "]"; }

// An entry into the set unless its key is there already.
void Insert(INSTRUMENT_SET& set, const CODE_VALUE& key, const INSTRUMENT_ENTRY& entry) { set.emplace(key, entry); }

// The index of the base asset of a futures contract or option: the row's own, the host's by class
// and code, else searched in the classes of the class's firm (and client).
int ResolveBaseAsset(const char* client, const CLASS_INFO& cls, const SEC_INFO& sec) {
    // Each step runs only when the one before it left a negative index, and the last also needs a
    // code to search for. The result stays negative when nothing matched; AddDerivative then makes
    // the base entry from the code alone.
    int index = sec.underlyingIndex;
    if (index < 0) index = CFrontClient::GetSecIndex(RowText(sec.underlyingClass).c_str(),
                                                      RowText(sec.underlyingCode).c_str());
    if (index < 0 && sec.underlyingCode[0]) {
        int found = -1;
        if (FindClassOfSecurity(RowText(cls.firmCode).c_str(), client, 0, RowText(sec.underlyingCode).c_str(),
                                &found) >= 0) {
            index = found;
        }
    }
    return index;
}

void AddDerivative(const char* client, const CLASS_INFO& cls, const SEC_INFO& sec, int secIndex, int64_t keyValue,
                   INSTRUMENT_SET& target) {
    const int base = ResolveBaseAsset(client, cls, sec);
    SEC_INFO baseRow;
    // Many derivatives share a base asset: its entry is made only when the set lacks its key.
    if (base >= 0 && baseRow.Load(base, false)) {
        // The brackets count towards the 12 characters of a key: ABC becomes [ABC], but
        // ABCDEFGHIJKL becomes [ABCDEFGHIJK without its closing bracket. Base assets that share
        // their first 11 characters therefore share one entry, and the unbracketed code is passed
        // separately as the base code.
        const std::string code = Bracketed(RowText(baseRow.code).c_str());
        const CODE_VALUE key(code.c_str(), keyValue);
        if (!target.count(key)) {
            const std::string name = Bracketed(RowText(baseRow.name).c_str());
            Insert(target, key,
                   INSTRUMENT_ENTRY(base, kInstrumentKindBaseAsset, key.Code, name.c_str(), true, RowText(baseRow.code).c_str()));
        }
    } else if (base < 0 && sec.underlyingCode[0]) {
        // No index was found for the base asset, so the entry carries -1 and the bracketed code
        // serves as its name.
        const std::string code = Bracketed(RowText(sec.underlyingCode).c_str());
        const CODE_VALUE key(code.c_str(), keyValue);
        if (!target.count(key)) {
            Insert(target, key, INSTRUMENT_ENTRY(-1, kInstrumentKindBaseAsset, key.Code, code.c_str(), true,
                                                 RowText(sec.underlyingCode).c_str()));
        }
    }

    const CODE_VALUE key(RowText(sec.code).c_str(), keyValue);
    auto existing = target.find(key);
    if (existing != target.end() && !(cls.flags & kSecondaryClassFlag)) {
        // The same code from a class flagged as secondary gives way to this one.
        SEC_INFO otherSec;
        CLASS_INFO otherClass;
        if (otherSec.Load(existing->second.SecIndex, false) && otherClass.Load(otherSec.classIndex, false) &&
            (otherClass.flags & kSecondaryClassFlag)) {
            // Insert leaves a present key alone, so the old entry has to be erased before the new
            // one can take its place. If its security or class does not load, the old entry stays
            // and the Insert below changes nothing.
            target.erase(existing);
        }
    }
    char name[INSTRUMENT_ENTRY::kNameLength + 1];
    if (sec.type == 4 && CSettings::GetShowAdvancedSecName()) {
        sec.FormatOptionCode(name, sizeof name);
    } else {
        CopyCut(name, RowText(sec.name).c_str());
    }
    Insert(target, key,
           INSTRUMENT_ENTRY(secIndex, sec.type, key.Code, name, false, RowText(sec.underlyingCode).c_str()));
}

}  // namespace

const char* CODE_VALUE::Set(const char* code, int64_t value) {
    CopyCut(Code, code);
    Value = value;
    return Code;
}

namespace {

// IsRoubleCode through the upper-case table: a set of a hundred thousand instruments compares codes
// millions of times, and the runtime's case-blind compare costs more than the whole comparison.
bool IsRoubleKey(const char* code, const unsigned char* upper) {
    // Each byte is read only after the one before it proved non-zero, so a short code is not read
    // past its end. RUR, RUB and SUR match in any case; SUB and RUBL do not.
    const unsigned char a = upper[static_cast<unsigned char>(code[0])];
    if (a != 'R' && a != 'S') return false;
    const unsigned char b = upper[static_cast<unsigned char>(code[1])];
    if (b != 'U') return false;
    const unsigned char c = upper[static_cast<unsigned char>(code[2])];
    if (!c || code[3] != '\0') return false;
    return a == 'R' ? (c == 'R' || c == 'B') : c == 'R';
}

}  // namespace

int CompareInstrumentCodes(const char* a, const char* b) {
    static const char kRouble[] = "RUR";
    if (!a) a = "";
    if (!b) b = "";
    const unsigned char* upper = Upper();
    // Both codes are replaced before the loop, so sur against RUB compares RUR with RUR and gives
    // 0, and every rouble code sorts at the same place among the other codes. The map and the set
    // need that consistency to find their keys.
    if (IsRoubleKey(a, upper)) a = kRouble;
    if (IsRoubleKey(b, upper)) b = kRouble;
    for (;; ++a, ++b) {
        const unsigned char x = upper[static_cast<unsigned char>(*a)];
        const unsigned char y = upper[static_cast<unsigned char>(*b)];
        // The terminator takes part as 0, so AB sorts before ABC.
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

bool CodeValueLess::operator()(const CODE_VALUE& a, const CODE_VALUE& b) const {
    return CompareInstrumentCodes(a.Code, b.Code) < 0;
}

bool CurrencyCodeLess::operator()(const std::string& a, const std::string& b) const {
    return CompareInstrumentCodes(a.c_str(), b.c_str()) < 0;
}

INSTRUMENT_ENTRY::INSTRUMENT_ENTRY(int secIndex, int kind, const char* code, const char* name, bool isBaseAsset,
                                   const char* baseCode)
    : SecIndex(secIndex), Kind(kind), IsBaseAsset(isBaseAsset ? 1 : 0) {
    CopyCut(Code, code);
    CopyCut(Name, name);
    CopyCut(BaseCode, baseCode);
}

const char* INSTRUMENT_ENTRY::GetUpperCode() {
    // An empty cache means not made yet. Code must not change after the first call, or the kept
    // text goes stale; the returned pointer leads into the entry and lives only as long as it
    // does.
    if (!UpperCode[0]) {
        CopyCut(UpperCode, Code);
        CharUpperA(UpperCode);
    }
    return UpperCode;
}

const char* INSTRUMENT_ENTRY::GetUpperName() {
    if (!UpperName[0]) {
        CopyCut(UpperName, Name);
        CharUpperA(UpperName);
    }
    return UpperName;
}

// Adds one entry for the security unless its key is taken; types 3 and 4 can also add an entry for
// their base asset. Types without a case add nothing.
void AddSecurityToInstrumentSet(const char* client, const CLASS_INFO& cls, const SEC_INFO& sec, int secIndex,
                                int64_t keyValue, CURRENCY_CODE_SET& currencies, INSTRUMENT_SET& target) {
    const std::string code = RowText(sec.code);
    const std::string name = RowText(sec.name);
    const CODE_VALUE key(code.c_str(), keyValue);
    switch (sec.type) {
        case 1:
        case 2:
            Insert(target, key, INSTRUMENT_ENTRY(secIndex, sec.type, code.c_str(), name.c_str(), false, nullptr));
            break;
        case 7:
            if (cls.flags & kSecondaryClassFlag) break;
            // The kind stored here is the type of the class, not of the security.
            Insert(target, key, INSTRUMENT_ENTRY(secIndex, cls.type, code.c_str(), name.c_str(), false, nullptr));
            break;
        case 18:
            Insert(target, key, INSTRUMENT_ENTRY(secIndex, 18, code.c_str(), name.c_str(), false, nullptr));
            // A code removed here gets no index -1 currency entry at the end of
            // BuildInstrumentSet, even if the Insert above found the key already present.
            currencies.erase(code);  // the set's order makes every rouble code one element
            break;
        case 3:
        case 4:
            AddDerivative(client, cls, sec, secIndex, keyValue, target);
            break;
        default:
            break;
    }
}

FIRM_CLASS_LISTS CollectFirmClassLists(const char* firm, const char* client) {
    FIRM_CLASS_LISTS lists;
    if (!IsEmpty(firm) && !IsEmpty(client)) {
        lists.push_back(GetClientClassCodes(firm, client, 0));
        return lists;
    }
    // List i belongs to firm i of the table; BuildInstrumentSet depends on that order when it
    // picks a list by firm index.
    for (const std::string& code : GetFirmCodeTable()) lists.push_back(GetFirmClassCodes(code.c_str()));
    return lists;
}

CURRENCY_CODE_SET CollectCurrencyCodes() {
    CURRENCY_CODE_SET codes;
    HOST_NAME_LIST* list = CFrontClient::GetNameList(kNameListCurrencies);
    if (!list) return codes;
    for (int i = 0; i < list->count; ++i) {
        const char* name = GetNameListItem(list, i);
        if (!IsEmpty(name)) codes.insert(name);
    }
    // The set holds its own copies of the names, so the list can be released here; it must be
    // released on every path that got one.
    CFrontClient::FreeNameList(list);
    return codes;
}

INSTRUMENT_SET BuildInstrumentSet(int scope, const char* firm, const char* client,
                                  const std::map<int, HOLDING_ROW>* holdings) {
    CURRENCY_CODE_SET currencies;
    // In any other scope the currencies stay empty, so the loop at the end adds no currency
    // entries.
    if (scope == kInstrumentScopeAll) currencies = CollectCurrencyCodes();
    const FIRM_CLASS_LISTS lists = CollectFirmClassLists(firm, client);
    const bool singleList = !IsEmpty(firm) && !IsEmpty(client);

    // The classes the lists name first, in their order, then every other class.
    const int classCount = CFrontClient::GetClassCount();
    std::vector<int> order;
    std::vector<char> taken(static_cast<size_t>(classCount > 0 ? classCount : 0), 0);
    for (const auto& list : lists) {
        for (const std::string& code : list) {
            const int index = CFrontClient::GetClassIndex(code.c_str());
            // Skips codes without a class, indexes outside the table of taken classes and classes
            // already placed, so a class is walked only once. With 4 classes and lists naming 2, 0
            // and 2 again, the order becomes 2, 0, 1, 3.
            if (index < 0 || index >= classCount || taken[index]) continue;
            taken[index] = 1;
            order.push_back(index);
        }
    }
    for (int i = 0; i < classCount; ++i) {
        if (!taken[i]) order.push_back(i);
    }

    INSTRUMENT_SET main;
    INSTRUMENT_SET secondary;
    for (int classIndex : order) {
        CLASS_INFO cls;
        // The second argument is true only when the loop below walks cls.securities; with holdings
        // the securities are looked up by code instead. A class that does not load is passed over.
        if (!cls.Load(classIndex, holdings == nullptr)) continue;
        const std::string classCode = RowText(cls.code);
        const std::string classFirm = RowText(cls.firmCode);
        const int firmIndex = FindFirmCode(classFirm.c_str());
        const int64_t keyValue = scope == kInstrumentScopeClient ? firmIndex : -1;

        // A class that its firm's list leaves out goes to the secondary set. With one firm and client the
        // client's list governs the classes of that firm.
        const std::vector<std::string>* governing = nullptr;
        if (singleList) {
            if (classFirm == firm && !lists.empty()) governing = &lists[0];
        } else if (firmIndex >= 0 && firmIndex < static_cast<int>(lists.size())) {
            governing = &lists[firmIndex];
        }
        // A class without a governing list counts as named and goes to the main set: one of
        // another firm when a single client is given, or one whose firm has no list.
        bool named = true;
        if (governing) {
            named = false;
            for (const std::string& code : *governing) named = named || code == classCode;
        }
        INSTRUMENT_SET& target = named ? main : secondary;

        auto add = [&](int secIndex) {
            SEC_INFO sec;
            if (secIndex >= 0 && sec.Load(secIndex, false)) {
                AddSecurityToInstrumentSet(client, cls, sec, secIndex, keyValue, currencies, target);
            }
        };
        if (holdings) {
            for (const auto& holding : *holdings) {
                // The lambda skips a negative index, so a class contributes only the holdings
                // whose code the host finds in it.
                add(CFrontClient::GetSecIndexInClass(holding.second.secCode, classIndex));
            }
        } else {
            for (int i = 0; i < cls.securityCount; ++i) add(cls.securities[i]);
        }
    }

    // Merged last and without replacing, so a code in both sets keeps its main entry. The
    // secondary-class rule in AddDerivative looks only inside one set, so it does not decide
    // between the two.
    for (const auto& item : secondary) main.emplace(item.first, item.second);
    for (const std::string& code : currencies) {
        const CODE_VALUE key(code.c_str(), -1);
        // Only currencies that no type 18 security removed are left. Their entries have no
        // security index and no name, and a code already in the set keeps its entry.
        Insert(main, key, INSTRUMENT_ENTRY(-1, kInstrumentKindCurrency, code.c_str(), "", false, nullptr));
    }
    return main;
}

// Entries without a base code are left out. The result compares its keys exactly, unlike the
// instrument set, so a lookup must use the code in its stored case and length.
std::map<std::string, std::string> BuildBaseAssetMap(const INSTRUMENT_SET& set) {
    std::map<std::string, std::string> map;
    for (const auto& item : set) {
        if (!item.second.IsBaseAsset && item.second.BaseCode[0]) map.emplace(item.second.Code, item.second.BaseCode);
    }
    return map;
}
