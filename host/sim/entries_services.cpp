/*
 * Answers the module's service calls from scripted values, the market model and a few real Windows
 * objects. Each entry logs its arguments first and only then acts, so refused calls are recorded
 * as well. A transaction gets its request id in Entry178, and a later ReplyTransaction with that
 * id brings the outcome back through the module's table row callback. Toolbars are matched between
 * adding and removing by the hex text of their id, and the saved-layout stream is opened and
 * closed by a pair of entries that share one buffer.
 */
#include <cmath>
// Entries of the terminal's services to the module: owner windows, context menus, toolbar bands,
// table names, the saved-layout stream, the file dialog, user messages, transactions, the settings
// window and icons. Most only record what they were asked.
#include <cstdio>
#include <cstring>
#include <string>

#include "hostsim.h"

using namespace hostsim;

namespace {

// Prints the bytes in memory order, two lower-case digits each, so 0x0a and 0xff give "0aff". The
// leading zeros keep the length fixed, and different ids of one size cannot give the same text.
std::string Hex(const void* data, size_t size) {
    std::string text;
    char digits[3];
    for (size_t i = 0; i < size; ++i) {
        snprintf(digits, sizeof digits, "%02x", static_cast<const unsigned char*>(data)[i]);
        text += digits;
    }
    return text;
}

// The caption and pattern pairs of a filter whose separators are NULs, up to the empty pair that
// ends it, written back with bars.
std::string FilterText(const char* filter) {
    std::string text;
    // Each step jumps over a string and its NUL, and an empty string ends the walk.
    // "Text\0*.txt\0\0" becomes "Text|*.txt|". The list must really end with two NULs, or the walk
    // runs past it; a null filter gives an empty text.
    for (const char* p = filter; p && *p; p += strlen(p) + 1) text += std::string(p) + "|";
    return text;
}

HWND Entry18_GetParentWindow() {
    SIM_RECORD(host_entry::GetParentWindow, "");
    return Sim().Script().parentWindow;
}

HMENU Entry19_GetContextMenu() {
    SIM_RECORD(host_entry::GetContextMenu, "");
    // The menu is created on the first call and shared by all later ones. Items that a caller
    // appends stay there for the next, and a caller that destroys it leaves everyone else with a
    // dead handle.
    static HMENU menu = CreatePopupMenu();
    return menu;
}

int Entry22_AddToolbar(HOST_TOOLBAR_ID id, const HOST_TOOLBAR_DESC* descriptor) {
    SIM_RECORD(host_entry::AddToolbar, Hex(&id, sizeof id) + "|" + (descriptor ? RowText(descriptor->caption) : "(null)"));
    // A call without a descriptor is recorded but adds no band. The return value comes from the
    // script alone and does not tell whether a band was added.
    if (descriptor) Sim().AddToolbarBand(Hex(&id, sizeof id), *descriptor);
    return Sim().Script().toolbarAnswer;
}

int Entry24_RemoveToolbar(HOST_TOOLBAR_ID id) {
    SIM_RECORD(host_entry::RemoveToolbar, Hex(&id, sizeof id));
    // The key has to be built exactly as in Entry22, or the band would not be found.
    Sim().RemoveToolbarBand(Hex(&id, sizeof id));
    return Sim().Script().toolbarAnswer;
}

void Entry31_SetTableName(char* name, HWND window) { SIM_RECORD(host_entry::SetTableName, Text(name)); }

void Entry59_BeginStateStream(const void* data, int length) {
    SIM_RECORD(host_entry::BeginStateStream, std::string(data ? "data" : "null") + "|" + std::to_string(length));
    SimStateStream& stream = Sim().StateStream();
    // Clearing first means that null data or a length of zero opens an empty stream, not the
    // previous one again. Given bytes are copied, so the caller may release its buffer straight
    // away.
    stream.bytes.clear();
    if (data && length > 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        stream.bytes.assign(bytes, bytes + length);
    }
    stream.position = 0;
    stream.open = true;
}

void Entry60_EndStateStream() {
    SIM_RECORD(host_entry::EndStateStream, "");
    // Only the open flag falls. The bytes and the position stay, so what was written can still be
    // read after the stream is closed.
    Sim().StateStream().open = false;
}

int Entry129_SelectFile(HWND owner, const char* title, const char* filter, char* path, int* value, int save) {
    SIM_RECORD(host_entry::SelectFile, Text(title) + "|" + FilterText(filter) + "|" + Text(path) + "|" + Text(value) + "|" +
                          std::to_string(save));
    const std::string& chosen = Sim().Script().chosenFile;
    // An empty scripted choice stands for a cancelled dialog: the call returns 0 and the path
    // keeps its old text.
    if (chosen.empty() || !path) return 0;
    // No size is passed in, so the caller's path buffer must have room for MAX_PATH + 1
    // characters.
    CopyText(chosen, path, MAX_PATH + 1);
    return 1;
}

int Entry156_SendUserMessage(int userId, int a, int b, const char* text) {
    SIM_RECORD(host_entry::SendUserMessage, std::to_string(userId) + "|" + std::to_string(a) + "|" + std::to_string(b) + "|" + Text(text));
    return 1;
}

int Entry178_SendTransaction(int reserved, int classIndex, int position, const char* text, int flags,
                             int* requestId, char* error, int errorSize) {
    SIM_RECORD(host_entry::SendTransaction, std::to_string(reserved) + "|" + std::to_string(classIndex) + "|" + std::to_string(position) +
                          "|" + Text(text) + "|" + std::to_string(flags) + "|" + std::to_string(errorSize));
    HostMarket& market = Sim().Market();
    auto& refusals = Sim().Script().transactionRefusals;
    std::string refusal;
    // Each call uses up one queued refusal. An empty string in the queue lets its transaction
    // through, so a queue of "" and "No money" accepts the first and refuses the second; once it
    // is empty, all are accepted.
    if (!refusals.empty()) {
        refusal = refusals.front();
        refusals.pop_front();
    }
    // A refused transaction gets id 0 and does not advance the counter, so accepted ones are
    // numbered without gaps.
    const int id = refusal.empty() ? market.nextRequestId++ : 0;
    // Refused transactions are stored too, with id 0, which is how they can be told from the
    // accepted ones.
    market.sentTransactions.push_back({classIndex, position, Str(text), flags, id});
    if (!refusal.empty()) {
        CopyText(refusal, error, errorSize);
        return 0;
    }
    if (requestId) *requestId = id;
    return 1;
}

// ----- entry 272: the money value of an order (the model is written down in market.h)

int FindOrderSecurity(const char* classCode, const char* secCode) {
    const HostMarket& market = Market();
    for (const SimClass& cls : market.classes) {
        if (strcmp(cls.row.code, classCode ? classCode : "") != 0) continue;
        for (int32_t index : cls.securities) {
            // A class may name an index outside the list; it is skipped, so whatever is returned
            // can be used on the array without another check.
            if (index < 0 || index >= static_cast<int32_t>(market.securities.size())) continue;
            if (strcmp(market.securities[index].row.code, secCode ? secCode : "") == 0) return index;
        }
    }
    return -1;
}

// Reads the market directly, without the test for a requested quote that the parameter entries
// make. A missing parameter counts as 0, so an order without a last price is valued at 0.
double SecurityParam(int secIndex, const char* name) {
    const SimSecParam* param = Market().FindSecParam(secIndex, name);
    return param ? param->number : 0;
}

int Entry272_CalcOrderValue(const char* firm, const char* classCode, const char* secCode, double value,
                            int64_t quantity, int noPrice, int buy, double* result, double* additional) {
    SIM_RECORD(host_entry::CalcOrderValue, Text(firm) + "|" + Text(classCode) + "|" + Text(secCode) + "|" + std::to_string(value) + "|" +
                          std::to_string(quantity) + "|" + std::to_string(noPrice) + "|" + std::to_string(buy));
    if (Sim().Script().orderValueFails) return 0;
    const int secIndex = FindOrderSecurity(classCode, secCode);
    if (secIndex < 0) {
        // An unknown security is no error: its value is simply price times quantity, with no lot
        // size, and the additional amount is just the scripted one.
        if (result) *result = value * static_cast<double>(quantity);
        if (additional) *additional = Sim().Script().orderValueAdditional;
        return 1;
    }
    const SimSecurity* sec = &Market().securities[secIndex];
    // The quantity is in lots: 3 lots of 10 make 30 units. A lot size of zero or less counts as 1,
    // so that the value does not vanish.
    const double units = static_cast<double>(quantity) * (sec->row.lotSize > 0 ? sec->row.lotSize : 1);
    const double price = noPrice ? SecurityParam(secIndex, "LAST") : value;
    double money = price * units;
    double accrued = 0;
    if (sec->row.type == 2) {
        // For this type the price is a percentage of the face value. At 98.5 with a face value of
        // 1000, 20 units cost 98.5 / 100 * 1000 * 20 = 19700.
        money = price / 100.0 * sec->row.faceValue * units;
        // The row holds the interest as an integer with a decimal scale: 1234 at scale 2 is 12.34
        // per unit, or 246.8 for 20 units. Only when the row has none is the ACCRUEDINT parameter
        // used.
        const double perUnit = sec->row.accruedInterest > 0
                                   ? static_cast<double>(sec->row.accruedInterest) / std::pow(10.0, sec->row.accruedScale)
                                   : SecurityParam(secIndex, "ACCRUEDINT");
        accrued = perUnit * units;
    }
    if (result) *result = money;
    if (additional) *additional = accrued + Sim().Script().orderValueAdditional;
    return 1;
}

int Entry314_GetClientTransChoice(const char* firm, const char* client) {
    SIM_RECORD(host_entry::GetClientTransChoice, Text(firm) + "|" + Text(client));
    const auto& choices = Sim().Script().transChoices;
    auto it = choices.find(Str(firm) + "|" + Str(client));
    // -1 means that the script has no choice for this pair of firm and client.
    return it == choices.end() ? -1 : it->second;
}

// The terminal's settings window at the module's pages.
void Entry199_OpenSettings(const char* caption) {
    SIM_RECORD(host_entry::OpenSettings, Text(caption));
    // Without the module's callbacks there are no pages to show, so the call is recorded and
    // nothing opens.
    if (Sim().PluginCallbacks()) Sim().SettingsSheet().Open(Sim().PluginCallbacks());
}

HIMAGELIST Entry224_LoadToolbarImageList(HINSTANCE module, int resourceId, int a, int b) {
    SIM_RECORD(host_entry::LoadToolbarImageList, std::to_string(resourceId) + "|" + std::to_string(a) + "|" + std::to_string(b));
    // The terminal decodes the strip; here it is enough that the module has it.
    if (!FindResourceA(module, MAKEINTRESOURCEA(resourceId), "PNG")) return nullptr;
    // Both lists are made once, on the first call that finds its resource, and then shared.
    // Callers must not destroy them. The two sizes passed in are recorded but do not affect which
    // list is returned.
    static HIMAGELIST lists[2] = {ImageList_Create(16, 16, ILC_COLOR32, 6, 0), ImageList_Create(32, 32, ILC_COLOR32, 6, 0)};
    return resourceId == 508 ? lists[1] : lists[0];
}

void Entry246_RequestDataRefresh() {
    SIM_RECORD(host_entry::RequestDataRefresh, "");
    // The scripted answer runs inside the request, so whatever it does has happened before the
    // module gets control back.
    if (void (*answer)() = Sim().Script().dataRefreshAnswer) answer();
}

void Entry225_ApplyToolbarTheme(HWND toolbar) { SIM_RECORD(host_entry::ApplyToolbarTheme, toolbar ? "window" : "(null)"); }

HICON Entry227_LoadHostIcon(int iconId, int flag, int size) {
    SIM_RECORD(host_entry::LoadHostIcon, std::to_string(iconId) + "|" + std::to_string(flag) + "|" + std::to_string(size));
    // The system's icon is shared and must not be destroyed, so a copy is returned, which the
    // caller owns and may destroy.
    return CopyIcon(LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION)));
}

}  // namespace

void InstallServiceEntries(HOST_FUNCTION_TABLE& t) {
    SetHostEntry<host_entry::GetParentWindow>(t, Entry18_GetParentWindow);
    SetHostEntry<host_entry::GetContextMenu>(t, Entry19_GetContextMenu);
    SetHostEntry<host_entry::AddToolbar>(t, Entry22_AddToolbar);
    SetHostEntry<host_entry::RemoveToolbar>(t, Entry24_RemoveToolbar);
    SetHostEntry<host_entry::SetTableName>(t, Entry31_SetTableName);
    SetHostEntry<host_entry::BeginStateStream>(t, Entry59_BeginStateStream);
    SetHostEntry<host_entry::EndStateStream>(t, Entry60_EndStateStream);
    SetHostEntry<host_entry::SelectFile>(t, Entry129_SelectFile);
    SetHostEntry<host_entry::SendUserMessage>(t, Entry156_SendUserMessage);
    SetHostEntry<host_entry::SendTransaction>(t, Entry178_SendTransaction);
    SetHostEntry<host_entry::OpenSettings>(t, Entry199_OpenSettings);
    SetHostEntry<host_entry::CalcOrderValue>(t, Entry272_CalcOrderValue);
    SetHostEntry<host_entry::GetClientTransChoice>(t, Entry314_GetClientTransChoice);
    SetHostEntry<host_entry::LoadToolbarImageList>(t, Entry224_LoadToolbarImageList);
    SetHostEntry<host_entry::ApplyToolbarTheme>(t, Entry225_ApplyToolbarTheme);
    SetHostEntry<host_entry::RequestDataRefresh>(t, Entry246_RequestDataRefresh);
    SetHostEntry<host_entry::LoadHostIcon>(t, Entry227_LoadHostIcon);
}

// ----- transaction replies and negotiated-deal order rows

void PluginHost::ReplyTransaction(int requestId, uint16_t status, uint64_t orderNumber, const std::string& message,
                                  int flags) {
    if (!m_callbacks.OnTableRow) return;
    TRANS_REPLY reply;
    memset(&reply, 0, sizeof reply);
    reply.requestId = requestId;
    reply.flags = flags;
    reply.status = status;
    reply.message = message.c_str();
    // An order number of 0 means no order: the count is then 0 as well, so the receiver does not
    // take the zero for a real number.
    reply.entityCount = orderNumber ? 1 : 0;
    reply.firstEntityNumber = orderNumber;
    m_callbacks.OnTableRow(1, 33056, &reply, static_cast<int>(sizeof reply));
}

// Returns the module's own answer. A 0 can also mean that no callback is set and the row was not
// delivered.
int PluginHost::DeliverNegDealRow(const HOST_NEG_DEAL_ORDER_ROW& row) {
    if (!m_callbacks.OnTableRow) return 0;
    return m_callbacks.OnTableRow(1, 33063, &row, static_cast<int>(sizeof row));
}

// Fills the row by byte offset. The offsets must agree with the row's layout, and the last one,
// 320 plus 8 bytes, needs a row of at least 328 bytes. All other bytes stay zero.
HOST_NEG_DEAL_ORDER_ROW MakeNegDealRow(int sequence, uint64_t orderNumber, int secIndex, int32_t flags,
                                       int64_t quantity, int64_t balance) {
    HOST_NEG_DEAL_ORDER_ROW row;
    memset(&row, 0, sizeof row);
    char* bytes = reinterpret_cast<char*>(&row);
    memcpy(bytes, &sequence, sizeof sequence);
    memcpy(bytes + 8, &orderNumber, sizeof orderNumber);
    memcpy(bytes + 24, &flags, sizeof flags);
    memcpy(bytes + 168, &secIndex, sizeof secIndex);
    memcpy(bytes + 184, &quantity, sizeof quantity);
    memcpy(bytes + 320, &balance, sizeof balance);
    return row;
}
