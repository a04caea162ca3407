// The module's commands: the dispatcher of menu, toolbar and context-menu commands, the host's table
// selections, and the module's entries in the context menus of the host's client tables.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "closing/ui/close_pos_command.h"
#include "rollover/common/rollover_collect.h"
#include "store/storage_controller.h"
#include "core/table_registry.h"
#include "core/vantrel_module.h"
#include "framework/host/front_client.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/notices.h"
#include "delivery/db_client.h"
#include "margincall/mc_channels.h"
#include "margincall/mc_dispatch.h"
#include "margincall/mc_senders.h"
#include "delivery/mail_client.h"
#include "margincall/ui/mc_text_dialog.h"
#include "pickers/calculator_dlg.h"
#include "model/market_table.h"
#include "resources/resource.h"
#include "settings/fx_settings.h"
#include "settings/ini_formats.h"
#include "settings/vantrel_settings.h"

namespace {

// The host's table kind whose rows are client records.
constexpr int kClientTableKind = 19;

// Margin-call sending by hand: the group commands and the first of their per-kind commands.
constexpr int kSendToSelected = 40063;
// The two group commands name no kind themselves; MarginCallCommandKind resolves both to the first
// kind that is enabled for sending to all.
constexpr int kSendToTable = 40064;
constexpr int kSendToAll = 40065;

// Walks the host's client list of its current window; false when the answer is not a client list.
template <class Visit>
bool WalkTableSelection(bool allRows, Visit visit) {
    // No answer, or an answer with another marker, ends as true with no visit, so callers see an
    // empty result. Only a payload of an unexpected version gives false, which lets a command tell
    // an unreadable list from an empty one.
    HOST_CLIENT_SELECTION* selection = nullptr;
    const int answered = CFrontClient::SelectClients(CFrontClient::GetParentWindow(), 5, &selection, allRows ? 1 : 0);
    if (!answered || !selection) return true;
    bool result = true;
    if (selection->marker == kClientSelectionMarker && selection->payload) {
        const HOST_CLIENT_SELECTION_PAYLOAD* list = selection->payload;
        if (list->version != kClientSelectionVersion) {
            result = false;
        } else if (list->items && list->count > 0) {
            HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
            for (int32_t i = 0; i < list->count; ++i) {
                const HOST_CLIENT_RECORD& record = list->items[i];
                // A record with an empty firm code cannot form a key, so no visitor ever sees one.
                if (!record.firmCode[0]) continue;
                visit(record);
            }
            SetCursor(cursor);
        }
    }
    // The records belong to the selection and end with it, so a visitor has to copy what it wants
    // to keep and must not store pointers to them.
    CFrontClient::FreeClientSelection(selection);
    return result;
}

// A record's codes, each cut at its field so that an unterminated code cannot run over.
struct RECORD_CODES {
    // The arrays start zeroed and the copies stop one byte short, so the last byte of each stays
    // the terminator.
    char firm[kCodeSize] = {};
    char client[kCodeSize] = {};
    char tag[kCurrencySize] = {};
    explicit RECORD_CODES(const HOST_CLIENT_RECORD& record) {
        memcpy(firm, record.firmCode, sizeof firm - 1);
        memcpy(client, record.clientCode, sizeof client - 1);
        memcpy(tag, record.tag, sizeof tag - 1);
    }
};

// The resource string itself is the format and receives one string argument, so a text used here
// may hold one %s and no other conversion. A result longer than 511 characters is cut.
std::string FormatWithName(int stringId, const std::string& name) {
    char text[512];
    snprintf(text, sizeof text, LoadResString(stringId).c_str(), name.c_str());
    return text;
}

// "Switch off" when every one of the selected clients has margin calls on, else "Switch on"; the
// command then sets all of them to the state its label names.
template <class Keys>
bool AllClientsEnabled(const Keys& keys) {
    // An empty selection counts as not enabled, which makes the label read "Switch on".
    if (keys.empty()) return false;
    for (const auto& key : keys) {
        if (!CVantrel_MainMarginCalls::IsClientEnabled(key.GetFirmCode(), key.GetClientCode())) return false;
    }
    return true;
}

}  // namespace

// The context menus show a command as enabled only if it is accepted here as well, so a command
// added to ExecuteCommand stays grey in them until it is listed.
bool IsCommandBuilt(int localId) {
    switch (localId) {
        case ID_CMD_CALCULATOR:
        case ID_CMD_MARGIN_CALL_MODE:
        case ID_CMD_SETTINGS:
        case ID_CMD_SWITCH_CLIENT_MC:
        case ID_CMD_THREAD_NOTIFY:
        case ID_CMD_STATUS_CHANGES:
        case ID_CMD_CLEAR_STATUS_CHANGES:
        case ID_CMD_ROLLOVER_ORDERS:
        case ID_CMD_MO_SEND_ORDER:
        case ID_CMD_MO_SEND_TABLE:
        case ID_CMD_MO_SEND_CLIENT:
        case ID_CMD_MO_REMOVE_UNSENT:
        case ID_CMD_MO_REMOVE_SENT:
        case ID_CMD_MO_REMOVE_ALL:
        case ID_CMD_MO_REMOVE:
        case ID_CMD_MO_EXPORT:
        case ID_CMD_CLOSE_POSITIONS:
        case ID_CMD_CLOSE_CLIENT:
        case ID_CMD_CLOSE_TABLE_CLIENTS:
        case ID_CMD_MARGIN_ROLLOVER:
        case ID_CMD_MARGIN_ROLLOVER_CLIENT:
        case ID_CMD_POSITION_ROLLOVER:
        case ID_CMD_ROLLOVER_CLIENT_STOCK:
        case ID_CMD_ROLLOVER_TABLE_STOCK:
        case ID_CMD_FX_ROLLOVER:
        case ID_CMD_ROLLOVER_CLIENT_FX:
        case ID_CMD_ROLLOVER_TABLE_FX:
        case kSendToSelected:
        case kSendToTable:
        case kSendToAll: return true;
        default:
            // Sending by hand per kind: to the selected, the listed or all clients.
            return localId >= 40066 && localId <= 40101;
    }
}

// Only clients of lookIn come out, whatever else the host's table lists. The key leaves out the
// limit kind, so two records of one client that differ only in it give one entry.
bool GetTableClients(bool allRows, const PASS_CLIENT_SET& lookIn, std::set<FIRM_CLIENT_TAG>& out) {
    out.clear();
    return WalkTableSelection(allRows, [&](const HOST_CLIENT_RECORD& record) {
        const RECORD_CODES codes(record);
        auto it = lookIn.find(FIRM_CLIENT_TAG(codes.firm, codes.client, codes.tag));
        if (it != lookIn.end()) out.insert(*it);
    });
}

bool GetTableMarginRows(bool allRows, const PASS_ROW_SET& lookIn, std::set<FIRM_CLIENT_TAG_KIND>& out) {
    out.clear();
    return WalkTableSelection(allRows, [&](const HOST_CLIENT_RECORD& record) {
        const RECORD_CODES codes(record);
        // The host's record carries no client types, so the lookup key leaves both unset. What
        // goes into the result is the key found in lookIn, not this one.
        auto it = lookIn.find(FIRM_CLIENT_TAG_KIND(codes.firm, codes.client, codes.tag, record.limitKind,
                                                   FIRM_CLIENT::kUnsetType, FIRM_CLIENT::kUnsetType));
        if (it != lookIn.end()) out.insert(*it);
    });
}

bool GetTableClientRecords(std::vector<HOST_CLIENT_RECORD>& out) {
    out.clear();
    // This reads the listed rows rather than the selected ones and does not filter them by the
    // pass; callers match them against the pass rows themselves.
    return WalkTableSelection(true, [&](const HOST_CLIENT_RECORD& record) { out.push_back(record); });
}

// ----- dispatcher ----------------------------------------------------------------------------------

BOOL CVantrel_Module::OnMenuCommand(HWND window, int commandId, bool foreign) {
    // A nonzero answer from ExecuteCommand ends the handling. Foreign commands skip it, because
    // their ids could coincide with the module's local ones.
    if (!foreign && ExecuteCommand(commandId)) return 1;
    return CVemoPluginModule::OnMenuCommand(window, commandId, foreign);
}

BOOL CVantrel_Module::OnControlCommand(HWND window, int controlId, HWND control, int notifyCode) {
    // Controls report host ids, so the id is converted to a local one before dispatch, while the
    // base class still gets the id as it came.
    if (ExecuteCommand(HostIdToLocalId(controlId))) return 1;
    return CVemoPluginModule::OnControlCommand(window, controlId, control, notifyCode);
}

bool CVantrel_Module::OpenCalculator() {
    const std::set<FIRM_CLIENT_TAG> clients = GetPassClientSet().ToSet();
    return OpenMarginalCalculatorDlg(clients, m_storage.get());
}

void CVantrel_Module::OpenSettings() { CFrontClient::OpenSettings(GetModuleCaption()); }

namespace {

// Turns margin calls on for the clients selected in the host's table, or off when all of them have
// them on.
void SwitchSelectedClientsMarginCalls(CVantrel_Settings& settings, const PASS_CLIENT_SET& passClients) {
    // The read result is not needed here: when the list cannot be read the set stays empty and the
    // loop below does nothing.
    std::set<FIRM_CLIENT_TAG> selected;
    GetTableClients(false, passClients, selected);
    // The target state is fixed before the loop, so changes made along the way cannot flip it.
    // With two of three clients on, all three are set to on; with three of three on, all are set
    // to off.
    const bool enable = !AllClientsEnabled(selected);
    for (const FIRM_CLIENT_TAG& client : selected) {
        // A disabled client is kept under a key of its firm's code.
        if (!enable && !IsSettingsKeyCode(client.GetFirmCode())) {
            PostNotice(FormatResText(IDS_CODE_NOT_A_SETTINGS_KEY, client.GetFirmCode()).c_str(), kNoticeError,
                       kNoticeFlagSet, GetModuleCaption(), "Margin Call", false);
            // Only this client is left as it was; the rest of the selection is still switched off.
            continue;
        }
        settings.SetClientEnabled(client.GetFirmCode(), client.GetClientCode(), enable);
    }
}

// The margin rollover of the first client selected in the host's table; nothing when none is.
void RollOverFirstSelectedClientMargin(CVantrel_Module& module) {
    std::set<FIRM_CLIENT_TAG> selected;
    GetTableClients(false, module.GetPassClientSet(), selected);
    if (selected.empty()) return;
    // First means first in the order of the set's keys, which need not be the topmost selected row
    // of the table.
    const FIRM_CLIENT_TAG& first = *selected.begin();
    module.CreateMarginRolloverOrders(CFrontClient::GetOwnerWindow(), first.GetFirmCode(), first.GetClientCode(),
                                      first.GetTag());
}

// Sending by hand of one kind (40066 to 40101): every third command sends to the selected clients, the
// others to the listed or all clients with one text. 0 for a command outside them.
int SendMarginCallsOfKindCommand(CVantrel_Module& module, int localId) {
    // Remainder 0 marks the command for the selected clients: 40069 gives (40069 - 40066) / 3 = 1,
    // so only kind 1 is sent. Passing the kind as both ends of the range limits the sending to it.
    if (localId >= 40066 && localId <= 40101 && (localId - 40066) % 3 == 0) {
        const int kind = MarginCallCommandKind(localId);
        module.SendSelectedClientsMarginCalls(kind, kind);
        return 1;
    }
    // Only remainders 1 and 2 get this far, the listed and the all-clients commands;
    // SendCommonMarginCalls tells them apart by the id.
    if (localId >= 40067 && localId <= 40101) {
        module.SendCommonMarginCalls(localId);
        return 1;
    }
    return 0;
}

}  // namespace

// The answer 1 means that the command was recognised, not that it achieved anything: a cancelled
// dialog or an empty selection still gives 1. Only 0 makes the callers pass the command on to the
// base class.
int CVantrel_Module::ExecuteCommand(int localId) {
    switch (localId) {
        case ID_CMD_MARGIN_CALL_MODE:
            SwitchMarginCallMode(!IsMarginCallModeOn(), 0);
            return 1;
        case ID_CMD_CALCULATOR:
            OpenCalculator();
            return 1;
        case ID_CMD_SETTINGS:
            OpenSettings();
            return 1;
        case ID_CMD_STATUS_CHANGES:
            m_registry->RestoreWindow(kTableStatusChanges, false, nullptr);
            return 1;
        case ID_CMD_ROLLOVER_ORDERS:
            m_registry->RestoreWindow(kTablePositionOrders, false, nullptr);
            return 1;
        case ID_CMD_SWITCH_CLIENT_MC:
            SwitchSelectedClientsMarginCalls(*m_settings, GetPassClientSet());
            return 1;
        // The group command for selected clients covers the whole range of kinds, and the
        // criterion decides per client which of them are really sent.
        case kSendToSelected: SendSelectedClientsMarginCalls(0, kMarginCallKinds - 1); return 1;
        case ID_CMD_CLOSE_POSITIONS:
        case ID_CMD_CLOSE_CLIENT:
        case ID_CMD_CLOSE_TABLE_CLIENTS: ClosePositionsCommand(localId); return 1;
        case kSendToTable:
        case kSendToAll: SendCommonMarginCalls(localId); return 1;
        case ID_CMD_MARGIN_ROLLOVER:
            CreateMarginRolloverOrders(CFrontClient::GetOwnerWindow(), "", "", "");
            return 1;
        case ID_CMD_MARGIN_ROLLOVER_CLIENT:
            RollOverFirstSelectedClientMargin(*this);
            return 1;
        case ID_CMD_POSITION_ROLLOVER:
            // The null set leaves the clients of the rollover parameters unset, unlike the two
            // client commands below, which hand over a set even when it is empty.
            RollOverPositions(CFrontClient::GetOwnerWindow(), nullptr);
            return 1;
        case ID_CMD_ROLLOVER_CLIENT_STOCK:
        case ID_CMD_ROLLOVER_TABLE_STOCK: {
            std::set<FIRM_CLIENT_TAG> clients;
            const bool read = GetTableClients(localId == ID_CMD_ROLLOVER_TABLE_STOCK, GetPassClientSet(), clients);
            // An unreadable list stops the table command, since its set would be empty by failure
            // rather than by content. The command for selected clients goes on either way.
            if (localId == ID_CMD_ROLLOVER_CLIENT_STOCK || read) RollOverPositions(CFrontClient::GetParentWindow(), &clients);
            return 1;
        }
        case ID_CMD_FX_ROLLOVER: {
            std::set<FIRM_CLIENT_TAG> one;
            // A pass with exactly one client is handed over as that client; with none or several
            // the set stays empty. The pointer passed is never null here.
            if (GetPassClientSet().size() == 1) one = GetPassClientSet().ToSet();
            RollOverFxPositions(CFrontClient::GetOwnerWindow(), &one);
            return 1;
        }
        case ID_CMD_ROLLOVER_CLIENT_FX:
        case ID_CMD_ROLLOVER_TABLE_FX: {
            std::set<FIRM_CLIENT_TAG> clients;
            const bool read = GetTableClients(localId == ID_CMD_ROLLOVER_TABLE_FX, GetPassClientSet(), clients);
            if (localId == ID_CMD_ROLLOVER_CLIENT_FX || read) RollOverFxPositions(CFrontClient::GetParentWindow(), &clients);
            return 1;
        }
        default:
            // The per-kind sending by hand; closings and rollovers come with their features.
            return SendMarginCallsOfKindCommand(*this, localId);
    }
}

// ----- position rollover --------------------------------------------------------------------------

bool CVantrel_Module::RollOverPositions(HWND owner, const std::set<FIRM_CLIENT_TAG>* clients) {
    // The ports and the optional client set go in first, and the settings are chosen by the
    // rollover kind that the parameters report.
    ROLLOVER_PARAMS params(0);
    params.SetPorts(m_rolloverPorts);
    if (clients) params.SetClients(*clients);
    // The donors are the settings' of now; each run takes the settings again when it starts.
    params.SetSettings(POSITION_ROLLOVER_SETTINGS::FromSettings(params.GetRolloverKind()));
    // Donors are loaded before the parameters are filled in, and the load already needs the
    // settings set above. A failed load ends the command with nothing started.
    if (!LoadRolloverDonors(owner, params)) return false;
    return FillRolloverParams(owner, params);
}

// ----- manual closing -----------------------------------------------------------------------------

bool CVantrel_Module::ClosePositionsCommand(int localId) {
    // The whole pass is offered for closing, while preselected holds only what the host's table
    // adds. For the general command it stays empty, and the owner window is a different one.
    const std::set<FIRM_CLIENT_TAG> clients = GetPassClientSet().ToSet();
    std::set<FIRM_CLIENT_TAG> preselected;
    HWND owner = CFrontClient::GetOwnerWindow();
    if (localId == ID_CMD_CLOSE_POSITIONS) {
        owner = CFrontClient::GetHostWindow(1);
    } else {
        GetTableClients(localId == ID_CMD_CLOSE_TABLE_CLIENTS, GetPassClientSet(), preselected);
        // With nothing selected there is still no doubt which client is meant when the pass holds
        // just one, so that client is preselected. With two or more the set stays empty.
        if (localId == ID_CMD_CLOSE_CLIENT && preselected.empty() && clients.size() == 1) preselected = clients;
    }
    return RunClosePositions(owner, clients, preselected, m_closingPorts);
}

// ----- context menus -------------------------------------------------------------------------------

namespace {

// Which kinds some client qualifies for when sending by hand to all clients (send type 3): filled by
// the first question after it was emptied, each kind's entry consumed by its question.
std::map<int, bool>& ManualSendingCache() {
    // One map serves all menus, so it has to be empty again before a menu for another client list
    // is built. That holds as long as each kind entered is asked about exactly once.
    static std::map<int, bool> cache;
    return cache;
}

// These are the send types handed to the criterion and the settings: 2 for selected clients, 3 for
// both the listed and the all-clients commands.
constexpr int kManualPerClient = 2;
constexpr int kManualToAll = 3;
constexpr int kFirstKindCommand = 40066;
constexpr int kLastKindCommand = 40101;

bool ManualToAllEnabled(int kind) { return CVantrel_Settings::IsSendEnabled(nullptr, kind, kManualToAll, nullptr); }

bool ClosingOn() {
    // One active way of closing is enough to offer the closing commands.
    return CVantrel_ClosingSettings::GetCloseByDiscounts() || CVantrel_ClosingSettings::GetCloseByMarginLevel() ||
           CVantrel_ClosingSettings::GetCloseCurrencyPositions() || CVantrel_Settings::IsCloseFuturesEnabled();
}

// The store may hold no row for a key of the pass, so each caller checks the result for null
// before use.
CVantrel_MarginRow* StoredRow(CVantrel_StorageController& storage, const FIRM_CLIENT_TAG_KIND& key) {
    return storage.FindItem(key.GetFirmCode(), key.GetClientCode(), key.GetTag(), key.GetKind());
}

FIRM_CLIENT_TAG_KIND RecordKey(const HOST_CLIENT_RECORD& record) {
    // The key has the same form as in GetTableMarginRows, with both types unset, so a record finds
    // the same pass row by either way.
    const RECORD_CODES codes(record);
    return FIRM_CLIENT_TAG_KIND(codes.firm, codes.client, codes.tag, record.limitKind, FIRM_CLIENT::kUnsetType,
                                FIRM_CLIENT::kUnsetType);
}

// Sets every kind's flag that the client's row qualifies for; true once every flag is set.
bool ScanRowForCache(CVantrel_StorageController& storage, const FIRM_CLIENT_TAG_KIND& key,
                     std::map<int, bool>& cache) {
    CVantrel_MarginRow* row = StoredRow(storage, key);
    // A key without a stored row changes no flag, and false lets the caller go on to the next
    // client.
    if (!row) return false;
    bool all = true;
    for (auto& entry : cache) {
        // Flags only turn from false to true. A kind already met by an earlier client is not
        // evaluated again, which saves work on long lists.
        if (!entry.second) entry.second = CheckMarginCallCriterion(entry.first, kManualToAll, nullptr, *row);
        all = all && entry.second;
    }
    return all;
}

}  // namespace

int MarginCallCommandKind(int command) {
    // Integer division joins the three commands of a kind: 40072, 40073 and 40074 all give 2.
    if (command >= kFirstKindCommand && command <= kLastKindCommand) return (command - kFirstKindCommand) / 3;
    if (command == kSendToTable || command == kSendToAll) {
        // A group command stands for the lowest kind that is switched on for sending to all. If
        // none is, the result is -1, and callers must check for that before using it as a kind.
        for (int kind = 0; kind < kMarginCallKinds; ++kind) {
            if (ManualToAllEnabled(kind)) return kind;
        }
    }
    return -1;
}

bool IsFromTableMarginCallCommand(int command) {
    // Within a kind's three commands, remainder 1 is the one for the listed clients, such as 40067
    // or 40070; remainder 2 means all clients.
    return command == kSendToTable ||
           (command >= kFirstKindCommand && command <= kLastKindCommand && (command - kFirstKindCommand) % 3 == 1);
}

const FIRM_CLIENT_TAG_KIND* FindPassRowInList(const std::vector<HOST_CLIENT_RECORD>& listed) {
    // The pointer returned below leads into the module's pass row set, so it is good only until
    // that set changes. Null means no module or no listed client in the pass.
    if (!g_vantrelModule) return nullptr;
    const PASS_ROW_SET& passRows = g_vantrelModule->GetPassRowSet();
    for (const HOST_CLIENT_RECORD& record : listed) {
        auto it = passRows.find(RecordKey(record));
        if (it != passRows.end()) return &*it;
    }
    return nullptr;
}

void margin_call_testing::ClearManualCache() { ManualSendingCache().clear(); }
size_t margin_call_testing::ManualCacheSize() { return ManualSendingCache().size(); }

bool CVantrel_Module::IsContextCommandEnabled(int command, const std::set<FIRM_CLIENT_TAG_KIND>& selection,
                                              const std::vector<HOST_CLIENT_RECORD>& listed) const {
    // A start time of zero means that no pass is running. Each command below requires that, so
    // nothing is sent, closed or rolled over while rows are being calculated.
    const bool noPass = GetPassStartTime() == 0;
    const bool selected = !selection.empty();
    // This walks the listed records, so the conditions below ask it last, after the cheap checks
    // have passed.
    auto listedInPass = [&]() { return FindPassRowInList(listed) != nullptr; };
    // One kind met by one selected row is enough to enable the entry; the kinds and rows that do
    // not qualify are sorted out when the command runs.
    auto anySelectedRowMeets = [&](int firstKind, int lastKind) {
        for (const FIRM_CLIENT_TAG_KIND& key : selection) {
            CVantrel_MarginRow* row = StoredRow(*m_storage, key);
            if (!row) continue;
            for (int kind = firstKind; kind <= lastKind; ++kind) {
                if (CheckMarginCallCriterion(kind, kManualPerClient, nullptr, *row)) return true;
            }
        }
        return false;
    };
    switch (command) {
        case ID_CMD_SWITCH_CLIENT_MC: return selected && noPass;
        case ID_CMD_ROLLOVER_CLIENT_STOCK: return selected && noPass && IsMarketEnabled(kStockMarketId);
        case ID_CMD_ROLLOVER_CLIENT_FX: return selected && noPass && IsMarketEnabled(kFxMarketId);
        case ID_CMD_CLOSE_CLIENT: return selected && noPass && ClosingOn();
        case ID_CMD_MARGIN_ROLLOVER_CLIENT:
            return selected && noPass && CVantrel_FileOnlyValues::IsClosePositionStyleTypeS() &&
                   IsMarketEnabled(kStockMarketId);
        case ID_CMD_CLOSE_TABLE_CLIENTS: return noPass && ClosingOn() && listedInPass();
        case ID_CMD_ROLLOVER_TABLE_STOCK: return noPass && IsMarketEnabled(kStockMarketId) && listedInPass();
        case ID_CMD_ROLLOVER_TABLE_FX: return noPass && IsMarketEnabled(kFxMarketId) && listedInPass();
        case kSendToSelected: return selected && noPass && anySelectedRowMeets(0, kMarginCallKinds - 1);
        default: break;
    }
    const bool perKind = command >= kFirstKindCommand && command <= kLastKindCommand;
    if (perKind && (command - kFirstKindCommand) % 3 == 0) {
        const int kind = MarginCallCommandKind(command);
        return selected && noPass && anySelectedRowMeets(kind, kind);
    }
    if (!perKind && command != kSendToTable && command != kSendToAll) return false;

    // Sending by hand to the listed or to all clients.
    const int kind = MarginCallCommandKind(command);
    // These checks come before the cache is touched, so a refused question neither fills it nor
    // takes an entry from it.
    if (!noPass || !(CFrontClient::IsConnected() || CVantrel_FileOnlyValues::GetOfflineMode()) ||
        !CVantrel_Settings::IsAnySendEnabled(kManualToAll) || kind < 0 || !ManualToAllEnabled(kind)) {
        return false;
    }
    std::map<int, bool>& cache = ManualSendingCache();
    // An empty cache means a new menu, so the clients are scanned once for all kinds together.
    // With kinds 2 and 5 enabled, the question for 40074 fills both entries and takes out 2, and
    // the one for 40083 takes out 5. The following menu then finds the cache empty and scans its
    // own list.
    if (cache.empty()) {
        for (int k = 0; k < kMarginCallKinds; ++k) {
            if (ManualToAllEnabled(k)) cache[k] = false;
        }
        if (IsFromTableMarginCallCommand(command)) {
            for (const HOST_CLIENT_RECORD& record : listed) {
                auto it = GetPassRowSet().find(RecordKey(record));
                // Listed records outside the pass are passed over. The scan stops at the client
                // with which the last open kind is met, since further rows could change nothing.
                if (it != GetPassRowSet().end() && ScanRowForCache(*m_storage, *it, cache)) break;
            }
        } else {
            for (const FIRM_CLIENT_TAG_KIND& key : GetPassRowSet()) {
                if (ScanRowForCache(*m_storage, key, cache)) break;
            }
        }
    }
    auto it = cache.find(kind);
    // A missing entry while others remain means that this kind was already asked about, and the
    // answer is then no.
    if (it == cache.end()) return false;
    const bool qualifies = it->second;
    // Removing the entry is what finally empties the cache, so asking changes state: two questions
    // about the same kind in one menu do not give the same answer.
    cache.erase(it);
    return qualifies;
}

bool CVantrel_Module::AddMarginCallMenu(HMENU menu, UINT position, int groupCommand, const char* caption,
                                        const int* kindCommands, int count,
                                        const std::set<FIRM_CLIENT_TAG_KIND>& selection,
                                        const std::vector<HOST_CLIENT_RECORD>& listed) {
    // For sending to all this is the same settings test that fills the cache. The kinds shown are
    // therefore the kinds entered, and building the menu uses up each entry.
    const int sendType = groupCommand == kSendToTable || groupCommand == kSendToAll ? kManualToAll : kManualPerClient;
    auto kindEnabled = [&](int command) {
        return CVantrel_Settings::IsSendEnabled(nullptr, MarginCallCommandKind(command), sendType, nullptr);
    };
    // Asked first in every case: a question consumes its entry of the manual-sending cache.
    auto enabled = [&](int command) {
        return IsContextCommandEnabled(command, selection, listed) && IsCommandBuilt(command);
    };
    int n = 0;
    // The boolean adds 0 or 1, so n is the number of kinds switched on for this send type.
    for (int i = 0; i < count; ++i) n += kindEnabled(kindCommands[i]);
    // With one kind a popup would hold a single line, so the group command is inserted directly.
    // For the listed and all clients it resolves to that same kind, so its cache entry is consumed
    // here too. With no kind on, the entry still appears but is disabled.
    if (n < 2) {
        return InsertMenuItemAt(menu, groupCommand, false, caption, position, enabled(groupCommand), false,
                                MF_BYPOSITION) != 0;
    }
    HMENU popup = CreatePopupMenu();
    bool anyEnabled = false;
    for (int i = 0; i < count; ++i) {
        if (!kindEnabled(kindCommands[i])) continue;
        const bool itemEnabled = enabled(kindCommands[i]);
        // The question stands in its own statement above, since a short-circuit here would skip it
        // after the first enabled kind and leave entries in the cache.
        anyEnabled = anyEnabled || itemEnabled;
        AppendMenuItem(popup, kindCommands[i], false,
                       LoadResString(MarginCallKindNameId(MarginCallCommandKind(kindCommands[i]))).c_str(),
                       itemEnabled, false, MF_STRING);
    }
    const BOOL inserted = InsertMenuItemAt(menu, reinterpret_cast<UINT_PTR>(popup), true, caption, position,
                                           anyEnabled, false, MF_BYPOSITION | MF_POPUP);
    // An inserted popup belongs to its parent menu and is destroyed with it; one that could not be
    // inserted has to be released here.
    if (!inserted) DestroyMenu(popup);
    return inserted != 0;
}

void CVantrel_Module::SendSelectedClientsMarginCalls(int firstKind, int lastKind) {
    std::set<FIRM_CLIENT_TAG_KIND> selected;
    // The selection is read again when the command runs, so it is the host's present one and not
    // the one the menu was built from.
    GetTableMarginRows(false, GetPassRowSet(), selected);
    for (const FIRM_CLIENT_TAG_KIND& key : selected) {
        CVantrel_MarginRow* row = StoredRow(*m_storage, key);
        if (!row) continue;
        for (int kind = firstKind; kind <= lastKind; ++kind) {
            // The criterion is checked once more for each row and kind, because the menu only
            // established that some selected row meets some kind.
            if (CheckMarginCallCriterion(kind, kManualPerClient, nullptr, *row)) {
                // There is no ready text here, but the dialog function goes along, in contrast to
                // the common sending, which passes no dialog.
                m_sendMarginCall(kind, kManualPerClient, *row, nullptr, {ShowMarginCallDlg, m_storage.get(), m_delivery});
            }
        }
    }
}

namespace {

// The status or level that decides a kind's template, for the kinds that have one; the level is
// computed as the automatic sending of the kind would see it.
bool CommonLevelOf(int kind, const CVantrel_MarginRow& row, int& level) {
    const MCALL_KIND_ENTRY* entry = MarginCallKindEntry(kind);
    // Kinds without a status function have no level; the result is then false and level keeps the
    // caller's value.
    if (!entry || !entry->status) return false;
    level = entry->status(row);
    return true;
}


}  // namespace

void CVantrel_Module::SendCommonMarginCalls(int command) {
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const int kind = MarginCallCommandKind(command);
    std::vector<CVantrel_MarginRow*> rows;
    bool readable = true;
    if (IsFromTableMarginCallCommand(command)) {
        std::set<FIRM_CLIENT_TAG_KIND> keys;
        // The listed rows are read in full, and a failed read is remembered so that it is not
        // taken for an empty list.
        readable = GetTableMarginRows(true, GetPassRowSet(), keys);
        for (const FIRM_CLIENT_TAG_KIND& key : keys) {
            if (CVantrel_MarginRow* row = StoredRow(*m_storage, key)) rows.push_back(row);
        }
    } else {
        for (const FIRM_CLIENT_TAG_KIND& key : GetPassRowSet()) {
            if (CVantrel_MarginRow* row = StoredRow(*m_storage, key)) rows.push_back(row);
        }
    }
    if (!readable || kind < 0) {
        // The wait cursor is set on entry, so each way out of this method has to put the former
        // one back.
        SetCursor(cursor);
        return;
    }

    // One text for every client needs one status among them: clients at different levels each get
    // their own composed notice.
    bool levelKnown = false;
    bool levelsDiffer = false;
    int commonLevel = 0;
    if (const MCALL_KIND_ENTRY* entry = MarginCallKindEntry(kind); entry && entry->status) {
        for (CVantrel_MarginRow* row : rows) {
            // Rows that will not get a notice must not influence the choice of text, so their
            // level is ignored.
            if (!CheckMarginCallCriterion(kind, kManualToAll, nullptr, *row)) continue;
            int level = 0;
            CommonLevelOf(kind, *row, level);
            // The first qualifying row sets the level and the later ones are compared with it.
            // Levels 2, 2 and 3 end the loop at the third row with levelsDiffer set; 2, 2 and 2
            // keep 2 as the common level.
            if (!levelKnown) {
                levelKnown = true;
                commonLevel = level;
            } else if (level != commonLevel) {
                levelsDiffer = true;
                break;
            }
        }
    }

    std::string text;
    bool withText = false;
    if (!levelsDiffer) {
        const bool smsOnly = SmsOnlyChannel(kind);
        // The level stays null when the kind has no status function or no row qualifies; the
        // template is then looked up without one.
        const int* level = levelKnown ? &commonLevel : nullptr;
        if (IsMarginCallTemplatePlain(nullptr, kind, smsOnly, level)) {
            text = GetMarginCallTemplate(nullptr, kind, smsOnly, level);
            // The text is shown once for all recipients. A false answer ends the command here,
            // before any notice has gone out.
            if (!ShowMarginCallDlg(CFrontClient::GetParentWindow(), kind, smsOnly, nullptr, text)) {
                SetCursor(cursor);
                return;
            }
            withText = true;
        }
    }
    // The list still holds rows that do not qualify, so they are filtered again. Without a common
    // text, because levels differ or the template is not plain, a null pointer is passed and no
    // dialog is shown for the single clients.
    for (CVantrel_MarginRow* row : rows) {
        if (CheckMarginCallCriterion(kind, kManualToAll, nullptr, *row)) {
            m_sendMarginCall(kind, kManualToAll, *row, withText ? &text : nullptr, {nullptr, m_storage.get(), m_delivery});
        }
    }
    SetCursor(cursor);
}

void CVantrel_Module::AddTableContextMenu(int tableKind, HMENU menu) {
    if (tableKind == kClientTableKind && menu) {
        std::vector<HOST_CLIENT_RECORD> listed;
        // Both lists are read once and shared by all the entries below, so the host is not asked
        // again for each of them.
        GetTableClientRecords(listed);
        std::set<FIRM_CLIENT_TAG_KIND> selected;
        GetTableMarginRows(false, GetPassRowSet(), selected);
        // The dots stand for the client's name when none or several rows are selected; only a
        // single selected row gives a name, and that is empty if the host knows none.
        std::string name = "...";
        if (selected.size() == 1) {
            const char* fio = CFrontClient::ClientCodeToFio(selected.begin()->GetClientCode());
            name = fio ? fio : "";
        }
        int counter = 0;
        auto insert = [&](int command, const std::string& text) {
            const bool enabled = IsContextCommandEnabled(command, selected, listed) && IsCommandBuilt(command);
            // Each entry goes in at position 0 and pushes the earlier ones down, so the menu reads
            // in the reverse of the order in which the calls below are made. The counter grows
            // only for entries really inserted.
            if (InsertMenuItemAt(menu, command, false, text.c_str(), 0, enabled, false, MF_BYPOSITION)) {
                ++counter;
            }
        };
        // Rollovers: a popup of both markets when both rollovers are on, else the one entry.
        auto insertRollover = [&](int stockCommand, int fxCommand, const std::string& text) {
            const bool spot = CVantrel_RolloverOptions::GetRolloverSpot();
            const bool fx = IsFxRolloverEnabled();
            if (spot && fx) {
                HMENU popup = CreatePopupMenu();
                const bool fxEnabled = IsContextCommandEnabled(fxCommand, selected, listed) && IsCommandBuilt(fxCommand);
                const bool stockEnabled =
                    IsContextCommandEnabled(stockCommand, selected, listed) && IsCommandBuilt(stockCommand);
                // The popup is filled at position 0 as well, so the stock market entry, inserted
                // second, stands above the FX one.
                InsertMenuItemAt(popup, fxCommand, false, LoadResString(IDS_CTX_ON_FX_MARKET).c_str(), 0, fxEnabled,
                                 false, MF_BYPOSITION);
                InsertMenuItemAt(popup, stockCommand, false, LoadResString(IDS_CTX_ON_STOCK_MARKET).c_str(), 0,
                                 stockEnabled, false, MF_BYPOSITION);
                if (InsertMenuItemAt(menu, reinterpret_cast<UINT_PTR>(popup), true, text.c_str(), 0,
                                     fxEnabled || stockEnabled, false, MF_BYPOSITION | MF_POPUP)) {
                    ++counter;
                } else {
                    // The popup did not become part of the menu, so it is freed here and not
                    // counted.
                    DestroyMenu(popup);
                }
            } else if (spot) {
                insert(stockCommand, text);
            } else if (fx) {
                insert(fxCommand, text);
            }
        };
        auto insertMarginCalls = [&](int group, int firstKindCommand, const std::string& text) {
            int kinds[12];
            // Steps of three keep to one kind of target: from 40068 the array runs 40068, 40071
            // and so on up to 40101, the all-clients command of each of the twelve kinds.
            for (int k = 0; k < 12; ++k) kinds[k] = firstKindCommand + 3 * k;
            if (AddMarginCallMenu(menu, 0, group, text.c_str(), kinds, 12, selected, listed)) ++counter;
        };

        if (CVantrel_FileOnlyValues::IsClosePositionStyleTypeS()) {
            insert(ID_CMD_MARGIN_ROLLOVER_CLIENT, FormatWithName(IDS_CTX_MARGIN_ROLLOVER_CLIENT, name));
        }
        insert(ID_CMD_CLOSE_TABLE_CLIENTS, LoadResString(IDS_CTX_CLOSE_TABLE_CLIENTS));
        insert(ID_CMD_CLOSE_CLIENT, FormatWithName(IDS_CTX_CLOSE_CLIENT, name));
        insertRollover(ID_CMD_ROLLOVER_TABLE_STOCK, ID_CMD_ROLLOVER_TABLE_FX,
                       LoadResString(IDS_CTX_ROLLOVER_TABLE_CLIENTS));
        insertRollover(ID_CMD_ROLLOVER_CLIENT_STOCK, ID_CMD_ROLLOVER_CLIENT_FX,
                       FormatWithName(IDS_CTX_ROLLOVER_CLIENT, name));
        // These menus share the manual-sending cache, so the one for all clients must be finished
        // before the one for the listed clients asks its first question. Mixing the two would
        // answer one list with the other's result.
        insertMarginCalls(kSendToAll, 40068, LoadResString(IDS_CTX_SEND_MC_ALL));
        insertMarginCalls(kSendToTable, 40067, LoadResString(IDS_CTX_SEND_MC_TABLE));
        insertMarginCalls(kSendToSelected, 40066, FormatWithName(IDS_CTX_SEND_MC_CLIENT, name));
        // The label follows the same test that SwitchSelectedClientsMarginCalls makes when the
        // command runs. It looks only at the firm and client codes, so the extra limit kind in
        // these keys makes no difference.
        const bool switchOff = AllClientsEnabled(selected);
        insert(ID_CMD_SWITCH_CLIENT_MC, FormatWithName(switchOff ? IDS_CTX_SWITCH_MC_OFF : IDS_CTX_SWITCH_MC_ON, name));
        // The module's entries occupy positions 0 to counter - 1, so the separator at position
        // counter falls between them and the host's own. With five entries it goes in at 5; with
        // none it is left out.
        if (counter > 0) InsertMenuA(menu, static_cast<UINT>(counter), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    }
    // The base class gets its turn for each table kind, after the module's entries are in place.
    CVemoPluginModule::AddTableContextMenu(tableKind, menu);
}
