// Entries of the terminal's tables: row counts and copies, lookups by code, transaction forms and
// parameter descriptors of classes, and the class lists of firms and clients.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "hostsim.h"

using namespace hostsim;

namespace {

// The last-error code by which entries 253 and 322 ask for a larger buffer.
constexpr DWORD kMoreData = 16;

// Answers a class list by the two-call protocol: a buffer too small for the list gets the size it
// needs and last-error 16.
int AnswerList(const std::string& list, char* buffer, int* size) {
    if (!size) return 0;
    if (Sim().Script().classListError) {
        SetLastError(Sim().Script().classListError);
        return 0;
    }
    const int needed = static_cast<int>(list.size()) + 1;
    if (!buffer || *size < needed) {
        *size = needed;
        SetLastError(kMoreData);
        return 0;
    }
    memcpy(buffer, list.c_str(), static_cast<size_t>(needed));
    *size = needed;
    return 1;
}

int Entry32_GetTableRowCount(int tableId) {
    SIM_RECORD(host_entry::GetTableRowCount, std::to_string(tableId));
    return Market().RowCount(tableId);
}

int Entry35_GetClassTransCount(int classIndex) {
    SIM_RECORD(host_entry::GetClassTransCount, std::to_string(classIndex));
    if (classIndex < 0 || classIndex >= static_cast<int>(Market().classes.size())) return 0;
    return static_cast<int>(Market().classes[classIndex].transactions.size());
}

const HOST_TRANS_DESC* Entry36_GetClassTrans(int classIndex, int size, int position) {
    SIM_RECORD(host_entry::GetClassTrans, std::to_string(classIndex) + "|" + std::to_string(size) + "|" + std::to_string(position));
    if (size != static_cast<int>(sizeof(HOST_TRANS_DESC))) return nullptr;
    return Market().PublishTransaction(classIndex, position);
}

int Entry37_GetClassParamCount(int classIndex) {
    SIM_RECORD(host_entry::GetClassParamCount, std::to_string(classIndex));
    if (classIndex < 0 || classIndex >= static_cast<int>(Market().classes.size())) return 0;
    return static_cast<int>(Market().classes[classIndex].params.size());
}

const HOST_CLASS_PARAM_DESC* Entry38_GetClassParamDesc(int classIndex, int size, int position) {
    SIM_RECORD(host_entry::GetClassParamDesc, std::to_string(classIndex) + "|" + std::to_string(size) + "|" + std::to_string(position));
    if (size != static_cast<int>(sizeof(HOST_CLASS_PARAM_DESC))) return nullptr;
    if (classIndex < 0 || classIndex >= static_cast<int>(Market().classes.size())) return nullptr;
    const auto& params = Market().classes[classIndex].params;
    if (position < 0 || position >= static_cast<int>(params.size())) return nullptr;
    return &params[position];
}

int Entry89_GetClassIndex(const char* classCode) {
    SIM_RECORD(host_entry::GetClassIndex, Text(classCode));
    return Market().ClassIndex(Str(classCode));
}

int Entry90_GetSecIndexInClass(const char* secCode, int classIndex) {
    SIM_RECORD(host_entry::GetSecIndexInClass, Text(secCode) + "|" + std::to_string(classIndex));
    if (classIndex < 0 || classIndex >= static_cast<int>(Market().classes.size())) return -1;
    return Market().SecIndex(RowText(Market().classes[classIndex].row.code), Str(secCode));
}

int Entry91_GetSecIndex(const char* secCode, const char* classCode) {
    SIM_RECORD(host_entry::GetSecIndex, Text(secCode) + "|" + Text(classCode));
    return Market().SecIndex(Str(classCode), Str(secCode));
}

int Entry92_GetFirmIndex(const char* firmCode) {
    SIM_RECORD(host_entry::GetFirmIndex, Text(firmCode));
    return Market().FirmIndex(Str(firmCode));
}

int Entry148_GetClientCodeOfOrder(const char* firm, const char* clientSideCode, char* buffer, int size) {
    SIM_RECORD(host_entry::GetClientCodeOfOrder, Text(firm) + "|" + Text(clientSideCode) + "|" + std::to_string(size));
    if (!buffer || size <= 0) return 0;
    const std::string* owner = Market().FindOrderOwner(Str(firm), Str(clientSideCode));
    return owner && CopyText(*owner, buffer, size) ? 1 : 0;
}

// The tag and kind of entries 152 and 218 narrow nothing here: callers ask with "any".
int Entry152_FindFirstAccountPosRow(const char* firm, const char* client, const char* tag, int kind, int* index) {
    SIM_RECORD(host_entry::FindFirstAccountPosRow, Text(firm) + "|" + Text(client) + "|" + Text(tag) + "|" + std::to_string(kind));
    const auto& rows = Market().holdings;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].firm == Str(firm) && RowText(rows[i].row.tradeAccount) == Str(client)) {
            if (index) *index = static_cast<int>(i);
            return 1;
        }
    }
    return 0;
}

int Entry200_FindMoneyPosIndex(const char* firm, const char* client, const char* tag, const char* currency,
                               int kind) {
    SIM_RECORD(host_entry::FindMoneyPosIndex, Text(firm) + "|" + Text(client) + "|" + Text(tag) + "|" + Text(currency) + "|" +
                          std::to_string(kind));
    const auto& rows = Market().moneyPositions;
    for (size_t i = 0; i < rows.size(); ++i) {
        const HOST_MONEY_POS_ROW& row = rows[i].row;
        if (rows[i].firm == Str(firm) && RowText(row.clientCode) == Str(client) && RowText(row.tag) == Str(tag) &&
            RowText(row.currency) == Str(currency) && row.limitKind == kind) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int Entry218_FindFirstTable10Row(const char* firm, const char* client, const char* tag, int16_t kind, int* index) {
    SIM_RECORD(host_entry::FindFirstTable10Row, Text(firm) + "|" + Text(client) + "|" + Text(tag) + "|" + std::to_string(kind));
    const auto& rows = Market().clientAccounts;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].firm == Str(firm) && RowText(rows[i].row.code) == Str(client)) {
            if (index) *index = static_cast<int>(i);
            return 1;
        }
    }
    return 0;
}

// The first row of each key of a table of positions, as a terminal indexes them. Built again when rows
// were added (in any market), removed or moved, and whenever an answer cannot be confirmed on its row.
struct FIRST_ROW_INDEX {
    std::unordered_map<std::string, size_t> first;
    uint64_t version = 0;
    const void* data = nullptr;
    size_t size = 0;
    template <class Rows>
    bool IsFor(const Rows& rows) const {
        return version == Market().positionsVersion && data == rows.data() && size == rows.size();
    }
    template <class Rows>
    void Restart(const Rows& rows) {
        first.clear();
        version = Market().positionsVersion;
        data = rows.data();
        size = rows.size();
    }
};

// A row's fixed-size text field equals the text: compared in place, as these lookups walk every
// position of the book for each call.
template <size_t N>
bool FieldIs(const char (&field)[N], const char* text) {
    if (!text) text = "";
    const size_t n = strnlen(field, N);
    return strlen(text) == n && memcmp(field, text, n) == 0;
}
bool FirmIs(const std::string& firm, const char* text) { return firm == (text ? text : ""); }

// The first rows of tables 12 and 13 of a firm and client; the texts and the kind narrow nothing here:
// callers ask with "any".
// Like a terminal, the first row of each client is indexed; the index is built again whenever the row
// it names no longer belongs to that client.
template <class Rows>
int FirstRowOfClient(const Rows& rows, const char* firm, const char* client, int* rowIndex) {
    static FIRST_ROW_INDEX index;
    auto matches = [&](size_t i) { return FirmIs(rows[i].firm, firm) && FieldIs(rows[i].row.clientCode, client); };
    const std::string key = Str(firm) + '\x1f' + Str(client);
    auto found = index.first.find(key);
    if (!index.IsFor(rows) || found == index.first.end() || !matches(found->second)) {
        index.Restart(rows);
        for (size_t i = 0; i < rows.size(); ++i) index.first.emplace(rows[i].firm + '\x1f' + RowText(rows[i].row.clientCode), i);
        found = index.first.find(key);
        if (found == index.first.end() || !matches(found->second)) return 0;
    }
    if (rowIndex) *rowIndex = static_cast<int>(found->second);
    return 1;
}

int Entry244_FindFirstMoneyPosRow(const char* firm, const char* client, const char* tag, const char* other, int kind,
                                  int* index) {
    SIM_RECORD(host_entry::FindFirstMoneyPosRow, Text(firm) + "|" + Text(client) + "|" + Text(tag) + "|" + Text(other) + "|" +
                          std::to_string(kind) + "|" + Text(index));
    return FirstRowOfClient(Market().moneyPositions, firm, client, index);
}

int Entry245_FindFirstClientPosRow(const char* firm, const char* client, const char* tag, const char* other, int kind,
                                   int* index) {
    SIM_RECORD(host_entry::FindFirstClientPosRow, Text(firm) + "|" + Text(client) + "|" + Text(tag) + "|" + Text(other) + "|" +
                          std::to_string(kind) + "|" + Text(index));
    return FirstRowOfClient(Market().depoPositions, firm, client, index);
}

int Entry253_GetFirmClassList(const char* firm, char* buffer, int* size) {
    SIM_RECORD(host_entry::GetFirmClassList, Text(firm) + "|" + Text(size));
    const int index = Market().FirmIndex(Str(firm));
    if (index < 0) {
        SetLastError(ERROR_NOT_FOUND);
        return 0;
    }
    // The terminal keeps one list per firm; this entry answers it comma-separated.
    std::string list;
    for (char c : Market().firms[index].classList) {
        if (c != '|') list += c;
        else if (!list.empty() && list.back() != ',') list += ',';
    }
    if (!list.empty() && list.back() == ',') list.pop_back();
    return AnswerList(list, buffer, size);
}

int Entry266_GetTableRow(int tableId, int rowSize, int rowIndex, void* buffer, int version) {
    SIM_RECORD(host_entry::GetTableRow, std::to_string(tableId) + "|" + std::to_string(rowSize) + "|" + std::to_string(rowIndex) + "|" +
                          std::to_string(version));
    if (version != kHostInterfaceVersion) return 0;
    return Market().CopyRow(tableId, rowSize, rowIndex, buffer) ? 1 : 0;
}

int Entry288_FindTradeAccount(const char* account, const char* firm) {
    SIM_RECORD(host_entry::FindTradeAccount, Text(account) + "|" + Text(firm));
    return Market().TradeAccountIndex(Str(firm), Str(account));
}

// The class of a position by its key: that of the first row of the key with a class. A terminal finds it
// without walking the book: among the rows of the key's firm and client (HostMarket::DepoRowsOf, which
// follows the table), a client's few rows, kept together as the terminal keeps them; a row's class is
// read when asked. A key none of them has has no row (the balances ask for every security of the
// terminal, most of which a client does not hold).
int Entry311_GetPositionClass(const char* firm, const char* client, const char* account, const char* secCode,
                              int kind, char* buffer, int size) {
    SIM_RECORD(host_entry::GetPositionClass, Text(firm) + "|" + Text(client) + "|" + Text(account) + "|" + Text(secCode) + "|" +
                          std::to_string(kind) + "|" + std::to_string(size));
    const auto& rows = Market().depoPositions;
    for (size_t i : Market().DepoRowsOf(Str(firm), Str(client))) {
        const HOST_DEPO_POS_ROW& row = rows[i].row;
        if (row.limitKind != kind || !FieldIs(row.tradeAccount, account) || !FieldIs(row.secCode, secCode) ||
            rows[i].classCode.empty()) {
            continue;
        }
        return CopyText(rows[i].classCode, buffer, size) ? 1 : 0;
    }
    return 0;
}

int Entry322_GetClientClassList(const char* firm, const char* client, int flag, char* buffer, int* size) {
    SIM_RECORD(host_entry::GetClientClassList, Text(firm) + "|" + Text(client) + "|" + std::to_string(flag) + "|" + Text(size));
    const SimClient* known = Market().FindClient(Str(firm), Str(client));
    if (!known) {
        SetLastError(ERROR_NOT_FOUND);
        return 0;
    }
    return AnswerList(known->classList, buffer, size);
}

}  // namespace

void InstallTableEntries(HOST_FUNCTION_TABLE& t) {
    SetHostEntry<host_entry::GetTableRowCount>(t, Entry32_GetTableRowCount);
    SetHostEntry<host_entry::GetClassTransCount>(t, Entry35_GetClassTransCount);
    SetHostEntry<host_entry::GetClassTrans>(t, Entry36_GetClassTrans);
    SetHostEntry<host_entry::GetClassParamCount>(t, Entry37_GetClassParamCount);
    SetHostEntry<host_entry::GetClassParamDesc>(t, Entry38_GetClassParamDesc);
    SetHostEntry<host_entry::GetClassIndex>(t, Entry89_GetClassIndex);
    SetHostEntry<host_entry::GetSecIndexInClass>(t, Entry90_GetSecIndexInClass);
    SetHostEntry<host_entry::GetSecIndex>(t, Entry91_GetSecIndex);
    SetHostEntry<host_entry::GetFirmIndex>(t, Entry92_GetFirmIndex);
    SetHostEntry<host_entry::GetClientCodeOfOrder>(t, Entry148_GetClientCodeOfOrder);
    SetHostEntry<host_entry::FindFirstAccountPosRow>(t, Entry152_FindFirstAccountPosRow);
    SetHostEntry<host_entry::FindMoneyPosIndex>(t, Entry200_FindMoneyPosIndex);
    SetHostEntry<host_entry::FindFirstTable10Row>(t, Entry218_FindFirstTable10Row);
    SetHostEntry<host_entry::FindFirstMoneyPosRow>(t, Entry244_FindFirstMoneyPosRow);
    SetHostEntry<host_entry::FindFirstClientPosRow>(t, Entry245_FindFirstClientPosRow);
    SetHostEntry<host_entry::GetFirmClassList>(t, Entry253_GetFirmClassList);
    SetHostEntry<host_entry::GetTableRow>(t, Entry266_GetTableRow);
    SetHostEntry<host_entry::FindTradeAccount>(t, Entry288_FindTradeAccount);
    SetHostEntry<host_entry::GetPositionClass>(t, Entry311_GetPositionClass);
    SetHostEntry<host_entry::GetClientClassList>(t, Entry322_GetClientClassList);
}
