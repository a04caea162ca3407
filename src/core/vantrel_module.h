// The application module: the risk manager's overrides of the plug-in module. It owns the module's
// services, answers the host's callbacks, shows its menu and toolbar and dispatches its commands.
#pragma once

#include <cstdint>
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "closing/closing.h"
#include "delivery/delivery_port.h"
#include "marginpass/margin_pass.h"
#include "framework/host/module_identity.h"
#include "framework/host/plugin_module.h"
#include "framework/support/module_clock.h"
#include "margincall/mc_kind_names.h"
#include "model/position_flags.h"
#include "records/client_keys.h"
#include "records/sorted_keys.h"
#include "rollover/fx/fx_params.h"
#include "rollover/orders/order_sending.h"
#include "model/positions.h"
#include "model/stored_rows.h"

class CFrontClient;
class CFrontToolbar;
class CVantrel_MarginRow;
class CVantrel_StorageController;
class CVantrel_Settings;
class CVantrel_DBClient;
class CVantrel_MailClient;
class CVantrel_TableRegistry;
class CVantrel_MoveOrder;
class CVantrel_WaitExecutionDlg;
struct HOST_NEG_DEAL_ORDER_ROW;
class ROLLOVER_PARAMS;
struct MOVE_ORDER_PAIR;
struct MARGINAL_ROLLOVER_BALANCE;
struct ROLLOVER_PORTS;

// The margin rollover's command the module starts; a test stands its own in.
using MARGIN_ROLLOVER_COMMAND = bool (*)(HWND owner, CVantrel_Settings* settings,
                                         const std::shared_ptr<const ROLLOVER_PORTS>& ports,
                                         const std::set<FIRM_CLIENT_TAG>& clients,
                                         std::list<std::pair<CVantrel_MoveOrder*, CVantrel_MoveOrder*>>& pairs,
                                         std::map<std::string, MARGINAL_ROLLOVER_BALANCE*>& balances);

// The settings that need more than a re-read to take effect, as they were when the settings sheet opened.
struct SETTINGS_SNAPSHOT {
    int marginalUseColor = 0;
    COLORREF colors[14] = {};
    std::map<int, std::vector<int>> compCriterionParams;
    int upParam = 0;
    int sendMCByEMail = 0;
    int useSmtpServerAuth = 0;
    std::string smtpServerUrl;
    uint16_t smtpServerPort = 0;
    std::string smtpServerLogin;
    std::string smtpServerPwd;
    std::string smtpSenderAddress;
    std::string dbDsn;
    std::string dbLogin;
    std::string dbPwd;
    bool saveMCToDB = false;
    std::string dbTableName;
    bool saveClosingLogToDB = false;
    std::string closingLogDbTableName;
};

// The composite-criterion parameter ids of status indexes 0 to 2, three each.
void GetCompCriterionParams(std::map<int, std::vector<int>>& params);
// The current status-row colour options of the host, in the snapshot's order.
void GetStatusColors(COLORREF (&colors)[14]);

// How the mail client is to run with the current settings: not at all, without a login, or with one.
enum MailClientMode { kMailClientStopped = 0, kMailClientWithoutLogin = 1, kMailClientWithLogin = 2 };
MailClientMode MailClientModeFromSettings();
// What the database writer is to be started with; `start` false when it is not to run.
struct DB_WRITER_PLAN {
    bool start = false;
    std::string marginCallTable;  // empty: none
    std::string closingLogTable;  // empty: none
};
DB_WRITER_PLAN DbWriterPlanFromSettings();
// Whether a settings change must restart the mail client or the database writer.
bool MailClientNeedsRestart(const SETTINGS_SNAPSHOT& before);
bool DbWriterNeedsRestart(const SETTINGS_SNAPSHOT& before, bool dbPasswordChanged);

// Whether the feature behind a command is part of this build; commands of features still missing are
// registered and shown, but never enabled.
bool IsCommandBuilt(int localId);

// Asks the host for a command id for a local command and records it; nothing when the host gives none.
void RegisterModuleCommand(int localId);


// Table selections of the host's current window (entries 161 and 162): the clients (or margin rows)
// of the selected rows, or of every row with allRows, that the given set holds. False when the host's
// answer is not a client list; true otherwise, also when the host gave none.
bool GetTableClients(bool allRows, const PASS_CLIENT_SET& lookIn, std::set<FIRM_CLIENT_TAG>& out);
bool GetTableMarginRows(bool allRows, const PASS_ROW_SET& lookIn, std::set<FIRM_CLIENT_TAG_KIND>& out);
bool GetTableClientRecords(std::vector<HOST_CLIENT_RECORD>& out);

// Margin-call commands of the context menus: the kind of a command (-1 none) and whether it sends to
// the clients listed in the table.
int MarginCallCommandKind(int command);
bool IsFromTableMarginCallCommand(int command);
// The first listed row whose key the latest pass reported, as that set's key; null when none.
const FIRM_CLIENT_TAG_KIND* FindPassRowInList(const std::vector<HOST_CLIENT_RECORD>& listed);
namespace margin_call_testing {
// Empties the manual-sending cache.
void ClearManualCache();
size_t ManualCacheSize();
}  // namespace margin_call_testing

class CVantrel_Module : public CVemoPluginModule {
public:
    // `sendMarginCall` hears every notice that is due, from the passes, the schedule and the manual
    // sending alike; a test stands its own in.
    explicit CVantrel_Module(HINSTANCE instance, MarginCallSender sendMarginCall = SendMarginCall);
    ~CVantrel_Module() override;

    // ----- life cycle
    bool InitEx(void* host, const HOST_FUNCTION_TABLE* functions, PLUGIN_CALLBACK_TABLE* callbacks,
                const std::string& iniPath, int interfaceVersion, int extra, int* errorCode, char* errorText,
                unsigned int errorTextSize) override;
    bool Shutdown() override;

    // ----- closing
    // Commands 40005, 40012 and 40060: the close-positions dialog over the pass's clients.
    bool ClosePositionsCommand(int localId);
    // What the closing command and its dialog stage and log through: this module's requests and writer.
    const CLOSING_PORTS& GetClosingPorts() const { return m_closingPorts; }

    // ----- host callbacks and events
    // Worker threads' notifications arrive here; everything else goes to the base.
    BOOL OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // Dispatches and frees a worker's record; false (the record untouched) unless the local id is the
    // notify command's and there is a record. The mail client's end events go to `mail`, the module's
    // client (null: they are freed unread).
    static bool ApplyThreadNotify(int localId, THREAD_NOTIFY* notify, CVantrel_MailClient* mail);
    void SubscribeHostData(int value) override;
    void PostModuleMessage(int messageId, void* pointer, int value) override;
    bool OnTableRow(int kind, int tableId, const void* record, int size) override;
    INT_PTR OnHostEvent(int code, void* a, void* b, void* c) override;
    void OnHostData(const void* record) override;
    void OnPricesRequest() override;
    void OnTick(void* a, void* b) override;
    int OnHostRequest(int requestId, int* buffer, int size) override;
    // ----- table windows and dialogs, through the table registry
    INT_PTR RestoreWindows(void* a, void* title, void* c, void* stream, int size) override;
    int CreateTableWindow(int typeId, CTablePlugin* table) override;
    void OnTableWindowClosed(CTablePlugin* table, int value) override;
    void OnDialogRegistered(CYPluginDialog* dialog) override;
    void OnDialogUnregistered(CYPluginDialog* dialog) override;
    CVantrel_TableRegistry* GetRegistry() const { return m_registry.get(); }

    // The host's journal entry: the journal file's entries join the status changes.
    void LoadStatusChanges() override;
    bool ReadStatusChanges();
    bool OnKillBeforeChangeReply(const void* record);
    void OnStopOrder(const void* record);

    // ----- the margin pass's host events, rows and depo-limit rows, and the base currency (the store's)
    void OnStartMarginalCalculation() { m_pass->OnStartMarginalCalculation(); }
    void OnCalculateMarginalRow(const char* firm, const char* client, const char* currency, const char* tag, int kind,
                                int requestArgument) {
        m_pass->OnCalculateMarginalRow(firm, client, currency, tag, kind, requestArgument);
    }
    void OnStopMarginalCalculation() { m_pass->OnStopMarginalCalculation(); }
    void OnDepoLimit(const HOST_DEPO_POS_ROW& row) { m_pass->OnDepoLimit(row); }
    void OnDepoLimitKill(const HOST_DEPO_POS_ROW& row) { m_pass->OnDepoLimitKill(row); }
    const char* GetBaseCurrency();

    // ----- menu, toolbar and commands
    bool CheckHostVersion(int interfaceVersion, int extra, int* errorCode, char* errorText,
                          unsigned int errorTextSize) override;
    void RegisterCommands() override;
    bool AddMenu() override;
    bool AddToolbar() override;
    void UpdateMenuState() override;
    bool IsCommandAvailable(int localId) const;
    BOOL OnControlCommand(HWND window, int controlId, HWND control, int notifyCode) override;
    BOOL OnMenuCommand(HWND window, int commandId, bool foreign) override;
    int ExecuteCommand(int localId);
    void AddTableContextMenu(int tableKind, HMENU menu) override;
    bool IsContextCommandEnabled(int command, const std::set<FIRM_CLIENT_TAG_KIND>& selection,
                                 const std::vector<HOST_CLIENT_RECORD>& listed) const;
    bool AddMarginCallMenu(HMENU menu, UINT position, int groupCommand, const char* caption, const int* kindCommands,
                           int count, const std::set<FIRM_CLIENT_TAG_KIND>& selection,
                           const std::vector<HOST_CLIENT_RECORD>& listed);
    bool OpenCalculator();
    // The window classes of split windows; true only when all three are there.
    bool RegisterSplitterClasses();
    void OpenSettings();
    // "Margin Call" mode on or off with its message and the menu's check.
    void SwitchMarginCallMode(bool on, int reason);
    // The tick's scheduler (the margin pass's).
    void RunSchedule(int64_t now, int64_t previousTick) { m_pass->RunSchedule(now, previousTick); }
    int RunScheduledTask(int kind, int minute) { return m_pass->RunScheduledTask(kind, minute); }
    // Sends by hand, per client, the kinds from first to last to the clients selected in the host's
    // table whose rows qualify.
    void SendSelectedClientsMarginCalls(int firstKind, int lastKind);
    // Sending by hand with one text to the listed or all clients (40064, 40065 and their kinds).
    void SendCommonMarginCalls(int command);

    // ----- rollover orders (rollover/orders/order_sending does the work)
    // The follow-ups of a position run go where `donorsOrders`, its settings at its start, sends them.
    void WriteRolloverOrders(int rolloverKind, std::list<std::list<MOVE_ORDER_PAIR>>& result,
                             const DONORS_ORDERS_FILE& donorsOrders);
    // True when the order went to the host or into its transaction file; false with the reason (the
    // reason untouched for an order that is not prepared).
    bool SendMoveOrder(CVantrel_MoveOrder& order, std::string& error);
    void OnTransReplyReceived(int requestId, int flags, int status, uint64_t entity, const char* text) override;
    bool OnAddNegDeal(const HOST_NEG_DEAL_ORDER_ROW& row, bool fromHost);
    bool StartRolloverTimer(HWND owner, const ROLLOVER_PARAMS& params);
    bool FillRolloverParams(HWND owner, ROLLOVER_PARAMS& params);
    // A position rollover of the given clients (none: no restriction) with the settings' donors.
    bool RollOverPositions(HWND owner, const std::set<FIRM_CLIENT_TAG>* clients);
    void CreateMarginRolloverOrders(HWND owner, const char* firmCode, const char* clientCode, const char* tag);
    // The FX rollover's dialog on the last-used values, which take the confirmed run's values back.
    bool FillFxRolloverParams(HWND owner, FX_ROLLOVER_PARAMS& params);
    // An FX rollover of the given clients (none: the dialog starts without a choice).
    bool RollOverFxPositions(HWND owner, const std::set<FIRM_CLIENT_TAG>* clients);
    // The run the position rollover's dialog and timer start (null: the engine); a test stands its own in.
    void SetPositionRolloverRun(POSITION_ROLLOVER_RUN run);
    std::shared_ptr<const ROLLOVER_PORTS> GetRolloverPorts() const { return m_rolloverPorts; }
    void SetMarginRolloverCommand(MARGIN_ROLLOVER_COMMAND command) { m_marginRolloverCommand = command; }
    // The open wait dialog of the second group while one is shown, else null.
    CVantrel_WaitExecutionDlg* GetWaitDialog() const;
    // The timers of rollovers still to run.
    const std::set<UINT_PTR>& GetRolloverTimers() const;

    // ----- settings
    // The host's settings file changed: its general options are read again and changes applied.
    void OnSettingsFileChanged() override;
    void TakeSettingsSnapshot();
    void ApplySettingsChanges();

    // ----- state other subsystems and tests read
    HMENU GetHostMenu() const { return m_hostMenu; }
    CVantrel_StorageController* GetStorage() const { return m_storage.get(); }
    CVantrel_Settings* GetSettings() const { return m_settings.get(); }
    const SETTINGS_SNAPSHOT* GetSnapshot() const { return m_snapshot.get(); }
    bool IsMarginCallModeOn() const { return m_pass->IsMarginCallModeOn(); }
    time_t GetPassStartTime() const { return m_pass->GetPassStartTime(); }
    PASS_CLIENT_SET& GetPassClientSet() { return m_pass->GetPassClientSet(); }
    void WatchPassClients(void* reader, void (*copy)(void* reader)) { m_pass->WatchPassClients(reader, copy); }
    void ForgetPassClientsReader(void* reader) { m_pass->ForgetPassClientsReader(reader); }
    PASS_ROW_SET& GetPassRowSet() { return m_pass->GetPassRowSet(); }
    const PASS_ROW_SET& GetPassRowSet() const { return m_pass->GetPassRowSet(); }
    const DB_WRITER_PLAN& GetDbWriterState() const { return m_dbWriter; }
    CVantrel_DBClient* GetDbClient() const { return m_dbClient.get(); }
    CVantrel_MailClient* GetMailClient() const { return m_mailClient.get(); }
    const DELIVERY_PORT& GetDeliveryPort() const { return m_delivery; }

private:
    void StartMailClient();
    void StopMailClient(bool silently = false);
    void StartDbWriter();
    void StopDbWriter();
    void DestroyToolbar();
    // The commands the settings offer on the menu and the toolbar, and the toolbar's button size.
    struct OFFERED_COMMANDS {
        bool marginRollover = false;
        bool positionRollover = false;
        bool fxRollover = false;
        int bigButtons = 0;
    };
    static OFFERED_COMMANDS CommandsOffered();
    // Builds the menu and the toolbar again where they offer other commands than the settings now do.
    void OfferCommandsOfTheSettings();

    // What the rollover runs and the orders' windows ask and tell through: made once, before the
    // registry that hands them to the windows.
    std::shared_ptr<ROLLOVER_PORTS> m_rolloverPorts;
    std::unique_ptr<CVantrel_StorageController> m_storage;
    std::unique_ptr<CVantrel_TableRegistry> m_registry;
    // The closing's staged requests, which the closing ports point at.
    CVantrel_CloseRequests m_closeRequests;
    CLOSING_PORTS m_closingPorts;
    std::unique_ptr<CFrontClient> m_frontClient;
    std::unique_ptr<CFrontToolbar> m_toolbar;
    std::unique_ptr<CVantrel_Settings> m_settings;
    HMENU m_hostMenu = nullptr;
    // What the menu and the toolbar were last built with: before the full load they may have met the
    // settings file held, and are built again when the load reads otherwise.
    OFFERED_COMMANDS m_menuBuiltFor;
    OFFERED_COMMANDS m_toolbarBuiltFor;
    std::unique_ptr<SETTINGS_SNAPSHOT> m_snapshot;
    MARGIN_ROLLOVER_COMMAND m_marginRolloverCommand;
    // What the mail client and the database writer were last started with.
    MailClientMode m_mailClientMode = kMailClientStopped;
    DB_WRITER_PLAN m_dbWriter;
    std::unique_ptr<CVantrel_MailClient> m_mailClient;
    std::unique_ptr<CVantrel_DBClient> m_dbClient;
    // The two above, as the margin calls, the margin pass and the closing reach them: filled once, with
    // the clients, and handed down.
    DELIVERY_PORT m_delivery;
    // The quick commands handed to the host stay valid until its next request.
    std::vector<QUICK_COMMAND> m_quickCommands;
    MarginCallSender m_sendMarginCall;
    // Made with the module, after the storage and the settings it works on.
    std::unique_ptr<CVantrel_MarginPass> m_pass;
};

// The one application object; null before attach and after detach.
extern CVantrel_Module* g_vantrelModule;
