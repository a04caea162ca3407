/*
 * Puts typed methods over the host's function table: nearly all of them end in CallHost, with a
 * host_entry tag that names the entry to call. On the way the methods reorder arguments, fill in
 * fixed ones, turn bools into the ints the host takes and terminate text buffers. The row readers
 * share GetTableRow, which sends the row's size and the interface version with the request. Where
 * an absent entry's 0 could pass for a real answer, the method asks g_pluginModule for the entry
 * first and gives -1. Results the caller passes in by pointer or reference are in several places
 * written only after the host reports success.
 */
#include "framework/host/front_client.h"

#include <cstring>

#include "framework/host/plugin_module.h"
#include "framework/host/text_utils.h"

namespace {

// The host may fill a buffer up to its last byte; what the module reads back is always terminated.
void Terminate(char* buffer, int size) {
    // The last byte is overwritten whatever it holds: in a buffer of 13, text of 12 characters is
    // kept whole and a 13th is lost. A size of 0 must not get here, since it would index byte -1.
    if (buffer && size > 0) buffer[size - 1] = '\0';
}

// Three spellings of one currency, compared without case. The argument must not be null, because
// _stricmp does not accept it; GetCrossRate rules out empty codes before it calls this.
bool FrontClientIsRoubleCode(const char* code) {
    return _stricmp(code, "RUR") == 0 || _stricmp(code, "RUB") == 0 || _stricmp(code, "SUR") == 0;
}

}  // namespace

CFrontClient::~CFrontClient() = default;

int CFrontClient::QueryHostValue(int query, int argument, void* buffer) {
    return CallHost<host_entry::QueryHostValue>(query, argument, buffer);
}

int CFrontClient::GetTradeDate() { return CallHost<host_entry::GetTradeDate>(); }

// ----- memory, windows and user interaction

void* CFrontClient::Alloc(uint32_t size) { return CallHost<host_entry::Alloc>(size); }

// A null block was never the host's: it is not handed back.
void CFrontClient::Free(void* block) {
    if (block) CallHost<host_entry::Free>(block);
}

HWND CFrontClient::GetParentWindow() { return CallHost<host_entry::GetParentWindow>(); }

HWND CFrontClient::GetHostWindow(int kind) { return CallHost<host_entry::GetHostWindow>(kind); }

std::string CFrontClient::GetHostString(int kind) {
    // Zeroed first, so a host that writes nothing yields an empty string; the call's own result is
    // not looked at. With the last byte forced to zero below, the returned text has at most
    // MAX_PATH - 1, that is 259, characters.
    char buffer[MAX_PATH] = {};
    CallHost<host_entry::GetHostString>(kind, buffer, static_cast<int>(sizeof buffer));
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

// The parent window is preferred, and host window 1 is asked for only when there is none. The
// result can still be null if both calls give nothing.
HWND CFrontClient::GetOwnerWindow() {
    HWND parent = GetParentWindow();
    return parent ? parent : GetHostWindow(1);
}

HMENU CFrontClient::GetContextMenu() { return CallHost<host_entry::GetContextMenu>(); }

// The host's middle argument is fixed at 1; callers choose just the icon and its size.
HICON CFrontClient::LoadHostIcon(int iconId, int size) { return CallHost<host_entry::LoadHostIcon>(iconId, 1, size); }

void CFrontClient::SetTableName(char* name, HWND window) { CallHost<host_entry::SetTableName>(name, window); }

void CFrontClient::BeginStateStream(const void* data, int length) { CallHost<host_entry::BeginStateStream>(data, length); }

void CFrontClient::EndStateStream() { CallHost<host_entry::EndStateStream>(); }

int CFrontClient::SelectFile(HWND owner, const char* title, const char* filter, char* path, int* value, bool save) {
    return CallHost<host_entry::SelectFile>(owner, title, filter, path, value, save ? 1 : 0);
}

// The last two host arguments are fixed at 0. `result` is a pointer to a pointer: the host
// supplies the selection itself, and FreeClientSelection is the call that hands it back.
int CFrontClient::SelectClients(HWND owner, int kind, HOST_CLIENT_SELECTION** result, int allRows) {
    return CallHost<host_entry::SelectClients>(owner, kind, result, allRows, 0, 0);
}

void CFrontClient::FreeClientSelection(HOST_CLIENT_SELECTION* selection) { CallHost<host_entry::FreeClientSelection>(selection, 0, 0, 0); }

void CFrontClient::SendUserMessage(int userId, const char* text) { CallHost<host_entry::SendUserMessage>(userId, 0, 1, text); }

void CFrontClient::OpenSettings(const char* caption) { CallHost<host_entry::OpenSettings>(caption); }

void CFrontClient::ShowMessage(const char* text, int kind, int flag, const char* source, const char* label,
                               bool fromWorker) {
    // The last argument is narrowed to a byte holding 1 or 0, unlike the other flags here, which
    // go as ints.
    CallHost<host_entry::ShowMessage>(text, kind, flag, source, label, static_cast<BYTE>(fromWorker ? 1 : 0));
}

int CFrontClient::AddToolbar(const HOST_TOOLBAR_ID& id, const HOST_TOOLBAR_DESC* descriptor) {
    return CallHost<host_entry::AddToolbar>(id, descriptor);
}

int CFrontClient::RemoveToolbar(const HOST_TOOLBAR_ID& id) { return CallHost<host_entry::RemoveToolbar>(id); }

void CFrontClient::ApplyToolbarTheme(HWND toolbar) { CallHost<host_entry::ApplyToolbarTheme>(toolbar); }

// ----- host tables and rows

int CFrontClient::GetTableRowCount(int tableId) { return CallHost<host_entry::GetTableRowCount>(tableId); }

int CFrontClient::GetFirmCount() { return GetTableRowCount(kTableFirms); }

int CFrontClient::GetClassCount() { return GetTableRowCount(kTableClasses); }

int CFrontClient::GetFirmIdCount() { return GetTableRowCount(kTableFirmIds); }

// `buffer` must have room for `rowSize` bytes, since that size is all the host learns about it.
// The row readers below pass `sizeof *row`, so the size follows the row type by itself; what a
// change must keep matched by hand is the table constant and the row type.
bool CFrontClient::GetTableRow(int tableId, int rowSize, int rowIndex, void* buffer) {
    return CallHost<host_entry::GetTableRow>(tableId, rowSize, rowIndex, buffer, kHostInterfaceVersion) != 0;
}

bool CFrontClient::GetFirmRow(int index, HOST_FIRM_ROW* row) {
    return GetTableRow(kTableFirms, sizeof *row, index, row);
}

// Success needs two things: the host copied the row, and the row's own index is not negative. The
// order matters, because `ownIndex` is read only after the copy is reported, so an unfilled row is
// never examined. A copied row with ownIndex -1 gives false although the buffer has been written.
bool CFrontClient::GetClassInfo(int index, HOST_CLASS_ROW* row) {
    return GetTableRow(kTableClasses, sizeof *row, index, row) && row->ownIndex >= 0;
}

// The same double test as GetClassInfo, so a false result does not mean that `row` is unchanged.
bool CFrontClient::GetSecInfo(int index, HOST_SEC_ROW* row) {
    return GetTableRow(kTableSecurities, sizeof *row, index, row) && row->ownIndex >= 0;
}

bool CFrontClient::GetClientCode(int index, char* buffer, int size) {
    if (!buffer || size <= 0) return false;
    // This table's row is plain text, so the caller's buffer size serves as the row size in place
    // of a struct's.
    const bool copied = GetTableRow(kTableClientCodes, size, index, buffer);
    // Done even when the copy failed, but the buffer is not cleared: after false it may still hold
    // the caller's earlier bytes, so the result has to be tested before the text is used.
    Terminate(buffer, size);
    return copied;
}

bool CFrontClient::GetOrderRow8(int index, HOST_ORDER_ROW* row) {
    return GetTableRow(kTableOrders, sizeof *row, index, row);
}

bool CFrontClient::GetAccountPosRow(int index, HOST_HOLDING_ROW* row) {
    return GetTableRow(kTableAccountPositions, sizeof *row, index, row);
}

// The number in the method's name plays no part in the call; the constant alone picks the table.
bool CFrontClient::GetTable10Row(int index, HOST_CLIENT_ACCOUNT_ROW* row) {
    return GetTableRow(kTableClientAccounts, sizeof *row, index, row);
}

bool CFrontClient::GetMoneyPosRow(int index, HOST_MONEY_POS_ROW* row) {
    return GetTableRow(kTableMoneyPositions, sizeof *row, index, row);
}

bool CFrontClient::GetClientPosRow(int index, HOST_DEPO_POS_ROW* row) {
    return GetTableRow(kTableSecurityPositions, sizeof *row, index, row);
}

bool CFrontClient::GetTable15Row(int index, HOST_TRADE_ROW* row) {
    return GetTableRow(kTableTrades, sizeof *row, index, row);
}

bool CFrontClient::GetOrderRow18(int index, HOST_NEG_DEAL_ORDER_ROW* row) {
    return GetTableRow(kTableNegDealOrders, sizeof *row, index, row);
}

int CFrontClient::GetClassParamCount(int classIndex) { return CallHost<host_entry::GetClassParamCount>(classIndex); }

// The host's own pointer is returned, not a copy, and the struct size goes along with the request.
// GetClassTrans differs in that it copies the descriptor out.
const HOST_CLASS_PARAM_DESC* CFrontClient::GetClassParamDesc(int classIndex, int position) {
    return CallHost<host_entry::GetClassParamDesc>(classIndex, static_cast<int>(sizeof(HOST_CLASS_PARAM_DESC)), position);
}

bool CFrontClient::GetClassTrans(int classIndex, int position, HOST_TRANS_DESC* descriptor) {
    const HOST_TRANS_DESC* host = CallHost<host_entry::GetClassTrans>(classIndex, static_cast<int>(sizeof(HOST_TRANS_DESC)), position);
    if (!host) return false;
    // Copied so that the caller holds its own descriptor. On the false path above, `descriptor` is
    // left as it was.
    memcpy(descriptor, host, sizeof *descriptor);
    return true;
}

// ----- lookups by code

int CFrontClient::GetClassIndex(const char* classCode) { return classCode ? CallHost<host_entry::GetClassIndex>(classCode) : -1; }

// The host takes the security code first, while this method takes the class code first. Both are
// plain strings, so the compiler would not notice if they were swapped.
int CFrontClient::GetSecIndex(const char* classCode, const char* secCode) { return CallHost<host_entry::GetSecIndex>(secCode, classCode); }
int CFrontClient::GetSecIndexInClass(const char* secCode, int classIndex) {
    // An absent entry would answer 0, which is a valid index.
    if (!secCode || !g_pluginModule || !g_pluginModule->HasHostEntry<host_entry::GetSecIndexInClass>()) return -1;
    // Here the method and the host agree on the order, security first, in contrast to GetSecIndex.
    return CallHost<host_entry::GetSecIndexInClass>(secCode, classIndex);
}

// An empty code is answered with -1 without asking the host.
int CFrontClient::GetFirmIndex(const char* firmCode) {
    return IsEmptyText(firmCode) ? -1 : CallHost<host_entry::GetFirmIndex>(firmCode);
}

int CFrontClient::FindFirstAccountPosRow(const char* firm, const char* client, const char* tag, int kind, int* index) {
    return CallHost<host_entry::FindFirstAccountPosRow>(firm, client, tag, kind, index);
}

// `kind` is 16 bits wide here and an int in the sibling searches. A caller's wider value is cut
// before the call: 65537 would arrive as 1.
int CFrontClient::FindFirstTable10Row(const char* firm, const char* client, const char* tag, int16_t kind,
                                      int* index) {
    return CallHost<host_entry::FindFirstTable10Row>(firm, client, tag, kind, index);
}

int CFrontClient::FindFirstMoneyPosRow(const char* firm, const char* client, const char* tag, const char* other,
                                       int kind, int* index) {
    return CallHost<host_entry::FindFirstMoneyPosRow>(firm, client, tag, other, kind, index);
}

int CFrontClient::FindFirstClientPosRow(const char* firm, const char* client, const char* tag, const char* other,
                                        int kind, int* index) {
    return CallHost<host_entry::FindFirstClientPosRow>(firm, client, tag, other, kind, index);
}

int CFrontClient::FindMoneyPosIndex(const char* firm, const char* client, const char* tag, const char* currency,
                                    int kind) {
    return CallHost<host_entry::FindMoneyPosIndex>(firm, client, tag, currency, kind);
}

// The buffer is not cleared before the call, so its text means something only if the host's result
// says so; GetPositionClass does clear its buffer.
int CFrontClient::GetClientCodeOfOrder(const char* firm, const char* clientSideCode, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    const int result = CallHost<host_entry::GetClientCodeOfOrder>(firm, clientSideCode, buffer, size);
    Terminate(buffer, size);
    return result;
}

// The host's pointer is passed on uncopied. It can be null, as an absent entry answers 0, so
// callers must test it; the same holds for FioToClientCode.
const char* CFrontClient::ClientCodeToFio(const char* clientCode) { return CallHost<host_entry::ClientCodeToFio>(clientCode); }

const char* CFrontClient::FioToClientCode(const char* name) { return CallHost<host_entry::FioToClientCode>(name); }

int CFrontClient::GetCurrentClientIndex() { return CallHost<host_entry::GetCurrentClientIndex>(); }

int CFrontClient::IsGlobalLimitClient(const char* firm, const char* client, int kind) {
    return CallHost<host_entry::IsGlobalLimitClient>(firm, client, kind);
}

// The security index comes before the class index here, but GetPositionTag takes them the other
// way round. Both are ints, so a mix-up compiles.
int CFrontClient::GetPositionTagId(const char* firm, const char* client, int secIndex, int classIndex, int* tagId) {
    return CallHost<host_entry::GetPositionTagId>(firm, client, secIndex, classIndex, tagId);
}

std::string CFrontClient::GetPositionTag(const char* firm, const char* client, int classIndex, int secIndex,
                                         int tagNumber) {
    char tag[kCodeSize] = {};
    // The host gets the address of the size, so it may change it. The length is therefore measured
    // below with strnlen over the real array, which also holds if the host fills the tag without a
    // terminator.
    int size = sizeof tag;
    if (!CallHost<host_entry::GetPositionTag>(firm, client, classIndex, secIndex, tagNumber, tag, &size)) return std::string();
    return std::string(tag, strnlen(tag, sizeof tag));
}

bool CFrontClient::GetClientSecondCode(const char* firm, const char* client, std::string& code) {
    char buffer[kCodeSize] = {};
    // `code` is assigned only on success, so a caller's earlier value survives a false result.
    if (!CallHost<host_entry::GetClientSecondCode>(firm, client, buffer, static_cast<int>(sizeof buffer))) return false;
    code.assign(buffer, strnlen(buffer, sizeof buffer));
    return true;
}

int CFrontClient::GetPositionClass(const char* firm, const char* client, const char* account, const char* secCode,
                                   int kind, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // Emptied beforehand, so a host that writes nothing leaves an empty string and not the
    // caller's old bytes.
    buffer[0] = '\0';
    const int result = CallHost<host_entry::GetPositionClass>(firm, client, account, secCode, kind, buffer, size);
    Terminate(buffer, size);
    return result;
}

// ----- security parameters

int CFrontClient::GetSecParam(int secIndex, const char* name, double* value) {
    return CallHost<host_entry::GetSecParam>(secIndex, name, value);
}

int CFrontClient::GetSecParamEx(int secIndex, const char* name, BYTE flag, void* value) {
    return CallHost<host_entry::GetSecParamEx>(secIndex, name, flag, value);
}

int CFrontClient::GetSecParamText(int secIndex, const char* name, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    const int result = CallHost<host_entry::GetSecParamText>(secIndex, name, buffer, size);
    Terminate(buffer, size);
    return result;
}

void CFrontClient::RequestSecParams(const char* classCode, const char* secCode) { CallHost<host_entry::RequestSecParams>(classCode, secCode); }

void CFrontClient::RequestClassParam(const char* classCode, const char* name) { CallHost<host_entry::RequestClassParam>(classCode, name); }

// ----- trading state, numbers and fees

int CFrontClient::IsConnected() { return CallHost<host_entry::IsConnected>(); }

int CFrontClient::IsInfiniteValue(double value) { return CallHost<host_entry::IsInfiniteValue>(value); }

double CFrontClient::GetCrossRate(const char* from, const char* to) {
    // Must stay ahead of the comparisons below, which cannot take a null code. An empty code
    // counts as no conversion, rate 1.
    if (IsEmptyText(from) || IsEmptyText(to)) return 1.0;
    // Equal codes need no host call, and neither do two rouble spellings: "RUR" to "SUB" would go
    // to the host, while "RUR" to "SUR" gives 1.0 here.
    if (_stricmp(from, to) == 0 || (FrontClientIsRoubleCode(from) && FrontClientIsRoubleCode(to))) return 1.0;
    return CallHost<host_entry::GetCrossRate>(from, to);
}

int CFrontClient::IsFirmQtyInLots(const char* firm) { return CallHost<host_entry::IsFirmQtyInLots>(firm); }

int16_t CFrontClient::GetCurrencyScale(const char* currency, int secIndex) { return CallHost<host_entry::GetCurrencyScale>(currency, secIndex); }

int CFrontClient::ParseNumber(const char* text, uint16_t decimals, double* value) {
    HOST_NUMBER_CHECK check = {};
    const int result = CallHost<host_entry::CheckNumberText>(text, decimals, 10, 1, 1, &check);
    // Written only when the host accepts the text, so a rejected number leaves the caller's value
    // alone. `value` may be null when only the check is wanted.
    if (result && value) *value = check.value;
    return result;
}

void CFrontClient::CalcOrderCommissionEx(const char* firm, const char* classCode, const char* secCode,
                                         const char* client, const char* account, double price, int64_t quantity,
                                         BYTE side, BYTE flag, int term, void* first, void* second, double* fee,
                                         BYTE lastFlag) {
    // The order differs from the method's: a fixed 0 leads, and `second` moves from before `fee`
    // to the very end, after `lastFlag`. As `first` and `second` are both untyped pointers,
    // swapping them would compile.
    CallHost<host_entry::CalcOrderCommission>(0, firm, classCode, secCode, client, account, price, quantity, side, flag, term, first, fee,
                  lastFlag, second);
}

void CFrontClient::CalcOrderCommission(const char* firm, const char* classCode, const char* secCode,
                                       const char* client, const char* account, double price, int64_t quantity,
                                       BYTE side, BYTE flag, void* second, double* fee, BYTE lastFlag) {
    // Goes through the longer form with term 0 and a null `first`, so the host's argument order is
    // kept in one place.
    CalcOrderCommissionEx(firm, classCode, secCode, client, account, price, quantity, side, flag, 0, nullptr, second,
                          fee, lastFlag);
}

// ----- client and position parameter requests

int CFrontClient::RequestClientParams(const char* firm, const char* client, const char* tag, int kind, int keyValue,
                                      MARGIN_PARAM_ITEM* items, int count) {
    // `count` has to match the length of `items`, as the pointer alone does not tell the host
    // where the array ends.
    return CallHost<host_entry::RequestClientParams>(firm, client, tag, kind, keyValue, items, count);
}

int CFrontClient::RequestPositionParams(const char* firm, const char* client, const char* tag, int kind,
                                        const char* secCode, const char* classCode, MARGINAL_PARAM_REQUEST* items,
                                        int count) {
    return CallHost<host_entry::RequestPositionParams>(firm, client, tag, kind, secCode, classCode, items, count);
}

// ----- rights, name lists and index sets

void CFrontClient::GetRightsFlags(int* limited, int* full) { CallHost<host_entry::GetRightsFlags>(limited, full, 0); }

int CFrontClient::IsItemAllowed(const char* name, int kind) { return CallHost<host_entry::IsItemAllowed>(name, kind, 0); }

HOST_NAME_LIST* CFrontClient::GetNameList(int kind) { return CallHost<host_entry::GetNameList>(kind, 0); }

// Returns a list to the host; a null one is skipped, so the result of a GetNameList that gave
// nothing can be passed straight in.
void CFrontClient::FreeNameList(HOST_NAME_LIST* list) {
    if (list) CallHost<host_entry::FreeNameList>(list);
}

int CFrontClient::GetIndexSetCount(const HOST_INDEX_SET* set) { return CallHost<host_entry::GetIndexSetCount>(set); }

void CFrontClient::ClearIndexSet(HOST_INDEX_SET* set) { CallHost<host_entry::ClearIndexSet>(set); }

// The destination comes first, as in memcpy.
void CFrontClient::CopyIndexSet(HOST_INDEX_SET* destination, const HOST_INDEX_SET* source) {
    CallHost<host_entry::CopyIndexSet>(destination, source);
}

void CFrontClient::AddToIndexSet(int position, HOST_INDEX_SET* set) { CallHost<host_entry::AddToIndexSet>(position, set); }

int CFrontClient::EditIndexSet(HWND owner, const char* caption, const HOST_NAME_LIST* list, HOST_INDEX_SET* set) {
    return CallHost<host_entry::EditIndexSet>(owner, caption, list, set);
}

bool CFrontClient::MatchIndexSet(const char* text, const HOST_NAME_LIST* list, const HOST_INDEX_SET* set) {
    // The leading :: is essential. Without it the name would resolve to this very method, which
    // would call itself without end instead of reaching the free function.
    return ::MatchIndexSet(text, list, set);
}

// ----- transactions and subscriptions

int CFrontClient::SendTransaction(int classIndex, int position, const char* text, bool flag, int* requestId,
                                  char* error, int errorSize) {
    // The flag travels as 1024 or 0, not as 1 or 0. `error` may be null, since Terminate then does
    // nothing.
    const int result = CallHost<host_entry::SendTransaction>(0, classIndex, position, text, flag ? 1024 : 0, requestId, error, errorSize);
    Terminate(error, errorSize);
    return result;
}

bool CFrontClient::CalcOrderValue(const char* firm, const char* classCode, const char* secCode, double value,
                                  int64_t quantity, bool buy, double* result, double* additional, bool noPrice) {
    // The host writes into locals, so the caller's outputs stay untouched on failure and either
    // pointer may be null.
    double first = 0, second = 0;
    // `noPrice` goes ahead of `buy`, the reverse of the parameter list; both become ints, so a
    // swap would go unnoticed.
    if (!CallHost<host_entry::CalcOrderValue>(firm, classCode, secCode, value, quantity, noPrice ? 1 : 0, buy ? 1 : 0, &first, &second)) {
        return false;
    }
    if (result) *result = first;
    if (additional) *additional = second;
    return true;
}

int CFrontClient::GetClientTransChoice(const char* firm, const char* client) {
    // -1 tells a missing module or entry apart from a host answer of 0, which is what CallHost
    // alone would give.
    if (!g_pluginModule || !g_pluginModule->HasHostEntry<host_entry::GetClientTransChoice>()) return -1;
    return CallHost<host_entry::GetClientTransChoice>(firm, client);
}

// Only the data set's id is chosen by the caller, such as kHostDataSetCodeDates; the other four
// arguments are fixed at 0. The opposite call below takes two zeros, not four.
void CFrontClient::SubscribeHostData(int dataSetId) { CallHost<host_entry::SubscribeHostData>(dataSetId, 0, 0, 0, 0); }

void CFrontClient::UnsubscribeHostData(int dataSetId) { CallHost<host_entry::UnsubscribeHostData>(dataSetId, 0, 0); }
