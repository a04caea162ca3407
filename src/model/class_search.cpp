/*
 * Tries candidate classes in three passes and stops at the first one in which the security is
 * found and the client tag matches. The passes share the account restriction and the tag test, and
 * each success leaves through Accept, which writes the row and both indexes together. The
 * suggested index is read from the same variable that later receives the result.
 */
#include "model/class_search.h"

#include <cstring>

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/text_utils.h"
#include "settings/class_rows.h"

namespace {

// The candidate passes the tag test: the class row and both indexes go to the caller.
bool Accept(const CLASS_INFO& candidate, int candidateIndex, int candidateSec, CLASS_INFO& classRow, int* classIndex,
            int* secIndex) {
    classRow = candidate;
    if (classIndex) *classIndex = candidateIndex;
    if (secIndex) *secIndex = candidateSec;
    return true;
}

}  // namespace

bool IsClientTagForClass(const char* firm, const char* client, int classIndex, int secIndex, const char* tag) {
    if (IsEmptyText(tag)) return true;
    int limitKind = 0;
    // The limit kind filled in here is the one the tag is then read under, so this call has to
    // come first. The argument orders differ: security before class here, class before security in
    // GetPositionTag.
    if (!CFrontClient::GetPositionTagId(firm, client, secIndex, classIndex, &limitKind)) return true;
    const std::string hostTag = CFrontClient::GetPositionTag(firm, client, classIndex, secIndex, limitKind);
    return _stricmp(hostTag.c_str(), tag) == 0;
}

bool FindClassForSecurity(const char* firm, const char* client, const char* tag, const double* suggested,
                          const char* secCode, const char* account, int kind, CLASS_INFO& classRow, int* classIndex,
                          int* secIndex, const std::vector<std::string>* clientClasses) {
    if (IsEmptyText(firm) || IsEmptyText(secCode)) return false;
    TRD_ACC_INFO tradeAccount;
    // An account that is empty or does not load leaves the search unrestricted, and its class list
    // is then not consulted.
    const bool restricted = !IsEmptyText(account) && tradeAccount.LoadByCode(firm, account, true);
    auto allowed = [&](const char* classCode) { return !restricted || tradeAccount.HasClass(classCode); };
    auto passesTag = [&](const CLASS_INFO& cls, int index, int sec) {
        return IsClientTagForClass(RowText(cls.firmCode).c_str(), client, index, sec, tag);
    };

    // Neither this pass nor the next looks at `kind`. A suggestion that fails a check is dropped
    // and the search goes on.
    if (classIndex && *classIndex >= 0) {
        CLASS_INFO cls;
        if (cls.Load(*classIndex, false) && RowText(cls.firmCode) == firm && allowed(RowText(cls.code).c_str())) {
            const int sec = CFrontClient::GetSecIndex(RowText(cls.code).c_str(), secCode);
            if (sec >= 0 && passesTag(cls, *classIndex, sec)) return Accept(cls, *classIndex, sec, classRow, classIndex, secIndex);
        }
    }

    // The fraction is cut off, so 2.9 asks with flag 2; a null pointer asks with flag 0.
    const int flag = suggested ? static_cast<int>(*suggested) : 0;
    // Stays empty when the caller brings its own list, which saves the host query.
    const std::vector<std::string> asked =
        clientClasses ? std::vector<std::string>() : GetClientClassCodes(firm, client, flag);
    for (const std::string& code : clientClasses ? *clientClasses : asked) {
        if (!allowed(code.c_str())) continue;
        const int index = CFrontClient::GetClassIndex(code.c_str());
        CLASS_INFO cls;
        if (index < 0 || !cls.Load(index, false)) continue;
        const int sec = CFrontClient::GetSecIndex(code.c_str(), secCode);
        if (sec < 0) continue;
        if (passesTag(cls, index, sec)) return Accept(cls, index, sec, classRow, classIndex, secIndex);
    }

    // A restricting account ends the search at the client's own classes; the full class table is
    // not scanned for it.
    if (!restricted) {
        const int count = CFrontClient::GetClassCount();
        for (int index = 0; index < count; ++index) {
            CLASS_INFO cls;
            if (!cls.Load(index, false) || !IsHostRowUsableForKind(cls, kind)) continue;
            const int sec = CFrontClient::GetSecIndex(RowText(cls.code).c_str(), secCode);
            if (sec >= 0 && passesTag(cls, index, sec)) return Accept(cls, index, sec, classRow, classIndex, secIndex);
        }
    }
    if (classIndex) *classIndex = -1;
    if (secIndex) *secIndex = -1;
    return false;
}

bool FindDepoPositionClass(const char* firm, const char* client, const char* tag, const char* secCode,
                           const char* account, int* classIndex) {
    CLASS_INFO cls;
    int index = -1;
    // Index -1 skips the suggested-class pass. The result goes to a local first, so on failure the
    // caller's index keeps its old value instead of becoming -1.
    if (!FindClassForSecurity(firm, client, tag, nullptr, secCode, account, kClassUseForTrading, cls, &index, nullptr)) {
        return false;
    }
    if (classIndex) *classIndex = index;
    return true;
}
