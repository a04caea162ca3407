// The module's handle on the host's services: each wrapper calls one host entry at the moment of the
// call and keeps nothing. Results follow the host's conventions: non-zero is success, an index below
// 0 is "not found", and the parameter requests (entries 324 and 325) answer 0 on success with a
// status per item. The host owns every table, list and buffer it returns.
//
// Codes travel in 13-byte buffers (kCodeSize), currencies and tags in 5-byte ones (kCurrencySize).
#pragma once

#include <windows.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "framework/host/host_api.h"

class CFrontClient {
public:
    virtual ~CFrontClient();

    // General queries of the host (entry 101); non-zero when the host answered.
    static int QueryHostValue(int query, int argument, void* buffer);
    // The current trade date (YYYYMMDD), 0 when the host has none (entry 44).
    static int GetTradeDate();

    // ----- memory, windows and user interaction
    static void* Alloc(uint32_t size);
    static void Free(void* block);
    static HWND GetParentWindow();
    // Kind 1 main frame, 2 parent of the module's toolbar, 5 MDI client.
    static HWND GetHostWindow(int kind);
    // A host text by kind (entry 26), read into 260 characters; empty when the host has none.
    static std::string GetHostString(int kind);
    // The parent window, or the main frame when the host offers none.
    static HWND GetOwnerWindow();
    static HMENU GetContextMenu();
    static HICON LoadHostIcon(int iconId, int size);
    static void SetTableName(char* name, HWND window);
    static void BeginStateStream(const void* data, int length);
    static void EndStateStream();
    static int SelectFile(HWND owner, const char* title, const char* filter, char* path, int* value, bool save);
    static int SelectClients(HWND owner, int kind, HOST_CLIENT_SELECTION** result, int allRows);
    static void FreeClientSelection(HOST_CLIENT_SELECTION* selection);
    static void SendUserMessage(int userId, const char* text);
    static void OpenSettings(const char* caption);
    // A line in the host's message window; worker threads pass fromWorker.
    static void ShowMessage(const char* text, int kind, int flag, const char* source, const char* label,
                            bool fromWorker);
    static int AddToolbar(const HOST_TOOLBAR_ID& id, const HOST_TOOLBAR_DESC* descriptor);
    static int RemoveToolbar(const HOST_TOOLBAR_ID& id);
    static void ApplyToolbarTheme(HWND toolbar);

    // ----- host tables and rows
    static int GetTableRowCount(int tableId);
    static int GetFirmCount();
    static int GetClassCount();
    static int GetFirmIdCount();
    // True when the host copied the row (read with the interface version).
    static bool GetTableRow(int tableId, int rowSize, int rowIndex, void* buffer);
    static bool GetFirmRow(int index, HOST_FIRM_ROW* row);
    // Class and security rows whose own index is negative count as missing.
    static bool GetClassInfo(int index, HOST_CLASS_ROW* row);
    static bool GetSecInfo(int index, HOST_SEC_ROW* row);
    // One client code of table 5 into a buffer of `size` bytes (callers pass 13), always terminated.
    static bool GetClientCode(int index, char* buffer, int size);
    static bool GetOrderRow8(int index, HOST_ORDER_ROW* row);
    static bool GetAccountPosRow(int index, HOST_HOLDING_ROW* row);
    static bool GetTable10Row(int index, HOST_CLIENT_ACCOUNT_ROW* row);
    static bool GetMoneyPosRow(int index, HOST_MONEY_POS_ROW* row);
    static bool GetClientPosRow(int index, HOST_DEPO_POS_ROW* row);
    static bool GetTable15Row(int index, HOST_TRADE_ROW* row);
    static bool GetOrderRow18(int index, HOST_NEG_DEAL_ORDER_ROW* row);
    static int GetClassParamCount(int classIndex);
    // The host's descriptor; null when none.
    static const HOST_CLASS_PARAM_DESC* GetClassParamDesc(int classIndex, int position);
    // Copies a transaction form of a class; false when the host has none at that position.
    static bool GetClassTrans(int classIndex, int position, HOST_TRANS_DESC* descriptor);

    // ----- lookups by code; indices below 0 mean not found
    static int GetClassIndex(const char* classCode);
    static int GetSecIndex(const char* classCode, const char* secCode);
    static int GetSecIndexInClass(const char* secCode, int classIndex);
    static int GetFirmIndex(const char* firmCode);
    static int FindFirstAccountPosRow(const char* firm, const char* client, const char* tag, int kind, int* index);
    static int FindFirstTable10Row(const char* firm, const char* client, const char* tag, int16_t kind, int* index);
    // The first row of table 12 (money positions) and of table 13 (security positions) of a firm and
    // client through the pointer; callers preset it to -1 and pass "", "" and 0 for any tag and kind.
    static int FindFirstMoneyPosRow(const char* firm, const char* client, const char* tag, const char* other,
                                    int kind, int* index);
    static int FindFirstClientPosRow(const char* firm, const char* client, const char* tag, const char* other,
                                     int kind, int* index);
    static int FindMoneyPosIndex(const char* firm, const char* client, const char* tag, const char* currency,
                                 int kind);
    // The client that owns an order row; the buffer (13 bytes) is always terminated.
    static int GetClientCodeOfOrder(const char* firm, const char* clientSideCode, char* buffer, int size);
    // The host's texts, which it keeps; null or empty when it has none.
    static const char* ClientCodeToFio(const char* clientCode);
    static const char* FioToClientCode(const char* name);
    static int GetCurrentClientIndex();
    static int IsGlobalLimitClient(const char* firm, const char* client, int kind);
    static int GetPositionTagId(const char* firm, const char* client, int secIndex, int classIndex, int* tagId);
    // The tag text; empty when the host fails.
    static std::string GetPositionTag(const char* firm, const char* client, int classIndex, int secIndex,
                                      int tagNumber);
    static bool GetClientSecondCode(const char* firm, const char* client, std::string& code);
    // The class code of a security position into a buffer of `size` bytes (callers pass 13), always
    // terminated; non-zero when the host answered.
    static int GetPositionClass(const char* firm, const char* client, const char* account, const char* secCode,
                                int kind, char* buffer, int size);

    // ----- security parameters by name (names exactly as written, case included)
    static int GetSecParam(int secIndex, const char* name, double* value);
    static int GetSecParamEx(int secIndex, const char* name, BYTE flag, void* value);
    // The text is always terminated in the buffer.
    static int GetSecParamText(int secIndex, const char* name, char* buffer, int size);
    static void RequestSecParams(const char* classCode, const char* secCode);
    static void RequestClassParam(const char* classCode, const char* name);

    // ----- trading state, numbers and fees
    static int IsConnected();
    static int IsInfiniteValue(double value);
    // 1.0 without asking the host for an empty code or the same currency (the rouble codes RUR,
    // RUB and SUR are one currency).
    static double GetCrossRate(const char* from, const char* to);
    static int IsFirmQtyInLots(const char* firm);
    // The decimals of money amounts in a currency (callers pass -1 as the second argument).
    static int16_t GetCurrencyScale(const char* currency, int secIndex);
    // Non-zero when the text is a valid number with at most `decimals` decimals; the value through
    // the pointer.
    static int ParseNumber(const char* text, uint16_t decimals, double* value);
    static void CalcOrderCommissionEx(const char* firm, const char* classCode, const char* secCode,
                                      const char* client, const char* account, double price, int64_t quantity,
                                      BYTE side, BYTE flag, int term, void* first, void* second, double* fee,
                                      BYTE lastFlag);
    static void CalcOrderCommission(const char* firm, const char* classCode, const char* secCode, const char* client,
                                    const char* account, double price, int64_t quantity, BYTE side, BYTE flag,
                                    void* second, double* fee, BYTE lastFlag);

    // ----- client and position parameter requests: 0 when answered, then a status per item
    static int RequestClientParams(const char* firm, const char* client, const char* tag, int kind, int keyValue,
                                   MARGIN_PARAM_ITEM* items, int count);
    static int RequestPositionParams(const char* firm, const char* client, const char* tag, int kind,
                                     const char* secCode, const char* classCode, MARGINAL_PARAM_REQUEST* items,
                                     int count);

    // ----- rights, name lists and index sets
    static void GetRightsFlags(int* limited, int* full);
    static int IsItemAllowed(const char* name, int kind);
    static HOST_NAME_LIST* GetNameList(int kind);
    static void FreeNameList(HOST_NAME_LIST* list);
    static int GetIndexSetCount(const HOST_INDEX_SET* set);
    static void ClearIndexSet(HOST_INDEX_SET* set);
    static void CopyIndexSet(HOST_INDEX_SET* destination, const HOST_INDEX_SET* source);
    static void AddToIndexSet(int position, HOST_INDEX_SET* set);
    static int EditIndexSet(HWND owner, const char* caption, const HOST_NAME_LIST* list, HOST_INDEX_SET* set);
    static bool MatchIndexSet(const char* text, const HOST_NAME_LIST* list, const HOST_INDEX_SET* set);

    // ----- transactions and subscriptions
    // Non-zero when the host accepted the text; the error buffer is always terminated.
    static int SendTransaction(int classIndex, int position, const char* text, bool flag, int* requestId,
                               char* error, int errorSize);
    // Entry 272; false when the host cannot value the order. `noPrice` marks an order without a price
    // (the value then 0).
    static bool CalcOrderValue(const char* firm, const char* classCode, const char* secCode, double value,
                               int64_t quantity, bool buy, double* result, double* additional, bool noPrice = false);
    // Entry 314: 0 plain form, 1 form with flag 0x10, other: no choice (also without the entry).
    static int GetClientTransChoice(const char* firm, const char* client);
    static void SubscribeHostData(int dataSetId);
    static void UnsubscribeHostData(int dataSetId);
};

// The name of a list item, or null when the position is outside the list.
const char* GetNameListItem(const HOST_NAME_LIST* list, int position);
// Whether a text passes an index set over a name list: false for an empty set; the first entry
// whose name matches (exactly, or as a prefix of the text in prefix mode) decides against the invert
// flag; without a match only an inverted set accepts.
bool MatchIndexSet(const char* text, const HOST_NAME_LIST* list, const HOST_INDEX_SET* set);

// The position of a class's parameter descriptor by name (ignoring case); -1 for an empty name or
// none.
int FindClassParam(int classIndex, const char* name);
// The client's linked code (entry 256): for a firm, the host's answer; without one, the first answer
// over the firm set. The client code itself when nobody answers, or it or the buffer is missing.
const char* GetParentClientCode(const char* firm, const char* client, char* buffer, int size);
// The class codes open for a firm and client; empty when either code is empty or the host fails.
std::set<std::string> GetClassCodesOf(const char* firm, const char* client, int flag);
// The first class that knows the security: its index, and the security's index through the pointer;
// -1 when none. With a firm the classes come from the host's list for the firm (and client), without
// one from table 2.
int FindClassOfSecurity(const char* firm, const char* client, int flag, const char* secCode, int* secIndex);
// The first class whose kind flags hold every bit of the mask; -1 when none.
int FindClassByFlags(int mask);
// A security by its short name (or, with the option flag, its option code), in one class or in all;
// a matching hint is returned without a scan, a found index is written back to the hint.
int FindSecurity(const char* classCode, const char* code, int optionFlag, int* hint);
// The client's limit kinds, in the host's order; empty when the host has none.
void GetIntList(const char* firm, const char* client, std::vector<int>& list);
// The largest limit kind of the client; 0 when there is none.
int GetIntListMax(const char* firm, const char* client);
// One integer client parameter: the host's error code when it did not answer, else the item's status;
// the value is written only when present.
int QueryClientIntParam(const char* firm, const char* client, const char* tag, int kind, int keyValue, int code,
                        int* value);

// Transaction forms of a class. `excluded` (or null) holds flags a form must not have; a found
// position is written back through `position`; -1 when none.
int FindTransaction(int classIndex, int required, const int* excluded, int* position, bool needExtra);
int FindTransactionOfKind(int classIndex, int required, const int* excluded, int kind, int* position, bool needExtra);
int FindTransactionByKind(int classIndex, int kind, const int* excluded, int* position, bool needExtra);
bool TransHasDisplayedQty(int classIndex, int position);
int FindDisplayedQtyTransaction(int classIndex, const int* excluded, bool needExtra);
// A transaction form for a class code, or false with the reason in the error buffer (cut to its size;
// a null buffer suppresses it). The position is -1 unless found.
bool FindClassTransaction(const char* classCode, int required, const int* excluded, bool needDisplayedQty,
                          bool needExtra, char* error, int errorSize, int* position);
bool FindClassTransactionOfKind(const char* classCode, int required, const int* excluded, int kind, bool needExtra,
                                char* error, int errorSize, int* position);

// The module-wide set of firm codes from table 14; refreshed on the host's firm event. With a code,
// only that firm is added (when table 14 holds it).
void RefreshFirmSet(const char* firm);
bool AddFirmToSet(const char* firm);
const std::set<std::string>& GetFirmSet();

// Formats into a 64-byte buffer with at most `count` characters (-1: as many as fit); the number of
// characters, or -1 when the text was cut or could not be formatted.
int FormatShortText(char (&buffer)[64], int count, const char* format, ...);
// A firm's class codes (entry 253) in the host's order, each cut to 12 characters; empty for an empty
// firm code or when the host fails.
std::vector<std::string> GetFirmClassCodes(const char* firm);
// The class codes open for a firm and client in the host's order; empty when either code is empty or
// the host fails.
std::vector<std::string> GetClientClassCodes(const char* firm, const char* client, int flag);
