/*
 * Ties the module's services together, starts and stops them with the host, and turns the settings
 * into a menu, a toolbar and the state of their commands. The constructor builds the store, the
 * registry, the settings, the delivery clients and the margin pass in the order they need each
 * other. InitEx then loads the settings, on which the logger, the mail client and the database
 * writer depend, and Shutdown takes everything back while the host may still be called. The menu
 * and the toolbar remember the settings they were built with, so a later load rebuilds just what
 * differs. Window callbacks are handed on to the table registry.
 */
#include "core/vantrel_module.h"


#include <cstdio>
#include <cstring>

#include "closing/closing.h"
#include "rollover/ui/marginal_rollover_dlg.h"
#include "framework/support/module_clock.h"
#include "store/storage_controller.h"
#include "rollover/position/position_rollover.h"
#include "rollover/orders/rollover_orders.h"
#include "rollover/ui/rollover_questions_ui.h"
#include "core/table_registry.h"
#include "framework/host/front_client.h"
#include "framework/host/resources.h"
#include "framework/support/event_bus.h"
#include "framework/support/front_toolbar.h"
#include "framework/support/logger.h"
#include "framework/support/notices.h"
#include "framework/support/protected_values.h"
#include "framework/host/text_utils.h"
#include "framework/support/version.h"
#include "framework/ui/plugin_wnd.h"
#include "core/journal_tables.h"
#include "framework/ui/splitters.h"
#include "delivery/db_client.h"
#include "delivery/mail_client.h"
#include "margincall/mc_dispatch.h"
#include "model/margin_row.h"
#include "model/market_table.h"
#include "platform/vazozu.h"
#include "resources/resource.h"
#include "settings/fx_settings.h"
#include "settings/vantrel_settings.h"

// Set in the constructor and cleared in the destructor only if it still points at the object being
// destroyed, so that a module made in the meantime keeps its place.
CVantrel_Module* g_vantrelModule = nullptr;

namespace {

// Commands outside the menu that still need host ids: table context menus, the status-changes and
// rollover-orders windows and the margin-rollover result window.
const int kExtraCommands[] = {40026, 40008, 40063, 40064, 40065, 40066, 40067, 40068, 40069, 40070, 40071, 40072,
                              40073, 40074, 40075, 40076, 40077, 40078, 40079, 40080, 40081, 40082, 40083, 40084,
                              40085, 40086, 40087, 40088, 40089, 40090, 40091, 40092, 40093, 40094, 40095, 40096,
                              40097, 40098, 40099, 40100, 40101, 40011, 40058, 40012, 40013, 40020, 40027, 40042,
                              40028, 40029, 40030, 40031, 40032, 40059, 40060, 40061, 40062};

// {4EC3FF22-490E-4BB5-8767-91CEB3BA3AB5}, in the byte order of the platform's GUID record.
const HOST_TOOLBAR_ID kToolbarId = {{0x22, 0xFF, 0xC3, 0x4E, 0x0E, 0x49, 0xB5, 0x4B, 0x87, 0x67, 0x91, 0xCE, 0xB3,
                                     0xBA, 0x3A, 0xB5}};

// Icons of the toolbar by image index: light and dark variants.
const int kToolbarIcons[6][2] = {{IDI_TB_MC_ON, IDI_TB_MC_ON_DARK},     {IDI_TB_MC_OFF, IDI_TB_MC_OFF_DARK},
                                 {IDI_TB_CALC, IDI_TB_CALC_DARK},       {IDI_TB_CLOSE, IDI_TB_CLOSE_DARK},
                                 {IDI_TB_MARGIN_RO, IDI_TB_MARGIN_RO_DARK}, {IDI_TB_POS_RO, IDI_TB_POS_RO_DARK}};

// 0x12 is the toolbar's check style 0x02 together with autosize 0x10; the plain buttons have
// autosize alone.
constexpr BYTE kStyleCheckAutosize = 0x12;
constexpr BYTE kStyleAutosize = 0x10;

// The resource string is used as a printf format, so it may hold at most one conversion, a %s. The
// result is cut to 1023 characters.
std::string FormatResString(int id, const std::string& argument) {
    const std::string format = LoadResString(id);
    char text[1024];
    snprintf(text, sizeof text, format.c_str(), argument.c_str());
    return text;
}

}  // namespace

// When the host gives no id the command stays unmapped, and callers that look its host id up must
// be ready for -1.
void RegisterModuleCommand(int localId) {
    if (!g_pluginModule) return;
    const int hostId = CallHost<host_entry::NewCommandId>();
    if (hostId >= 1) g_pluginModule->AddMenuMapEntry(hostId, localId);
}

// Also null late in the module's destructor, when the registry is already gone while the global
// still points at the module, so the result has to be tested on each call.
CVantrel_TableRegistry* GetTableRegistry() { return g_vantrelModule ? g_vantrelModule->GetRegistry() : nullptr; }

// ----- life cycle ------------------------------------------------------------------------------------

namespace {

// The dialogs' ports, telling the tables of the module's registry, whichever module is loaded when an
// order changes.
std::shared_ptr<ROLLOVER_PORTS> MakeModuleRolloverPorts() {
    // The registry is looked up at each call and not captured, because the ports are shared and
    // may outlive the module; with no registry the change is simply not announced.
    auto ports = std::make_shared<ROLLOVER_PORTS>(MakeRolloverDialogPorts());
    ports->notify = [](int kind, CVantrel_MoveOrder* order) {
        if (CVantrel_TableRegistry* registry = GetTableRegistry()) registry->Notify(kind, order);
    };
    return ports;
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order of this list.
// The registry takes a reference to the store and shares the ports, m_delivery holds plain
// pointers to the two clients, and the pass takes pointers to the store and the settings, so each
// of these has to be declared before its user.
CVantrel_Module::CVantrel_Module(HINSTANCE instance, MarginCallSender sendMarginCall)
    : CVemoPluginModule(instance),
      m_rolloverPorts(MakeModuleRolloverPorts()),
      m_storage(std::make_unique<CVantrel_StorageController>()),
      m_registry(std::make_unique<CVantrel_TableRegistry>(*m_storage, m_rolloverPorts)),
      m_frontClient(std::make_unique<CFrontClient>()),
      // The donors the settings name are the store's clients too.
      m_settings(std::make_unique<CVantrel_Settings>(
          [this](const FIRM_CLIENT& client) { m_storage->AddClient(client); })),
      m_mailClient(std::make_unique<CVantrel_MailClient>()),
      m_dbClient(std::make_unique<CVantrel_DBClient>(MarginCallKindToDbType)),
      m_delivery{m_dbClient.get(), m_mailClient.get()},
      m_sendMarginCall(sendMarginCall),
      m_pass(std::make_unique<CVantrel_MarginPass>(MARGIN_PASS_LINKS{
          m_storage.get(), m_settings.get(), [this]() { UpdateMenuState(); },
          [this](CVantrel_StatusChange* change) { m_registry->Notify(kNotifyStatusChange, change); },
          [this](bool on, int reason) { SwitchMarginCallMode(on, reason); }, sendMarginCall, m_delivery})) {
    // The module's windows are of the framework's plug-in class; start-up registers it.
    SetWindowClassStartup(RegisterPluginWindowClass);
    CreateEventBus();
    EnableAllMarkets();
    g_vantrelModule = this;
    SetNoticeSink(ShowNoticeInMessageWindow);
    ForgetSaidLines();
    // The registry was given this same ports object before its store was known. It shares the
    // object, so the store set here reaches the registry's windows too.
    m_rolloverPorts->storage = m_storage.get();
    m_closingPorts.store = m_storage.get();
    m_marginRolloverCommand = &RunMarginalRollover;
    m_closingPorts.closeRequests = &m_closeRequests;
    m_closingPorts.delivery = m_delivery;
}

// Runs after a normal shut-down as well as without one. In the first case the mail client and the
// database writer have been stopped already and are stopped a second time here.
CVantrel_Module::~CVantrel_Module() {
    ResetRolloverOrdersState();
    DestroyEventBus();
    m_snapshot.reset();
    // Shut-down stopped the mail client and told the terminal. Without a shut-down the module is being
    // unloaded under the loader lock: the channel goes without a word to the terminal.
    StopMailClient(true);
    StopDbWriter();
    // m_delivery and whoever was handed it still name these two clients, so nothing may send from
    // here on.
    m_mailClient.reset();
    m_dbClient.reset();
    // The workers that post notices have stopped.
    SetNoticeSink(nullptr);
    // The pass forgets its rows and its notes in the store while the store is there.
    m_pass->Clear();
    m_storage.reset();
    m_registry.reset();
    m_settings.reset();
    // Shut-down took the toolbar back from the host. A module unloaded without shut-down must not call
    // the host from under the loader lock, so its toolbar is left to the process.
    if (m_toolbar && !m_toolbar->IsDestroyed()) m_toolbar.release();
    // Deletes only a toolbar that was already destroyed on the host's side; after the release
    // above there is nothing left to delete.
    m_toolbar.reset();
    m_frontClient.reset();
    if (g_vantrelModule == this) {
        g_vantrelModule = nullptr;
    }
    // InitEx and RegisterCommands set these anew only when they get that far, so values left over
    // from this module would otherwise stay in force for the next one.
    g_notifyCommandId = -1;
    g_notifyTargetWindow = nullptr;
}

// The order of the steps matters: the settings are loaded before the menu and the toolbar are
// compared with them, and before the mail client and the database writer decide from them whether
// to run.
bool CVantrel_Module::InitEx(void* host, const HOST_FUNCTION_TABLE* functions, PLUGIN_CALLBACK_TABLE* callbacks,
                             const std::string& iniPath, int interfaceVersion, int extra, int* errorCode,
                             char* errorText, unsigned int errorTextSize) {
    // Emptied first so that the caller finds a valid string even if nothing is written later. The
    // size is tested too, since a zero-sized buffer has no room for the terminator.
    if (errorText && errorTextSize) errorText[0] = '\0';
    if (!CVemoPluginModule::InitEx(host, functions, callbacks, iniPath, interfaceVersion, extra, errorCode, errorText,
                                   errorTextSize)) {
        // The host does not shut down a module that did not start: what the failed start-up gave the
        // host (command ids, the menu, the toolbar band) is taken back here.
        DestroyToolbar();
        // The base's version is called by name: this class's own Shutdown would save last values
        // and the store, although the settings were never loaded.
        CVemoPluginModule::Shutdown();
        // With a null host menu UpdateMenuState returns at once and does not touch a menu that is
        // no longer there.
        m_hostMenu = nullptr;
        return false;
    }
    g_notifyTargetWindow = CFrontClient::GetHostWindow(1);
    m_settings->Load(GetIniFileName().c_str(), false);
    OfferCommandsOfTheSettings();

    int level = CVantrel_FileOnlyValues::GetDebugLevel(false);
    if (level != 0) {
        CFrontClient::ShowMessage(LoadResString(IDS_LOGGING_ENABLED).c_str(), 2, 1, GetModuleCaption(), "", false);
    }
    InitLogger(&level);

    StartMailClient();
    StartDbWriter();
    // The closing style "TypeS" shows windows split between two tables: without their window classes
    // the module does not start.
    if (CVantrel_FileOnlyValues::IsClosePositionStyleTypeS() && !RegisterSplitterClasses()) {
        // As for a failed framework start: what was started and given to the host is taken back, and
        // nothing is saved, since the host never shuts this module down.
        StopMailClient();
        StopDbWriter();
        ReleaseProtectedValueLibrary();
        CloseLogger();
        DestroyToolbar();
        CVemoPluginModule::Shutdown();
        m_hostMenu = nullptr;
        // The framework itself started, so any text it left is not the reason for this failure;
        // the caller gets false with an empty text.
        if (errorText && errorTextSize) errorText[0] = '\0';
        return false;
    }
    return true;
}

bool CVantrel_Module::RegisterSplitterClasses() {
    return RegisterSplitterWindowClasses(GetInstance()) && RegisterSplitContainerClass(GetInstance());
}

// Works from the outside inwards. The rollover timers go first so that no run starts during the
// shut-down, then the staged closing requests, the workers, the windows and the store. The base
// comes last, and its result is the answer.
bool CVantrel_Module::Shutdown() {
    KillPositionRolloverTimers();
    m_closeRequests.Clear();
    // The toolbar is taken from the host but the object stays; the destructor sees that it is
    // destroyed and can therefore delete it.
    if (m_toolbar) m_toolbar->Destroy();
    CVantrel_NoticeChannels::StopPairFileLoaders(5000);
    m_settings->SaveLastValues();
    m_snapshot.reset();
    StopMailClient();
    StopDbWriter();
    // The windows show the store's collections, so they have to be closed before SaveAndClear
    // empties the store.
    m_registry->CloseAll();
    m_registry->DestroyWindows();
    m_storage->SaveAndClear();
    CFrontClient::UnsubscribeHostData(kHostDataSetDatedValues);
    CFrontClient::UnsubscribeHostData(kHostDataSetCodeDates);
    // The password library the settings kept loaded goes with the module, here rather than when the
    // library itself is unloaded.
    ReleaseProtectedValueLibrary();
    CloseLogger();
    return CVemoPluginModule::Shutdown();
}

// ----- mail client and database writer ---------------------------------------------------------------

MailClientMode MailClientModeFromSettings() {
    // Stopped stands for two cases: sending by mail is off, or the server wants a login whose
    // password is not known. With mail on, authentication on and no password the result is
    // kMailClientStopped, not a client without a login.
    if (!CVantrel_NoticeChannels::GetSendMCByEMail()) return kMailClientStopped;
    if (!CVantrel_NoticeChannels::GetUseSmtpServerAuth()) return kMailClientWithoutLogin;
    return CVantrel_NoticeChannels::IsSmtpServerPwdKnown() ? kMailClientWithLogin : kMailClientStopped;
}

// Kind 0 is the margin calls and kind 1 the closing log. One of them is enough to start the
// writer, but without a known password the plan stays at its default, not to start. With only the
// closing log on, start is true and marginCallTable stays empty.
DB_WRITER_PLAN DbWriterPlanFromSettings() {
    DB_WRITER_PLAN plan;
    const bool marginCalls = CVantrel_NoticeChannels::GetSaveToDB(0);
    const bool closings = CVantrel_NoticeChannels::GetSaveToDB(1);
    if ((!marginCalls && !closings) || !CVantrel_NoticeChannels::IsDbPwdKnown()) return plan;
    plan.start = true;
    if (marginCalls) plan.marginCallTable = CVantrel_NoticeChannels::GetDBTableName(0);
    if (closings) plan.closingLogTable = CVantrel_NoticeChannels::GetDBTableName(1);
    return plan;
}

// The mode is recorded before it is tested, so a decision not to run is remembered as well.
void CVantrel_Module::StartMailClient() {
    m_mailClientMode = MailClientModeFromSettings();
    if (!m_mailClient || m_mailClientMode == kMailClientStopped) return;
    m_mailClient->StartBySettings();
}

// The recorded mode is reset even when there is no client. Only the destructor asks for a silent
// stop.
void CVantrel_Module::StopMailClient(bool silently) {
    m_mailClientMode = kMailClientStopped;
    if (m_mailClient) m_mailClient->Stop(silently);
}

void CVantrel_Module::StartDbWriter() {
    m_dbWriter = DbWriterPlanFromSettings();
    if (!m_dbClient || !m_dbWriter.start) return;
    // Records the writer could not write are kept beside the journal until the next start.
    std::string keeping = CVantrel_StorageController::GetJournalPath();
    // The keeping file takes the journal's directory, separator included: a journal at
    // D:\data\journal.txt gives D:\data\VantrelDB.dat. A path without a separator gives an empty
    // file name.
    const size_t slash = keeping.find_last_of("\\/");
    keeping = slash == std::string::npos ? std::string() : keeping.substr(0, slash + 1) + "VantrelDB.dat";
    m_dbClient->SetKeepingFile(keeping);
    const std::string& mcTable = m_dbWriter.marginCallTable;
    const std::string& logTable = m_dbWriter.closingLogTable;
    // An empty table name is passed as null, which stands for no table of that kind.
    m_dbClient->Start(CVantrel_NoticeChannels::GetDbDSN(), CVantrel_NoticeChannels::GetDbLogin(),
                      CVantrel_NoticeChannels::GetDbPwd(), mcTable.empty() ? nullptr : mcTable.c_str(),
                      logTable.empty() ? nullptr : logTable.c_str());
}

void CVantrel_Module::StopDbWriter() {
    m_dbWriter = DB_WRITER_PLAN();
    if (m_dbClient) m_dbClient->Stop();
}

// ----- version, commands, menu and toolbar -------------------------------------------------------------

bool CVantrel_Module::CheckHostVersion(int interfaceVersion, int extra, int* errorCode, char* errorText,
                                       unsigned int errorTextSize) {
    // The version number alone is not enough: a host may report the expected version and still
    // lack this entry of the function table. Such a host counts as too old, as does one with a
    // lower number; a different number with the entry present counts as not supported.
    const bool hasNewestEntry = HasHostEntry<host_entry::GetMaxOrderQty>();
    if (interfaceVersion == kHostInterfaceVersion && hasNewestEntry) return true;
    // The base still decides whether the start goes on; only its error text is replaced below.
    const bool result = CVemoPluginModule::CheckHostVersion(interfaceVersion, extra, errorCode, errorText, errorTextSize);
    std::string text;
    if (interfaceVersion < kHostInterfaceVersion || !hasNewestEntry) {
        text = FormatResString(IDS_HOST_TOO_OLD, GetModuleVersionString(GetInstance(), "ProductVersion"));
    } else {
        text = FormatResString(IDS_HOST_NOT_SUPPORTED, GetModuleVersionString(nullptr, "FileVersion"));
    }
    CopyTextToBuffer(errorText, errorTextSize, text.c_str());
    return result;
}

// The notification id is kept in a global as well as in the map: the global holds the host's id,
// and the map leads from it back to ID_CMD_THREAD_NOTIFY. Without an id from the host the global
// keeps its earlier value.
void CVantrel_Module::RegisterCommands() {
    const int notifyId = CallHost<host_entry::NewCommandId>();
    if (notifyId > 0) {
        g_notifyCommandId = notifyId;
        AddMenuMapEntry(notifyId, ID_CMD_THREAD_NOTIFY);
    }
    for (int localId : kExtraCommands) RegisterModuleCommand(localId);
}

// Has to read the same settings that AddMenu and AddToolbar test. A new optional command needs a
// field here and a place in the comparisons of OfferCommandsOfTheSettings, or a change of its
// setting leaves the old menu or toolbar standing.
CVantrel_Module::OFFERED_COMMANDS CVantrel_Module::CommandsOffered() {
    OFFERED_COMMANDS offered;
    offered.marginRollover = CVantrel_FileOnlyValues::IsClosePositionStyleTypeS();
    offered.positionRollover = CVantrel_RolloverOptions::GetRolloverSpot();
    offered.fxRollover = IsFxRolloverEnabled();
    offered.bigButtons = CSettings::GetToolbarBigButtons();
    return offered;
}

// The FX rollover has no toolbar button and the button size does not concern the menu, so each is
// compared on one side only. If fxRollover alone changes, the menu is rebuilt and the toolbar left
// as it is.
void CVantrel_Module::OfferCommandsOfTheSettings() {
    const OFFERED_COMMANDS now = CommandsOffered();
    const OFFERED_COMMANDS& menu = m_menuBuiltFor;
    if (now.marginRollover != menu.marginRollover || now.positionRollover != menu.positionRollover ||
        now.fxRollover != menu.fxRollover) {
        // AddMenu creates a host menu under the same caption and does not remove an earlier one,
        // so that has to happen here.
        CallHost<host_entry::RemoveMenu>(kModuleCaption);
        AddMenu();
    }
    const OFFERED_COMMANDS& toolbar = m_toolbarBuiltFor;
    if (now.marginRollover != toolbar.marginRollover || now.positionRollover != toolbar.positionRollover ||
        now.bigButtons != toolbar.bigButtons) {
        // Comes after the menu because AddToolbar reads the calculator's caption from it. The old
        // toolbar is destroyed inside the call.
        AddToolbar();
    }
}

bool CVantrel_Module::AddMenu() {
    m_hostMenu = nullptr;
    // Recorded before anything can fail, so a failed build is not repeated by
    // OfferCommandsOfTheSettings until a setting changes.
    m_menuBuiltFor = CommandsOffered();
    if (m_menu) DestroyMenu(m_menu);
    m_menu = LoadMenuFromResource(IDR_MAIN_MENU);
    // A missing menu resource counts as success and leaves the module without a host menu; a
    // resource without a popup, or a refusal by the host, counts as failure.
    if (!m_menu) return true;
    HMENU popup = IsMenu(m_menu) ? GetSubMenu(m_menu, 0) : nullptr;
    if (!popup) return false;
    HMENU hostMenu = CallHost<host_entry::CreateMenu>(kModuleCaption);
    if (!hostMenu) return false;
    if (!CopyMenuToHost(popup, hostMenu)) {
        // The copy may have stopped half-way, so the whole host menu is removed again.
        CallHost<host_entry::RemoveMenu>(kModuleCaption);
        return false;
    }
    m_hostMenu = hostMenu;
    // Works on the host's copy, whose items go by host ids; -1 means the command has none and
    // there is nothing to delete. The module's own m_menu keeps all its items.
    auto removeItem = [this](int localId) {
        const int hostId = LocalIdToHostId(localId);
        if (hostId != -1) DeleteMenu(m_hostMenu, static_cast<UINT>(hostId), MF_BYCOMMAND);
    };
    if (!CVantrel_RolloverOptions::GetRolloverSpot()) removeItem(ID_CMD_POSITION_ROLLOVER);
    if (!IsFxRolloverEnabled()) removeItem(ID_CMD_FX_ROLLOVER);
    if (!CVantrel_FileOnlyValues::IsClosePositionStyleTypeS()) removeItem(ID_CMD_MARGIN_ROLLOVER);
    return true;
}

void CVantrel_Module::DestroyToolbar() {
    if (!m_toolbar) return;
    m_toolbar->Destroy();
    m_toolbar.reset();
}

// The index in kToolbarIcons is also the image number given to the buttons, so a change in the
// order of that table has to be followed in the add calls and in UpdateMenuState.
bool CVantrel_Module::AddToolbar() {
    DestroyToolbar();
    m_toolbarBuiltFor = CommandsOffered();
    const int size = CSettings::GetToolbarBigButtons() ? 32 : 16;
    HICON icons[6] = {};
    for (int i = 0; i < 6; ++i) {
        icons[i] = static_cast<HICON>(LoadThemedImage(kToolbarIcons[i][0], kToolbarIcons[i][1], size, IMAGE_ICON));
    }
    m_toolbar = std::make_unique<CFrontToolbar>(kToolbarId, size, icons, 6);
    // The handles are destroyed as soon as the toolbar is constructed, so its constructor has to
    // copy the icons and must not keep the handles. An icon that failed to load is null and is
    // skipped.
    for (HICON icon : icons) {
        if (icon) DestroyIcon(icon);
    }

    std::vector<TOOLBAR_BUTTON> buttons;
    // The button carries the host's id, so the command must have been given one before the toolbar
    // is built.
    auto add = [&](int image, int localId, BYTE style, const std::string& text) {
        TOOLBAR_BUTTON button = {};
        button.button.iBitmap = image;
        button.button.idCommand = LocalIdToHostId(localId);
        button.button.fsState = TBSTATE_ENABLED;
        button.button.fsStyle = style;
        button.text = text;
        buttons.push_back(button);
    };
    // Starts with image 1, the icon for the mode being off; UpdateMenuState changes it to image 0
    // when the mode is on.
    add(1, ID_CMD_MARGIN_CALL_MODE, kStyleCheckAutosize, "Margin Call");
    char calculator[129] = {};
    if (m_menu && GetSubMenu(m_menu, 0)) {
        // Read from the module's own menu, up to 128 characters. Without a menu the caption stays
        // empty.
        GetMenuStringA(GetSubMenu(m_menu, 0), ID_CMD_CALCULATOR, calculator, sizeof calculator, MF_BYCOMMAND);
    }
    add(2, ID_CMD_CALCULATOR, kStyleAutosize, calculator);
    add(3, ID_CMD_CLOSE_POSITIONS, kStyleAutosize, LoadResString(IDS_TB_CLOSING_POSITIONS));
    if (CVantrel_FileOnlyValues::IsClosePositionStyleTypeS()) {
        add(4, ID_CMD_MARGIN_ROLLOVER, kStyleAutosize, LoadResString(IDS_TB_MARGINAL_ROLLOVER));
    }
    // Image numbers are fixed and do not move up when a button is left out: with the position
    // rollover on and the margin rollover off the buttons use images 1, 2, 3 and 5.
    if (CVantrel_RolloverOptions::GetRolloverSpot()) {
        add(5, ID_CMD_POSITION_ROLLOVER, kStyleAutosize, LoadResString(IDS_TB_POSITION_ROLLOVER));
    }
    m_toolbar->LoadDarkImageList(GetInstance(), size == 32 ? IDP_TB_STRIP32 : IDP_TB_STRIP16, 0, 0);
    return m_toolbar->Create(GetModuleCaption(), buttons.data(), static_cast<int>(buttons.size()));
}

bool CVantrel_Module::IsCommandAvailable(int localId) const {
    // A start time of zero means that no margin pass is running. During a pass the calculator, the
    // closing, the rollovers and the mode switch are unavailable, while the two journal windows
    // stay open to the user.
    const bool noPass = m_pass->GetPassStartTime() == 0;
    switch (localId) {
        case ID_CMD_ROLLOVER_ORDERS: return IsMarketEnabled(kStockMarketId) || IsMarketEnabled(kFxMarketId);
        case ID_CMD_STATUS_CHANGES: return true;
        case ID_CMD_CALCULATOR:
        case ID_CMD_CLOSE_POSITIONS: return noPass;
        case ID_CMD_MARGIN_CALL_MODE:
            // Offline mode stands in for a connection, but at least one kind of sending must be
            // enabled in either case.
            return noPass && (CFrontClient::IsConnected() || CVantrel_FileOnlyValues::GetOfflineMode()) &&
                   CVantrel_Settings::IsAnySendEnabled(0);
        case ID_CMD_POSITION_ROLLOVER:
            return noPass && CVantrel_RolloverOptions::GetRolloverSpot() && IsMarketEnabled(kStockMarketId);
        case ID_CMD_MARGIN_ROLLOVER:
            return noPass && CVantrel_FileOnlyValues::IsClosePositionStyleTypeS() && IsMarketEnabled(kStockMarketId);
        case ID_CMD_FX_ROLLOVER: return noPass && IsFxRolloverEnabled() && IsMarketEnabled(kFxMarketId);
        // A new command stays disabled until it gets a case here.
        default: return false;
    }
}

void CVantrel_Module::UpdateMenuState() {
    // Without a host menu the toolbar is not updated either.
    if (!m_hostMenu) return;
    const int modeHostId = LocalIdToHostId(ID_CMD_MARGIN_CALL_MODE);
    if (modeHostId != -1) {
        CheckMenuItem(m_hostMenu, static_cast<UINT>(modeHostId),
                      MF_BYCOMMAND | (IsMarginCallModeOn() ? MF_CHECKED : MF_UNCHECKED));
    }
    if (m_toolbar) {
        m_toolbar->SetButtonImage(ID_CMD_MARGIN_CALL_MODE, false, IsMarginCallModeOn() ? 0 : 1);
        m_toolbar->CheckButton(ID_CMD_MARGIN_CALL_MODE, false, IsMarginCallModeOn());
    }
    static const int kCommands[] = {ID_CMD_ROLLOVER_ORDERS, ID_CMD_MARGIN_CALL_MODE, ID_CMD_CALCULATOR,
                                    ID_CMD_POSITION_ROLLOVER, ID_CMD_FX_ROLLOVER, ID_CMD_CLOSE_POSITIONS,
                                    ID_CMD_MARGIN_ROLLOVER};
    // Only the commands in this array are evaluated again; one with a case in IsCommandAvailable
    // but no entry here would keep its old state.
    for (int localId : kCommands) {
        SetMenuItemEnabled(localId, IsCommandAvailable(localId) && IsCommandBuilt(localId), false);
    }
    // Always available once its window exists; until then it must not look usable.
    if (!IsCommandBuilt(ID_CMD_STATUS_CHANGES)) SetMenuItemEnabled(ID_CMD_STATUS_CHANGES, false, false);
}

// Reached from the margin pass as well as from the user's command, with the reason as a number: 0
// by hand, 1 by schedule, 2 because of the connection.
void CVantrel_Module::SwitchMarginCallMode(bool on, int reason) {
    const bool changed = m_pass->SetMarginCallMode(on);
    const int modeHostId = LocalIdToHostId(ID_CMD_MARGIN_CALL_MODE);
    if (m_hostMenu && modeHostId != -1) {
        CheckMenuItem(m_hostMenu, static_cast<UINT>(modeHostId), MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    }
    // The menu's check is set before this return, so it is right even when the mode was already
    // the one asked for. The message and the refresh follow a real change only.
    if (!changed) return;
    int reasonId = 0;
    switch (reason) {
        case 0: reasonId = IDS_MC_REASON_MANUAL; break;
        case 1: reasonId = IDS_MC_REASON_SCHEDULE; break;
        case 2: reasonId = IDS_MC_REASON_CONNECTION; break;
    }
    // An unknown reason gives an empty text, and the message is still shown. The mode strings are
    // printf formats with room for this one %s, and the result is cut to 128 characters.
    const std::string reasonText = reasonId ? LoadResString(reasonId) : std::string();
    char text[129];
    snprintf(text, sizeof text, LoadResString(on ? IDS_MC_MODE_STARTED : IDS_MC_MODE_STOPPED).c_str(),
             reasonText.c_str());
    CFrontClient::ShowMessage(text, 3, 1, GetModuleCaption(), "Margin Call", false);
    UpdateMenuState();
    // Passes that start now should work on fresh data and current templates; switching off needs
    // neither.
    if (on) {
        CallHost<host_entry::RequestDataRefresh>();
        m_settings->ReloadTemplates(false);
    }
}

const char* CVantrel_Module::GetBaseCurrency() {
    return m_storage->GetBaseCurrency(CSettings::GetCurrencyForCrossRate());
}

// ----- table windows and dialogs -----------------------------------------------------------------------

INT_PTR CVantrel_Module::RestoreWindows(void*, void* title, void*, void* stream, int size) {
    // Each return path below has to close the stream again with EndStateStream.
    CallHost<host_entry::BeginStateStream>(stream, size);
    int version = 0;
    ReadLayoutInt(&version);
    // Set before the window is restored, because the window reads its own state from the same
    // stream and two layout versions are accepted.
    g_savedDesktopVersion = version;
    if (version != kSavedDesktopVersion && version != kSavedDesktopVersionOld) {
        CallHost<host_entry::EndStateStream>();
        return 0;
    }
    int windowType = 0;
    HWND window = nullptr;
    // If the stream ends before the type, no window is made and the host gets 0.
    if (ReadLayoutInt(&windowType)) {
        window = m_registry->RestoreWindow(windowType, true, static_cast<const char*>(title));
    }
    CallHost<host_entry::EndStateStream>();
    return reinterpret_cast<INT_PTR>(window);
}

int CVantrel_Module::CreateTableWindow(int typeId, CTablePlugin* table) {
    // The condition covers both parts: 0 is returned when there is no registry as well as when no
    // window was made.
    return m_registry && m_registry->CreateTableWindow(typeId, table) ? 1 : 0;
}

void CVantrel_Module::OnTableWindowClosed(CTablePlugin* table, int value) {
    // The registry is already gone in the last part of the destructor, hence the test here and in
    // the dialog callbacks. A non-zero value asks for the window object to be deleted too.
    if (m_registry) m_registry->OnWindowClosed(table, value != 0);
}

void CVantrel_Module::OnDialogRegistered(CYPluginDialog* dialog) {
    CVemoPluginModule::OnDialogRegistered(dialog);
    // Listed after the base has registered the dialog; the registry needs the entry to close open
    // dialogs at shut-down.
    if (m_registry) m_registry->AddWindow(dialog);
}

void CVantrel_Module::OnDialogUnregistered(CYPluginDialog* dialog) {
    CVemoPluginModule::OnDialogUnregistered(dialog);
    if (m_registry) m_registry->RemoveWindow(dialog, 0);
}
