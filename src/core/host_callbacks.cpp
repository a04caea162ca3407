// The host's callbacks into the application: worker notifications, host events, table rows, data
// sets, requests, ticks and price requests.
#include <cstdint>
#include <cstring>

#include "framework/support/module_clock.h"
#include "core/settings_sheet.h"
#include "core/table_registry.h"
#include "store/storage_controller.h"
#include "core/vantrel_module.h"
#include "rollover/ui/wait_dialog.h"

#include "framework/host/data_objects.h"
#include "framework/host/front_client.h"
#include "framework/support/event_bus.h"
#include "framework/support/logger.h"
#include "delivery/db_client.h"
#include "marginpass/gross_volume.h"
#include "delivery/mail_client.h"
#include "records/time_windows.h"
#include "model/market_table.h"
#include "resources/resource.h"
#include "rollover/fx/fx_params.h"
#include "settings/vantrel_settings.h"

namespace {

// The module-message record that PostModuleMessage hands to OnHostData.
struct MODULE_DATA_RECORD {
    // OnHostData reads the data set id at offset 0, so a posted message is routed by the same
    // number as the host's own records.
    int32_t messageId;
    uint8_t reserved4[4];
    uint16_t two;
    uint8_t reserved10[46];
    int32_t intArgument;
    uint8_t reserved60[4];
    void* pointerArgument;
    int32_t one;
    uint8_t reserved76[4];
};
// The fields before intArgument take 4 + 4 + 2 + 46 = 56 bytes, and the sum reaches 80 with
// eight-byte pointers; a 32-bit build stops here instead of passing on shifted fields.
static_assert(sizeof(MODULE_DATA_RECORD) == 80, "module data record");
static_assert(offsetof(MODULE_DATA_RECORD, intArgument) == 56 && offsetof(MODULE_DATA_RECORD, pointerArgument) == 64,
              "module data record arguments");
static_assert(offsetof(MODULE_DATA_RECORD, one) == 72, "module data record flag");

// Host table ids of the rows the module follows.
constexpr int kMoneyLimitTables[] = {135, 32779, 33014};
constexpr int kMoneyLimitRowSize = 128;
constexpr int kDepoLimitKillTable = 136;
constexpr int kDepoLimitTables[] = {32883, 33059};
constexpr int kKillBeforeChangeTable = 32996;
constexpr int kStopOrderTable = 33002;
constexpr int kNegDealOrderTable = 33063;

// The callers write the count out by hand, 3 and 2 in OnTableRow, so it has to follow the length
// of the arrays above.
bool InList(int value, const int* list, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (list[i] == value) return true;
    }
    return false;
}

// Copying works at offsets not aligned for an int. The caller must know that the four bytes lie
// inside the record.
int32_t HostCallbacksReadInt(const void* record, size_t offset) {
    int32_t value;
    memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
    return value;
}

}  // namespace

// ----- worker notifications ---------------------------------------------------------------------------

BOOL CVantrel_Module::OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A control's notification can also carry code 0, with a window handle in lParam.
    // ApplyThreadNotify compares the command id before it follows the pointer, so a message with
    // another id goes on to the base class unread.
    if (message == WM_COMMAND && HIWORD(wParam) == 0 && lParam != 0 &&
        ApplyThreadNotify(HostIdToLocalId(LOWORD(wParam)), reinterpret_cast<THREAD_NOTIFY*>(lParam),
                          m_mailClient.get())) {
        return 1;
    }
    return CVemoPluginModule::OnWindowMessage(window, message, wParam, lParam);
}

// Takes over the notification once the id matches: the envelope is deleted whatever its kind, and
// a payload that settings or mail client would receive is deleted here when that receiver is
// absent. On false nothing was touched.
bool CVantrel_Module::ApplyThreadNotify(int localId, THREAD_NOTIFY* notify, CVantrel_MailClient* mail) {
    if (localId != ID_CMD_THREAD_NOTIFY || !notify) return false;
    if (notify->kind == kPairFilesLoadedNotify) {
        PAIR_FILE_ANSWER* answer = static_cast<PAIR_FILE_ANSWER*>(notify->data);
        if (VantrelSettings()) {
            VantrelSettings()->ApplyPairFileMaps(answer);
        } else {
            delete answer;
        }
    }
    if (notify->kind == kMailClientNotify) {
        // The payload is an untyped pointer and kind alone tells its type, so the sender and this
        // cast have to agree.
        WORKER_EVENT* event = static_cast<WORKER_EVENT*>(notify->data);
        if (mail) {
            mail->OnNotify(event);
        } else {
            delete event;
        }
    }
    if (notify->kind == kDBClientNotify) CVantrel_DBClient::OnNotify(static_cast<WORKER_EVENT*>(notify->data));
    delete notify;
    return true;
}

// ----- data sets ---------------------------------------------------------------------------------------

void CVantrel_Module::SubscribeHostData(int value) {
    // OnHostData stores these two sets; another set handled there needs its subscription here.
    CFrontClient::SubscribeHostData(kHostDataSetDatedValues);
    CFrontClient::SubscribeHostData(kHostDataSetCodeDates);
    CVemoPluginModule::SubscribeHostData(value);
}

void CVantrel_Module::OnHostData(const void* record) {
    CVemoPluginModule::OnHostData(record);
    if (!record) return;
    switch (HostCallbacksReadInt(record, 0)) {
        case kHostDataSetCodeDates: m_storage->LoadCodePairRecords(record); break;
        case kHostDataSetDatedValues: m_storage->LoadDatedHostRecords(record, 1); break;
        default: break;
    }
}

// Nothing is queued: OnHostData has run by the time this returns. The record lives in this stack
// frame, so a receiver must not keep its address.
void CVantrel_Module::PostModuleMessage(int messageId, void* pointer, int value) {
    MODULE_DATA_RECORD record = {};
    record.messageId = messageId;
    record.two = 2;
    record.intArgument = value;
    record.pointerArgument = pointer;
    record.one = 1;
    OnHostData(&record);
}

// ----- table rows --------------------------------------------------------------------------------------

bool CVantrel_Module::OnTableRow(int kind, int tableId, const void* record, int size) {
    // Sizes are compared before anything is read at a fixed offset. Apart from the kill reply,
    // rows handled here go on to the base class too.
    if (kind == 1 && record) {
        if (InList(tableId, kMoneyLimitTables, 3)) {
            if (size == kMoneyLimitRowSize && HostCallbacksReadInt(record, 32) >= 0) m_pass->NoteDataChange();
        } else if (tableId == kDepoLimitKillTable || InList(tableId, kDepoLimitTables, 2)) {
            // The size test comes first so that the int at offset 52 lies inside the row; a
            // negative value there keeps the row from the position handlers and from the change
            // note.
            if (size == sizeof(HOST_DEPO_POS_ROW) && HostCallbacksReadInt(record, 52) >= 0) {
                HOST_DEPO_POS_ROW row;
                memcpy(&row, record, sizeof row);
                if (tableId == kDepoLimitKillTable) OnDepoLimitKill(row);
                else OnDepoLimit(row);
                m_pass->NoteDataChange();
            }
        } else if (tableId == kKillBeforeChangeTable && size == 24) {
            // The answer is turned around: when FireEvent gives true, the host gets false. Either
            // way this row does not reach the base class.
            return !OnKillBeforeChangeReply(record);
        } else if (tableId == kStopOrderTable && size == 288) {
            OnStopOrder(record);
        } else if (tableId == kNegDealOrderTable && size == static_cast<int>(sizeof(HOST_NEG_DEAL_ORDER_ROW))) {
            HOST_NEG_DEAL_ORDER_ROW row;
            memcpy(&row, record, sizeof row);
            OnAddNegDeal(row, true);
        }
    }
    return CVemoPluginModule::OnTableRow(kind, tableId, record, size);
}

// The last field read ends at byte 16 + 4 = 20, within the 24 the caller tested for. The event
// carries the record's address, not a copy.
bool CVantrel_Module::OnKillBeforeChangeReply(const void* record) {
    int64_t balance;
    memcpy(&balance, static_cast<const char*>(record) + 8, sizeof balance);
    LogWrite(2, "CVantrel_Module::OnKillBeforeChangeReply", __LINE__, "seqNum %ld, balance %lld, flags %ld",
             static_cast<long>(HostCallbacksReadInt(record, 0)), static_cast<long long>(balance),
             static_cast<long>(HostCallbacksReadInt(record, 16)));
    return FireEvent(kEventKillReply, reinterpret_cast<INT_PTR>(record), 0, 0);
}

void CVantrel_Module::OnStopOrder(const void* record) {
    uint64_t number;
    memcpy(&number, static_cast<const char*>(record) + 8, sizeof number);
    LogWrite(2, "CVantrel_Module::OnStopOrder", __LINE__, "seqNum %ld, num %llu", static_cast<long>(HostCallbacksReadInt(record, 0)),
             static_cast<unsigned long long>(number));
    FireEvent(kEventOrderRow, kStopOrderTable, reinterpret_cast<INT_PTR>(record), 0);
}

// ----- host events -------------------------------------------------------------------------------------

INT_PTR CVantrel_Module::OnHostEvent(int code, void* a, void* b, void* c) {
    // What a, b and c hold depends on the code, and numbers travel inside the pointers. The cases
    // break rather than return, so the base class gets the event as well.
    switch (code) {
        case kHostEventConnected: {
            // The connection is noted first because the schedule test below asks the same object
            // for the connection time.
            m_pass->NoteConnection(ModuleNow());
            m_storage->ClearDatedHostRecords();
            m_storage->ClearCodePairRecords();
            // Sending must be enabled in either case. With the switch at start off and the
            // interval switch on, a connection made outside the schedule leaves the mode as it is.
            if (CVantrel_Settings::IsAnySendEnabled(0) &&
                (CVantrel_MainMarginCalls::GetSwitchMCModeAtStart() ||
                 (CVantrel_MainMarginCalls::GetSwitchMCModeInTimeInterval() &&
                  IsInMarginCallSchedule(LocalTimeOfDay(m_pass->GetConnectionTime()))))) {
                SwitchMarginCallMode(true, 2);
            }
            break;
        }
        case kHostEventDisconnected:
            SwitchMarginCallMode(false, 2);
            // Notices go out again after the reconnection.
            for (int kind = 0; kind < kMarginCallKinds; ++kind) m_storage->ClearNotifiedSnapshots(kind);
            // SendMessageA returns after the dialog has handled the close request, so that is done
            // before the held requests are cleared.
            if (CVantrel_WaitExecutionDlg* wait = GetWaitDialog(); wait && wait->GetDialog()) {
                SendMessageA(wait->GetDialog(), WM_USER, kCloseRequest, 0);
            }
            // Held closing orders cannot wait for answers across a disconnection: they are reported and
            // dropped.
            m_closeRequests.Clear();
            break;
        case kHostEventFirmsChanged: {
            m_storage->ResetLinkedCodes();
            m_pass->MarkPassSetsStale();
            // A null code and an empty one both reach RefreshFirmSet as null.
            const char* code4 = static_cast<const char*>(a);
            RefreshFirmSet(code4 && code4[0] ? code4 : nullptr);
            break;
        }
        case kHostEventDataReloaded:
            m_pass->NoteConnection(ModuleNow());
            m_storage->ClearDatedHostRecords();
            m_storage->ClearCodePairRecords();
            if (CVantrel_MainMarginCalls::GetClearDisabledClientsAtTradeSession() && m_settings) {
                m_settings->ClearDisabledClients();
            }
            ClearStatusChanges();
            m_storage->ClearMarginRows();
            ClearRolloverTransFileCounters();
            break;
        case kHostEventPassStarted: OnStartMarginalCalculation(); break;
        case kHostEventPassStopped: OnStopMarginalCalculation(); break;
        case kHostEventMarketSwitched:
            // Exactly 1 enables the market; another number, such as 2, is passed on as 0.
            SetMarketEnabled(static_cast<int>(reinterpret_cast<INT_PTR>(a)),
                             static_cast<int>(reinterpret_cast<INT_PTR>(b)) == 1 ? 1 : 0);
            break;
        case kHostEventPriceData:
            // The host's price event goes out as kEventRecalculateCalculator with its three values
            // unchanged; kEventPriceData is fired by OnPricesRequest.
            FireEvent(kEventRecalculateCalculator, reinterpret_cast<INT_PTR>(a), reinterpret_cast<INT_PTR>(b), reinterpret_cast<INT_PTR>(c));
            m_storage->ClearMarginRows();
            break;
        case kHostEventMarginalRow:
            if (a) {
                m_pass->OnCalculateMarginalRow(*static_cast<const HOST_CLIENT_RECORD*>(a),
                                               static_cast<int>(reinterpret_cast<INT_PTR>(b)));
            }
            break;
        default: break;
    }
    return CVemoPluginModule::OnHostEvent(code, a, b, c);
}

void CVantrel_Module::LoadStatusChanges() { ReadStatusChanges(); }

bool CVantrel_Module::ReadStatusChanges() { return m_storage->LoadStatusChanges(); }

// ----- ticks, prices and requests ----------------------------------------------------------------------

void CVantrel_Module::OnTick(void*, void*) {
    // The time is read once, and the schedule runs before the tick is noted. With the last tick at
    // 10:00:00 and now at 10:00:01 it gets both moments; noted first, the tick would make them
    // equal and leave no interval to check.
    const time_t now = ModuleNow();
    RunSchedule(now, m_pass->GetLastTickTime());
    m_pass->NoteTick(now);
    int level = CVantrel_FileOnlyValues::GetDebugLevel(true);
    InitLogger(&level);
}

void CVantrel_Module::OnPricesRequest() {
    FireEvent(kEventPriceData, 0, 0, 0);
    SubscribeFxParams();
    if (IsMarginCallModeOn()) RequestGrossLimitPrices(*m_storage);
}

// The size is a count for the market ids, where a negative one becomes 0 instead of a huge size_t,
// and a byte size for the two records. A record request with a null buffer or another size falls
// through to the base class.
int CVantrel_Module::OnHostRequest(int requestId, int* buffer, int size) {
    switch (requestId) {
        case kRequestMarketIds:
            CopyMarketIds(reinterpret_cast<int32_t*>(buffer), size > 0 ? static_cast<size_t>(size) : 0);
            return 1;
        case kRequestSettingsPages:
            if (!buffer || size != sizeof(SETTINGS_PAGES_REQUEST)) break;
            TakeSettingsSnapshot();
            return BuildSettingsPages(*reinterpret_cast<SETTINGS_PAGES_REQUEST*>(buffer), m_settings.get(),
                                      m_storage.get(), GetPluginName(false));
        case kRequestQuickCommands: {
            if (!buffer || size != 24) break;
            // The answer holds bare pointers to this text and to m_quickCommands, so both must
            // outlive the call. The caption stays as the first request found it; the command array
            // is good until the next request refills it.
            static const std::string caption = GetModuleCaption();
            m_quickCommands.clear();
            for (int localId : {ID_CMD_ROLLOVER_ORDERS, ID_CMD_STATUS_CHANGES, ID_CMD_CALCULATOR}) {
                if (!IsCommandAvailable(localId) || !IsCommandBuilt(localId)) continue;
                const int hostId = LocalIdToHostId(localId);
                // The zeroed text marks an entry without a caption: if the menu or the host id is
                // missing, it stays empty and the command is left out.
                QUICK_COMMAND entry = {};
                entry.hostId = hostId;
                if (m_hostMenu && hostId != -1) {
                    GetMenuStringA(m_hostMenu, static_cast<UINT>(hostId), entry.text, sizeof entry.text, MF_BYCOMMAND);
                }
                if (entry.text[0]) m_quickCommands.push_back(entry);
            }
            // Two pointers and a 64-bit count make 8 + 8 + 8 = 24 bytes, the size tested above.
            QUICK_COMMANDS_RECORD request = {caption.c_str(), m_quickCommands.data(),
                                              static_cast<int64_t>(m_quickCommands.size())};
            memcpy(buffer, &request, sizeof request);
            return 1;
        }
        case kRequestAcknowledge: return 1;
        default: break;
    }
    return CVemoPluginModule::OnHostRequest(requestId, buffer, size);
}
