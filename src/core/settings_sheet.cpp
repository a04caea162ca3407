/*
 * Fills the host's request with settings pages built from one constant table. BuildSettingsPages
 * walks the table in order, skips rows that do not apply, creates a window for each row left under
 * its parent's window and appends a record to a static list, whose address and length go into the
 * request. A page of a closed market is still created, but marked as unavailable. Parents are
 * named by row index, and handles and failure marks are kept under the same index. The pending
 * set, the written flag and the client source are reset before the first page is made.
 */
#include "core/settings_sheet.h"

#include <set>
#include <string>

#include "closing/ui/closing_pages.h"
#include "rollover/ui/pages/margin_rollover_pages.h"
#include "rollover/ui/pages/fx_rollover_pages.h"
#include "rollover/ui/pages/rollover_pages.h"
#include "core/vantrel_module.h"
#include "framework/host/resources.h"
#include "framework/support/logger.h"
#include "margincall/ui/deriv_kind_pages.h"
#include "margincall/ui/discounts_schema_page.h"
#include "margincall/ui/margin_call_pages.h"
#include "margincall/ui/other_schemas_page.h"
#include "margincall/ui/uid_sending_page.h"
#include "model/market_table.h"
#include "resources/mc_spot_pages_ids.h"
#include "resources/resource.h"
#include "settings/ui/settings_pages.h"
#include "settings/vantrel_settings.h"

namespace {

// When a page's feature is usable.
enum class Gate { Always, Group, Stock, Derivatives, Fx, StockOrFx };

constexpr int kPageIconNormal = 517;
constexpr int kPageIconTheme2 = 516;

// The button-image tables of the pages that have buttons with icons.
const PAGE_BUTTON_IMAGE kDiscountsSchemaImages[] = {{1283, kPageIconNormal, kPageIconTheme2},
                                                    {1284, kPageIconNormal, kPageIconTheme2},
                                                    {1285, kPageIconNormal, kPageIconTheme2},
                                                    {1286, kPageIconNormal, kPageIconTheme2},
                                                    {0, 0, 0}};
const PAGE_BUTTON_IMAGE kOtherSchemasImages[] = {{1283, kPageIconNormal, kPageIconTheme2},
                                                 {1284, kPageIconNormal, kPageIconTheme2},
                                                 {1285, kPageIconNormal, kPageIconTheme2},
                                                 {1287, kPageIconNormal, kPageIconTheme2},
                                                 {0, 0, 0}};
const PAGE_BUTTON_IMAGE kDerivativesCallImages[] = {{1440, kPageIconNormal, kPageIconTheme2}, {0, 0, 0}};
const PAGE_BUTTON_IMAGE kAdequacyImages[] = {{1322, kPageIconNormal, kPageIconTheme2},
                                             {1328, kPageIconNormal, kPageIconTheme2},
                                             {0, 0, 0}};

// The pages of the derivatives-market margin-call kinds.
const SETTINGS_PAGE_FEATURE kNegFundsFeature = {NegFundBalancePage_DialogProc, NegFundBalancePage_Load,
                                                NegFundBalancePage_Enable, NegFundBalancePage_Validate,
                                                NegFundBalancePage_Save};
const SETTINGS_PAGE_FEATURE kAdequacyFundsFeature = {AdequacyFundsPage_DialogProc, AdequacyFundsPage_Load,
                                                     AdequacyFundsPage_Enable, AdequacyFundsPage_Validate,
                                                     AdequacyFundsPage_Save};
// Only load and save tell this page from the one above, so a change to the shared functions
// reaches both.
const SETTINGS_PAGE_FEATURE kAdequacyFundsOpenFeature = {AdequacyFundsPage_DialogProc, AdequacyFundsOpenPosPage_Load,
                                                         AdequacyFundsPage_Enable, AdequacyFundsPage_Validate,
                                                         AdequacyFundsOpenPosPage_Save};
const SETTINGS_PAGE_FEATURE kLiquidityRatioFeature = {LiquidityRatioPage_DialogProc, LiquidityRatioPage_Load,
                                                      LiquidityRatioPage_Enable, LiquidityRatioPage_Validate,
                                                      LiquidityRatioPage_Save};
// Built like the adequacy pair, except that its template is 181 and the other's is 180. The shared
// procedure, enabling and validation run on both, so a control they use has to exist in both
// templates.
const SETTINGS_PAGE_FEATURE kPlannedLiquidityRatioFeature = {
    LiquidityRatioPage_DialogProc, PlannedLiquidityRatioPage_Load, LiquidityRatioPage_Enable,
    LiquidityRatioPage_Validate, PlannedLiquidityRatioPage_Save};
const SETTINGS_PAGE_FEATURE kCompositeFeature = {CompositeCriterionPage_DialogProc, CompositeCriterionPage_Load,
                                                 CompositeCriterionPage_Enable, CompositeCriterionPage_Validate,
                                                 CompositeCriterionPage_Save};
const SETTINGS_PAGE_FEATURE kGrossLimitFeature = {GrossLimitPage_OnCommand, GrossLimitPage_Init, GrossLimitPage_Enable,
                                                  GrossLimitPage_Validate, GrossLimitPage_Save};
const SETTINGS_PAGE_FEATURE kRiskParamFeature = {RiskParamPage_DialogProc, RiskParamPage_Load, RiskParamPage_Enable,
                                                 RiskParamPage_Validate, RiskParamPage_Save};
const SETTINGS_PAGE_FEATURE kDiscountsSchemaPage = {DiscountsSchemaPage_DialogProc, DiscountsSchemaPage_Load,
                                                   DiscountsSchemaPage_Enable, DiscountsSchemaPage_Validate,
                                                   DiscountsSchemaPage_Save};
const SETTINGS_PAGE_FEATURE kOtherSchemasPage = {OtherSchemasPage_DialogProc, OtherSchemasPage_Load,
                                                OtherSchemasPage_Enable, OtherSchemasPage_Validate,
                                                OtherSchemasPage_Save};
const SETTINGS_PAGE_FEATURE kUidSendingPage = {UidSendingPage_DialogProc, UidSendingPage_Load, UidSendingPage_Enable,
                                               UidSendingPage_Validate, UidSendingPage_Save};

// The closing pages.
const SETTINGS_PAGE_FEATURE kClosingSwitches = {ClosingSwitchesPage_DlgProc, ClosingSwitchesPage_Load,
                                                ClosingSwitchesPage_Enable, ClosingSwitchesPage_Validate,
                                                ClosingSwitchesPage_Save};
const SETTINGS_PAGE_FEATURE kCloseTemplates = {CloseTemplatesPage_DlgProc, CloseTemplatesPage_Load,
                                               CloseTemplatesPage_Enable, CloseTemplatesPage_Validate,
                                               CloseTemplatesPage_Save};
const SETTINGS_PAGE_FEATURE kCloseOrderParams = {CloseOrderParamsPage_DlgProc, CloseOrderParamsPage_Load,
                                                 CloseOrderParamsPage_Enable, CloseOrderParamsPage_Validate,
                                                 CloseOrderParamsPage_Save};
const SETTINGS_PAGE_FEATURE kFxMarketParams = {FxMarketParamsPage_DlgProc, FxMarketParamsPage_Load,
                                               FxMarketParamsPage_Enable, FxMarketParamsPage_Validate,
                                               FxMarketParamsPage_Save};

// One row of the page tree. The rows are constants, so what depends on the running module, such as
// open markets and the closing style, is decided by BuildSettingsPages each time the sheet is
// built.
struct PageSpec {
    int parent;  // the row of the page's parent in this table; -1 for the root
    int titleId; // 0: the module's name
    int templateId;
    Gate gate;
    const SETTINGS_PAGE_FEATURE* feature;  // null: not supplied yet
    // No length goes with the pointer; each table ends with an all-zero row, which has to stay
    // last. Null for a page without images.
    const PAGE_BUTTON_IMAGE* images;
    // Has to be set for the whole subtree: a skipped row is not marked missing, so a child left
    // without the flag would be created with a null parent.
    bool typeSOnly;  // listed only with the "TypeS" closing style
};

// Tree order; parents come before their pages.
const PageSpec kPages[] = {
    {-1, 0, IDD_SETTINGS_GROUP_PAGE, Gate::Group, nullptr, nullptr, false},                        // 0
    {0, IDS_PAGE_SENDING_MC, 110, Gate::Always, &kSendingMarginCallsPage, nullptr, false},                          // 1
    {1, IDS_PAGE_SPOT_MC_TYPES, IDD_SETTINGS_GROUP_PAGE, Gate::Group, nullptr, nullptr, false},    // 2
    {2, IDS_PAGE_DISCOUNTS_SCHEMA, IDD_DISCOUNTS_SCHEMA_PAGE, Gate::Always, &kDiscountsSchemaPage,
     kDiscountsSchemaImages, false},                                                               // 3
    {2, IDS_PAGE_OTHER_SCHEMAS, IDD_OTHER_SCHEMAS_PAGE, Gate::StockOrFx, &kOtherSchemasPage, kOtherSchemasImages,
     false},                                                                                       // 4
    {1, IDS_PAGE_DERIV_MC_TYPES, IDD_SETTINGS_GROUP_PAGE, Gate::Group, nullptr, nullptr, false},   // 5
    {5, IDS_MC_NEG_FUNDS, 178, Gate::Derivatives, &kNegFundsFeature, kDerivativesCallImages, false},
    {5, IDS_PAGE_ADEQUACY_FUNDS, 179, Gate::Derivatives, &kAdequacyFundsFeature, kAdequacyImages, false},
    {5, IDS_PAGE_ADEQUACY_FUNDS_OPEN, 179, Gate::Derivatives, &kAdequacyFundsOpenFeature, kAdequacyImages, false},
    {5, IDS_PAGE_LIQUIDITY_RATIO, 180, Gate::Derivatives, &kLiquidityRatioFeature, kDerivativesCallImages, false},
    {5, IDS_PAGE_PLANNED_LIQUIDITY_RATIO, 181, Gate::Derivatives, &kPlannedLiquidityRatioFeature, kDerivativesCallImages, false},
    {5, IDS_MC_COMPOSITE, 182, Gate::Derivatives, &kCompositeFeature, kDerivativesCallImages, false},
    {5, IDS_MC_GROSS_EXCESS, 206, Gate::Derivatives, &kGrossLimitFeature, kDerivativesCallImages, false},
    {5, IDS_MC_ARBITRARY_PARAM, 183, Gate::Derivatives, &kRiskParamFeature, kDerivativesCallImages, false},
    {1, IDS_PAGE_SENDING_EMAIL, 123, Gate::Always, &kEmailSendingPage, nullptr, false},
    {1, IDS_PAGE_SENDING_UID, IDD_UID_SENDING_PAGE, Gate::Always, &kUidSendingPage, nullptr, false},
    {0, IDS_TB_POSITION_ROLLOVER, 114, Gate::Stock, &kPositionRolloverPage, nullptr, false},                   // 16
    {16, IDS_PAGE_ROLLOVER_PARAMS, 137, Gate::Stock, &kPosRolloverParamsPage, nullptr, false},
    {16, IDS_PAGE_ORDER_PARAMS, 197, Gate::Stock, &kPosOrderParamsPage, nullptr, false},
    {16, IDS_PAGE_CLASSES_INSTRUMENTS, 126, Gate::Stock, &kClassesInstrumentsPage, nullptr, false},
    {16, IDS_PAGE_INTERNAL_CLOSING, 138, Gate::Stock, &kInternalClosingPage, nullptr, false},
    {0, IDS_PAGE_FX_ROLLOVER, 160, Gate::Fx, &kFxPositionRolloverPage, nullptr, false},            // 21
    {21, IDS_PAGE_ROLLOVER_PARAMS, 191, Gate::Fx, &kFxRolloverParamsPage, nullptr, false},
    {21, IDS_PAGE_CLASSES_INSTRUMENTS, 192, Gate::Fx, &kFxClassesPage, nullptr, false},
    {0, IDS_TB_CLOSING_POSITIONS, 143, Gate::Always, &kClosingSwitches, nullptr, false},                     // 24
    {24, IDS_PAGE_TEMPLATES, 186, Gate::Always, &kCloseTemplates, nullptr, false},
    {24, IDS_PAGE_ORDER_PARAMS, 145, Gate::Always, &kCloseOrderParams, nullptr, false},
    {24, IDS_PAGE_FX_MARKET_PARAMS, 168, Gate::Always, &kFxMarketParams, nullptr, false},
    {0, IDS_PAGE_MARGIN_ROLLOVER, 205, Gate::Stock, &kMarginRolloverPage, nullptr, true},          // 28
    {28, IDS_PAGE_PHASE_1, IDD_SETTINGS_GROUP_PAGE, Gate::Group, nullptr, nullptr, true},          // 29
    {29, IDS_PAGE_ROLLOVER_PARAMS, 159, Gate::Stock, &kRolloverPhase1Page, nullptr, true},
    {29, IDS_PAGE_ORDER_PARAMS, 203, Gate::Stock, &kRolloverPhase1OrdersPage, nullptr, true},
    {28, IDS_PAGE_PHASE_2, IDD_SETTINGS_GROUP_PAGE, Gate::Group, nullptr, nullptr, true},          // 32
    {32, IDS_PAGE_ROLLOVER_PARAMS, 163, Gate::Stock, &kRolloverPhase2Page, nullptr, true},
    {32, IDS_PAGE_ORDER_PARAMS, 204, Gate::Stock, &kRolloverPhase2OrdersPage, nullptr, true},
    {0, IDS_PAGE_DATA_STORAGE, 125, Gate::Always, &kDataStoragePage, nullptr, false},
};
constexpr int kPageCount = static_cast<int>(sizeof kPages / sizeof kPages[0]);
// Guards the hand-written row numbers: adding or removing a row stops the build here. It checks
// the count alone, so parents have to be renumbered by hand. A row inserted before 16, for
// example, moves the stock rollover page to 17, and its four pages then have to name 17 as their
// parent; 21, 24, 28, 29 and 32 shift in the same way.
static_assert(kPageCount == 36, "the sheet's pages");

// Tells whether a gate's market is enabled at the moment of the call. Group falls to the default
// and gives true, so the caller has to rule groups out itself before it treats a page as live.
bool IsOpen(Gate gate) {
    switch (gate) {
        case Gate::Stock: return IsMarketEnabled(kStockMarketId);
        case Gate::Derivatives: return IsMarketEnabled(kDerivativesMarketId);
        case Gate::Fx: return IsMarketEnabled(kFxMarketId);
        case Gate::StockOrFx: return IsMarketEnabled(kStockMarketId) || IsMarketEnabled(kFxMarketId);
        default: return true;
    }
}

// The host is given the address of these records, so they live in a static rather than in
// BuildSettingsPages. That address holds until the next build clears and refills the list.
std::vector<SETTINGS_PAGE>& PageList() {
    static std::vector<SETTINGS_PAGE> pages;
    return pages;
}

// The margin pass's clients, as the "Sending margin calls" page reads them.
bool WatchPassClients(void* reader, void (*copy)(void* reader)) {
    if (!g_vantrelModule) return false;
    g_vantrelModule->WatchPassClients(reader, copy);
    return true;
}
void ForgetPassClientsReader(void* reader) {
    if (g_vantrelModule) g_vantrelModule->ForgetPassClientsReader(reader);
}
// Returns a set of its own, so the caller can keep it while the pass goes on; without a module the
// set is empty.
std::set<FIRM_CLIENT_TAG> PassClients() {
    return g_vantrelModule ? g_vantrelModule->GetPassClientSet().ToSet() : std::set<FIRM_CLIENT_TAG>();
}
// Static storage matters, as only the address is handed to SetPassClientsSource. The order of the
// three functions is the order of the struct's members.
const PASS_CLIENTS_SOURCE kPassClients = {WatchPassClients, ForgetPassClientsReader, PassClients};

}  // namespace

// Works in table order and goes on after a page fails, so one bad template costs that page and its
// children, not the sheet. A null caption gives the root an empty title.
int BuildSettingsPages(SETTINGS_PAGES_REQUEST& request, CVantrel_Settings* settings,
                       const CVantrel_StorageController* storage, const char* caption) {
    // Done before any page is created, so a page that asks for the clients while it is being made
    // already has a source.
    SetPassClientsSource(&kPassClients);
    // A page made reads the settings it will be handed, as its load does.
    const SettingsInUse inUse(settings);
    std::vector<SETTINGS_PAGE>& list = PageList();
    std::set<HWND>& pending = SettingsPagesAwaitingSave();
    // Ends the life of the records from the previous request; a pointer the host kept from it must
    // not be read any more.
    list.clear();
    pending.clear();
    SettingsSheetWritten() = false;
    const bool typeS = CVantrel_FileOnlyValues::IsClosePositionStyleTypeS();
    // Indexed by table row, not by position in the list, because skipped rows make the two differ.
    // Without the TypeS style rows 28 to 34 are left out, so the data storage page is row 35 but
    // element 28 of the list when every other page was created.
    HWND windows[kPageCount] = {};
    bool missing[kPageCount] = {};
    std::string missingTitles;
    for (int i = 0; i < kPageCount; ++i) {
        const PageSpec& spec = kPages[i];
        if (spec.typeSOnly && !typeS) continue;
        SETTINGS_PAGE page = {};
        const std::string title = spec.titleId ? LoadResString(spec.titleId) : std::string(caption ? caption : "");
        // A page under one the host could not create cannot be shown either.
        if (spec.parent >= 0 && missing[spec.parent]) {
            // The mark passes down the tree, because the parent's row was handled earlier: if row
            // 28 fails, row 29 is marked, and then 30 and 31. These pages are neither logged nor
            // named to the user; only the page that failed itself is.
            missing[i] = true;
            continue;
        }
        const bool group = spec.gate == Gate::Group;
        // A live page needs three things: it is not a group, it has a feature and its market is
        // open. The rest of the loop still runs for a page that fails this, so it keeps its place
        // in the tree.
        const bool available = !group && spec.feature && IsOpen(spec.gate);
        const int templateId = spec.feature ? spec.templateId : IDD_SETTINGS_GROUP_PAGE;
        CopyPageTitle(page.title, title.c_str());
        // The root and the two market-type groups under "Sending margin calls" are handed no settings.
        page.context = group && spec.parent <= 1 ? nullptr : settings;
        // Never null for a child here, since a failed parent has already ended this pass of the
        // loop and a skipped parent has its children skipped too.
        page.parent = spec.parent >= 0 ? windows[spec.parent] : nullptr;
        // The margin rollover's group page keeps its own procedure on a closed market: its comment flags
        // live in it.
        const bool ownProcedure = available || spec.feature == &kMarginRolloverPage;
        page.window = CreateSettingsPage(ownProcedure, templateId, request.window,
                                         spec.feature ? spec.feature->procedure : nullptr, {spec.images, storage});
        if (!page.window) {
            missing[i] = true;
            LogWrite(1, "BuildSettingsPages", __LINE__, "settings page '%s' (template %d) could not be created",
                     page.title, templateId);
            missingTitles += (missingTitles.empty() ? "\"" : ", \"") + title + "\"";
            continue;
        }
        // A group's record keeps the empty callbacks it was initialised with, and with them an
        // empty Save.
        if (!group) {
            const SETTINGS_PAGE_FEATURE none = {};
            const SETTINGS_PAGE_FEATURE& feature = spec.feature ? *spec.feature : none;
            SetPageCallbacks(page, available, feature.load, feature.enable, feature.validate, feature.save);
        }
        windows[i] = page.window;
        list.push_back(page);
        // Has to follow SetPageCallbacks, because Save is empty until then. A page without a save
        // callback is never waited for.
        if (page.Save) pending.insert(page.window);
    }
    if (!missingTitles.empty()) {
        HostMessageBox(request.window, FormatResText(IDS_SETTINGS_PAGES_NOT_CREATED, missingTitles.c_str()).c_str(),
                       caption, MB_OK | MB_ICONWARNING);
    }
    // Taken only after the loop, because push_back can move the records while the list grows.
    request.pages = list.empty() ? nullptr : list.data();
    request.count = static_cast<int64_t>(list.size());
    return 1;
}
