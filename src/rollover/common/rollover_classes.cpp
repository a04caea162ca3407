/*
 * Answers three questions for the rollover: which order kinds a class offers, in which class a
 * position's security can be traded, and on which dates the two parts of a REPO settle. The
 * by-code lookup and the set filter both rest on GetClassOrderKinds. The three public searches
 * differ only in what they pass to the shared FindClass walk, which takes the first class that
 * meets its conditions. No state is kept here between calls: rows are read from the host tables or
 * the given store when asked.
 */
#include "rollover/common/rollover_classes.h"

#include "rollover/common/trans_forms.h"
#include "store/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/support/dates.h"
#include "framework/host/text_utils.h"
#include "model/market_table.h"
#include "rollover/common/rollover_dates.h"

std::set<int> GetClassOrderKinds(const HOST_CLASS_ROW& row) {
    std::set<int> kinds;
    // Without this bit the class offers nothing, whatever its other flags and forms say.
    if ((row.flags2 & kClassRolloverKinds) == 0) return kinds;
    const int classIndex = CFrontClient::GetClassIndex(row.code);
    for (int kind = kFirstOrderKind; kind <= kLastOrderKind; ++kind) {
        const ORDER_KIND_FACTS& facts = OrderKindFacts(kind);
        // Every bit of the kind's mask must be set, not just one: with a mask of 6, flags of 4
        // leave 4 and the kind is skipped.
        if ((row.flags & facts.classFlags) != facts.classFlags) continue;
        if (facts.notWithCcpClass && (row.flags & kClassCcpFlag) != 0) continue;
        // The flags alone are not enough: the class must also have a transaction form for the
        // kind.
        if (FindTransFormIndex(classIndex, kind) >= 0) kinds.insert(kind);
    }
    return kinds;
}

std::set<int> GetClassOrderKindsByCode(const char* classCode) {
    CLASS_INFO info;
    // A null code and a class that cannot be loaded both give an empty set, so a caller cannot
    // tell them from a class that offers no kinds.
    if (!classCode || !info.LoadByCode(classCode, false)) return {};
    return GetClassOrderKinds(info);
}

std::set<std::string> FilterClassesByKind(const std::set<std::string>& classes, int orderKind) {
    std::set<std::string> result;
    for (const std::string& code : classes) {
        if (GetClassOrderKindsByCode(code.c_str()).count(orderKind)) result.insert(code);
    }
    return result;
}

bool IsTransFormType10007(int classIndex, int orderKind) {
    const int position = FindTransFormIndex(classIndex, orderKind);
    if (position < 0) return false;
    TRANS_INFO form;
    if (!form.Load(classIndex, position, false)) return false;
    return form.value148 == kExchangeRepoFormId;
}

void RequestRolloverSecParams(const HOST_CLASS_ROW& row, const std::set<int>& orderKinds) {
    // strnlen stops at the field's size, so a code that fills the whole field without a terminator
    // is still read correctly.
    const std::string classCode(row.code, strnlen(row.code, sizeof row.code));
    CLASS_INFO cls;
    // The passed row supplies only the code; the securities walked below come from this newly
    // loaded record.
    if (!cls.LoadByCode(classCode.c_str(), true)) return;
    for (int i = 0; i < cls.securityCount; ++i) {
        SEC_INFO sec;
        // One security that fails to load is passed over and the rest are still requested.
        if (!sec.Load(cls.securities[i], false)) continue;
        const std::string secCode(sec.code, strnlen(sec.code, sizeof sec.code));
        CFrontClient::RequestSecParams(classCode.c_str(), secCode.c_str());
    }
    if (orderKinds.count(4)) {
        for (const char* name : {"RC", "marketprice"}) CFrontClient::RequestClassParam(classCode.c_str(), name);
    }
    if (orderKinds.count(5)) {
        for (const char* name : {"RCRUB", "RC", "REPODISCOUNT"}) CFrontClient::RequestClassParam(classCode.c_str(), name);
    }
    CFrontClient::RequestClassParam(classCode.c_str(), "PREVPRICE");
}

namespace {
// The shared walk of the class searches.
std::string FindClass(const char* firmCode, const DEPO_ROW& position, const std::set<std::string>& classes,
                      const char* currency, const char* tag, int* secIndex) {
    *secIndex = -1;
    // With no firm, no account on the position or an account the firm does not have, the account
    // check is dropped and the search goes on.
    TRD_ACC_INFO account;
    // The account's class list is read below: the row must be loaded with its text.
    const bool hasAccount =
        firmCode && *firmCode && position.tradeAccount[0] && account.LoadByCode(firmCode, position.tradeAccount, true);
    for (const std::string& code : classes) {
        const int index = CFrontClient::GetSecIndex(code.c_str(), position.secCode);
        if (index < 0) continue;
        if (hasAccount && !account.HasClass(code.c_str())) continue;
        if (currency && *currency) {
            SEC_INFO sec;
            // A security that cannot be loaded is rejected too, since its currency cannot be
            // confirmed.
            if (!sec.Load(index, false) || !SameCurrencyCode(sec.TradeCurrency().c_str(), currency)) continue;
        }
        if (tag && *tag) {
            const std::string hostTag = CFrontClient::GetPositionTag(position.firmCode, position.clientCode,
                                                                     CFrontClient::GetClassIndex(code.c_str()), index,
                                                                     position.limitKind);
            if (_stricmp(hostTag.c_str(), tag) != 0) continue;
        }
        *secIndex = index;
        // The set is sorted by code, so when several classes qualify the lowest code wins.
        return code;
    }
    return std::string();
}
}  // namespace

std::string FindRolloverClass(const char* firmCode, const DEPO_ROW& position, const std::set<std::string>& classes,
                              const char* currency, int* secIndex) {
    *secIndex = -1;
    // FindClass would merely drop the account check for an empty firm; here an empty firm finds
    // nothing.
    if (!firmCode || !*firmCode) return std::string();
    return FindClass(firmCode, position, classes, currency, nullptr, secIndex);
}

std::string FindClassForPosition(const DEPO_ROW& position, const std::set<std::string>& classes,
                                 const char* currency, const char* tag, int* secIndex) {
    return FindClass(position.firmCode, position, classes, currency, tag, secIndex);
}

bool FindSecurityInClasses(std::string& classCode, const char* account, const DEPO_ROW& position,
                           const std::set<std::string>& classes, const void*, int* secIndex) {
    // The search runs on a copy whose account is replaced by the given one. Zeroing the field
    // first keeps it terminated after strncpy, and leaves it empty for a null account, which turns
    // the account check off.
    DEPO_ROW row = position;
    memset(row.tradeAccount, 0, sizeof row.tradeAccount);
    if (account) strncpy(row.tradeAccount, account, sizeof row.tradeAccount - 1);
    classCode = FindClass(position.firmCode, row, classes, nullptr, nullptr, secIndex);
    return *secIndex >= 0;
}

bool FindSettleDate(const CVantrel_StorageController* storage, const char* classCode, const std::string& settleCode,
                    int* date) {
    if (settleCode.empty()) return false;
    // The host's record wins over the meaning of the code itself; a null class is looked up as an
    // empty one.
    if (const HOST_CODE_DATE* record = FindCodePairRecord(storage, classCode ? classCode : "", settleCode.c_str())) {
        *date = record->date;
        return true;
    }
    return SettleDateOfCode(settleCode, CFrontClient::GetTradeDate(), date);
}

bool GetRepoPartDates(const CVantrel_StorageController* storage, const char* classCode, const std::string& firstCode,
                      const std::string& secondCode, int fallbackTerm, int* d1, int* d2) {
    // The first date must be settled before the second, which may be counted from it: a first date
    // of 20240301 with an unknown second code and a term of 7 gives 20240308. Both dates are
    // written even when the result is false.
    if (!FindSettleDate(storage, classCode, firstCode, d1)) *d1 = CFrontClient::GetTradeDate();
    if (!FindSettleDate(storage, classCode, secondCode, d2)) *d2 = AddDaysToDate(*d1, fallbackTerm);
    return *d2 > *d1;
}
