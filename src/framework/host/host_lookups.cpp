// Searches over the host's tables, lists and sets that the wrappers build from several host calls.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/plugin_module.h"
#include "framework/host/text_utils.h"

namespace {

// Entries 253 and 322 ask for a larger buffer by last-error 16 and the size they need.
constexpr DWORD kMoreDataError = 16;
// The largest answer of a host list that the module takes: far beyond any real class list or set of
// limit kinds, small enough that a broken size cannot exhaust memory.
constexpr int kMaxClassListSize = 1 << 20;
constexpr int kMaxLimitKinds = 1 << 16;

// A class list of entry 322 (with a client code) or entry 253 (without one), by the two-call
// protocol: the first call with a small buffer, once more with the size the host asked for.
bool QueryClassList(const char* firm, const char* client, int flag, std::string& list) {
    // An empty client counts as none, so a caller that wants a client's list must refuse an empty
    // code itself or it gets the firm's list instead.
    const bool withClient = client && *client;
    auto call = [&](char* buffer, int* size) {
        // Cleared first, so that a 16 left by an earlier call is not taken for a request for a
        // larger buffer.
        SetLastError(0);
        return withClient ? CallHost<host_entry::GetClientClassList>(firm, client, flag, buffer, size) : CallHost<host_entry::GetFirmClassList>(firm, buffer, size);
    };
    char first[128] = {};
    int size = sizeof first;
    if (call(first, &size)) {
        list.assign(first, strnlen(first, sizeof first));
        return true;
    }
    if (GetLastError() != kMoreDataError || size <= 0 || size > kMaxClassListSize) return false;
    std::vector<char> buffer(static_cast<size_t>(size), '\0');
    // The host may write to the size it is given, so it gets a copy; the scan for the closing zero
    // stays bound to the block allocated here.
    int secondSize = size;
    if (!call(buffer.data(), &secondSize)) return false;
    list.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    return true;
}

constexpr size_t kClassCodeLength = kCodeSize - 1;

// Whether a security row is the one a user names: by its option code (when asked) or short name.
bool SecurityMatches(int secIndex, const char* code, int optionFlag) {
    SEC_INFO sec;
    // Loaded without the copy, since the comparison needs only the fields of the row itself. A row
    // that fails to load matches nothing.
    if (!sec.Load(secIndex, false)) return false;
    if (optionFlag && sec.IsOption()) {
        char optionCode[65];
        if (strcmp(sec.FormatOptionCode(optionCode, sizeof optionCode), code) == 0) return true;
    }
    return RowText(sec.shortName) == code;
}

int Found(int index, int* hint) {
    if (hint) *hint = index;
    return index;
}

// Shared by the firm functions below and searched by GetParentClientCode when no firm is given.
// GetFirmSet hands out this very set, so a caller's reference sees later refreshes, and iterators
// into it do not outlive one.
std::set<std::string> g_firmSet;

}  // namespace

const char* GetNameListItem(const HOST_NAME_LIST* list, int position) {
    if (!list || !list->items || position < 0 || position >= list->count) return nullptr;
    return list->items[position].name;
}

// The first listed name that matches decides, and invert turns the answer round. With entries {1},
// names "AB" and "CD" and prefix set, the text "CDX" gives true, or false when invert is 1. An
// empty set, or an empty text in prefix mode, gives false even when inverted.
bool MatchIndexSet(const char* text, const HOST_NAME_LIST* list, const HOST_INDEX_SET* set) {
    if (!set || set->count <= 0 || !set->entries) return false;
    if (!text) text = "";
    if (set->prefix && !*text) return false;
    for (int i = 0; i < set->count; ++i) {
        const char* name = GetNameListItem(list, set->entries[i]);
        // An entry that points outside the name list is passed over, as if it were not in the set.
        if (!name) continue;
        const bool match = set->prefix ? strncmp(text, name, strlen(name)) == 0 : strcmp(text, name) == 0;
        if (match) return set->invert == 0;
    }
    return set->invert == 1;
}

int FindClassParam(int classIndex, const char* name) {
    if (IsEmptyText(name)) return -1;
    const int count = CFrontClient::GetClassParamCount(classIndex);
    for (int i = 0; i < count; ++i) {
        const HOST_CLASS_PARAM_DESC* desc = CFrontClient::GetClassParamDesc(classIndex, i);
        if (desc && _stricmp(RowText(desc->name).c_str(), name) == 0) return i;
    }
    return -1;
}

// Returns either the buffer or the client pointer itself, so the result lives only as long as the
// one it came from. Without a firm, the firms of g_firmSet are asked in sorted order and the first
// that answers wins; an empty set therefore gives the client's own code back.
const char* GetParentClientCode(const char* firm, const char* client, char* buffer, int size) {
    if (!client || !buffer || size <= 0) return client;
    auto ask = [&](const char* firmCode) {
        if (!CallHost<host_entry::GetParentClientCode>(firmCode, client, buffer, size)) return false;
        buffer[size - 1] = '\0';
        return true;
    };
    if (!IsEmptyText(firm)) return ask(firm) ? buffer : client;
    for (const auto& code : g_firmSet) {
        if (ask(code.c_str())) return buffer;
    }
    return client;
}

std::set<std::string> GetClassCodesOf(const char* firm, const char* client, int flag) {
    std::set<std::string> codes;
    std::string list;
    if (IsEmptyText(firm) || IsEmptyText(client) || !QueryClassList(firm, client, flag, list)) return codes;
    for (auto& piece : SplitCodeList(list.c_str(), ',')) codes.insert(std::move(piece));
    return codes;
}

// Unlike GetClassCodesOf, this keeps the host's order and any repeated codes.
std::vector<std::string> GetClientClassCodes(const char* firm, const char* client, int flag) {
    std::string list;
    if (IsEmptyText(firm) || IsEmptyText(client) || !QueryClassList(firm, client, flag, list)) return {};
    return SplitCodeList(list.c_str(), ',');
}

std::vector<std::string> GetFirmClassCodes(const char* firm) {
    std::string list;
    if (IsEmptyText(firm) || !QueryClassList(firm, nullptr, 0, list)) return {};
    std::vector<std::string> codes;
    SplitStringToList(&codes, list.c_str(), 0, ',', true);
    for (auto& code : codes) {
        if (code.size() > kClassCodeLength) code.resize(kClassCodeLength);
    }
    return codes;
}

// Without a firm, all host classes are searched in table order; with one, only the classes in its
// list, or in the client's when a client is given. The security's index goes to secIndex only on a
// find, while the result is the index of the class.
int FindClassOfSecurity(const char* firm, const char* client, int flag, const char* secCode, int* secIndex) {
    if (IsEmptyText(secCode)) return -1;
    if (IsEmptyText(firm)) {
        const int count = CFrontClient::GetClassCount();
        for (int i = 0; i < count; ++i) {
            HOST_CLASS_ROW row = {};
            if (!CFrontClient::GetClassInfo(i, &row)) continue;
            const int index = CFrontClient::GetSecIndex(RowText(row.code).c_str(), secCode);
            if (index >= 0) {
                if (secIndex) *secIndex = index;
                return i;
            }
        }
        return -1;
    }
    std::string list;
    if (!QueryClassList(firm, client, flag, list)) return -1;
    for (const auto& classCode : SplitCodeList(list.c_str(), ',')) {
        const int index = CFrontClient::GetSecIndex(classCode.c_str(), secCode);
        if (index >= 0) {
            if (secIndex) *secIndex = index;
            return CFrontClient::GetClassIndex(classCode.c_str());
        }
    }
    return -1;
}

// A class must have all bits of the mask: mask 6 accepts kindFlags 7 but not 4. A zero mask
// accepts the first class whose row can be read.
int FindClassByFlags(int mask) {
    const int count = CFrontClient::GetClassCount();
    for (int i = 0; i < count; ++i) {
        HOST_CLASS_ROW row = {};
        if (CFrontClient::GetClassInfo(i, &row) && (row.kindFlags & mask) == mask) return i;
    }
    return -1;
}

int FindSecurity(const char* classCode, const char* code, int optionFlag, int* hint) {
    if (IsEmptyText(code)) return -1;
    // The remembered row is checked again before use, so an outdated hint only costs a full
    // search. It is checked by code and not by class, so keep a separate hint for each class
    // searched.
    if (hint && *hint >= 0 && SecurityMatches(*hint, code, optionFlag)) return *hint;
    if (!classCode) {
        const int count = CFrontClient::GetTableRowCount(kTableSecurities);
        for (int i = 0; i < count; ++i) {
            if (SecurityMatches(i, code, optionFlag)) return Found(i, hint);
        }
        return -1;
    }
    CLASS_INFO cls;
    // The copy is needed: without it Load sets the security list to null and its count to zero,
    // and the loop would find nothing.
    if (!cls.LoadByCode(classCode, true)) return -1;
    for (int i = 0; i < cls.securityCount; ++i) {
        if (SecurityMatches(cls.securities[i], code, optionFlag)) return Found(cls.securities[i], hint);
    }
    return -1;
}

void GetIntList(const char* firm, const char* client, std::vector<int>& list) {
    list.clear();
    const int count = CallHost<host_entry::GetIntList>(firm, client, nullptr, 0);
    if (count < 1 || count > kMaxLimitKinds) return;
    list.assign(static_cast<size_t>(count), 0);
    // The filling call's answer is not a count: a terminal may answer it with a plain success, so the
    // list keeps the size the first call gave. Only a refused fill leaves nothing.
    if (CallHost<host_entry::GetIntList>(firm, client, list.data(), count) == 0) list.clear();
}

int GetIntListMax(const char* firm, const char* client) {
    std::vector<int> list;
    GetIntList(firm, client, list);
    // Zero stands for an empty or refused list as well as for a real maximum of zero.
    return list.empty() ? 0 : *std::max_element(list.begin(), list.end());
}

// The result is the error of the request or, when that is zero, the status of the single item. The
// value is written only when both are zero, so the caller's variable otherwise keeps what it held.
int QueryClientIntParam(const char* firm, const char* client, const char* tag, int kind, int keyValue, int code,
                        int* value) {
    MARGIN_PARAM_ITEM item = {};
    item.code = code;
    item.type[0] = 'A';
    item.index = -1;
    const int error = CFrontClient::RequestClientParams(firm, client, tag, kind, keyValue, &item, 1);
    if (error != 0) return error;
    if (item.status == 0 && value) *value = item.value.integer;
    return item.status;
}

// ----- the firm set

bool AddFirmToSet(const char* firm) {
    if (IsEmptyText(firm)) return false;
    const int count = CFrontClient::GetFirmIdCount();
    for (int i = 0; i < count; ++i) {
        FIRM_ID_INFO row;
        // The text is null unless the row is loaded with the copy, so this test depends on the
        // true passed to Load. The set receives the firm as the caller spelled it, though the
        // comparison ignores case.
        if (row.Load(i, true) && row.text && _stricmp(RowText(row.firmCode).c_str(), firm) == 0) {
            g_firmSet.insert(firm);
            return true;
        }
    }
    return false;
}

void RefreshFirmSet(const char* firm) {
    if (!IsEmptyText(firm)) {
        AddFirmToSet(firm);
        return;
    }
    g_firmSet.clear();
    const int count = CFrontClient::GetFirmIdCount();
    for (int i = 0; i < count; ++i) {
        FIRM_ID_INFO row;
        if (row.Load(i, true) && row.text) g_firmSet.insert(RowText(row.firmCode));
    }
}

const std::set<std::string>& GetFirmSet() { return g_firmSet; }

// Returns the length only when the whole text was kept, else -1 with the buffer still holding the
// cut text. With count 3, "12345" leaves "123" and returns -1; a negative count allows the full 63
// characters. The text is built aside, so an argument may point into the buffer.
int FormatShortText(char (&buffer)[64], int count, const char* format, ...) {
    const int limit = count < 0 || count > 63 ? 63 : count;
    char text[sizeof buffer];
    va_list args;
    va_start(args, format);
    const int length = format ? vsnprintf(text, sizeof text, format, args) : -1;
    va_end(args);
    if (length < 0) {
        buffer[0] = '\0';
        return -1;
    }
    const int kept = std::min(length, limit);
    memcpy(buffer, text, static_cast<size_t>(kept));
    buffer[kept] = '\0';
    return kept == length ? length : -1;
}
