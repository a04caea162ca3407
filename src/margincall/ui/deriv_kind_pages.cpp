// The pages of kinds 4 to 8: the negative fund balance, the two funds adequacy levels and the two
// collateral liquidity ratios.
#include "margincall/ui/deriv_kind_pages.h"

#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/ui/dialog_controls.h"
#include "margincall/ui/kind_pages.h"
#include "model/risk_params.h"
#include "resources/mc_kind_pages_ids.h"
#include "resources/resource.h"
#include "settings/ui/settings_pages.h"
#include "settings/vantrel_settings.h"

namespace {

// ----- kind 4

const KIND_PAGE kNegFundsPage = {
    {{{0, IDC_NEGF_NOTIFY}}, {{0, IDC_NEGF_SCHEDULE}}, IDC_NEGF_TIMES, {{0, IDC_NEGF_SUBJECT}}},
    {IDC_NEGF_NOTIFY, IDC_MCP_SMS_TOGGLE},
    {IDC_MCP_TEMPLATE, IDC_MCP_SMS_TEMPLATE},
    NegFundBalancePage_Enable,
};

}  // namespace

// Fills the controls from the stored values of this kind. The notify state and the templates are
// read by kind number, while the schedule controls are found through kNegFundsPage, which Enable,
// Validate and Save use as well.
void NegFundBalancePage_Load(HWND page, void* context) {
    CVantrel_Settings* settings = PageSettings(context);
    if (!page || !settings) return;
    CheckButton(page, IDC_NEGF_NOTIFY, CVantrel_MarginCallKinds::GetSendMsg(MCALL_NEGATIVE_FUNDS));
    LoadTemplateControls(page, kKindTemplateControls, KindTemplateValues(*settings, MCALL_NEGATIVE_FUNDS));
    LoadSendOptionsControls(settings->GetSendSchedule(MCALL_NEGATIVE_FUNDS), page, kNegFundsPage.schedule);
}

// The template controls follow the notify box, and the schedule controls are refreshed whatever
// its state. The context is not used, so the function needs only the page.
void NegFundBalancePage_Enable(HWND page, void*) {
    EnableTemplateControls(page, kKindTemplateControls, IsButtonChecked(page, IDC_NEGF_NOTIFY));
    EnableSendOptionsControls(page, kNegFundsPage.schedule);
}

// Templates are checked only while notices are switched on, so an unfinished template does not
// block a page whose box is clear. The schedule is checked in both cases.
int NegFundBalancePage_Validate(HWND page, int report) {
    if (IsButtonChecked(page, IDC_NEGF_NOTIFY) && !CheckTemplateControls(page, kKindTemplateControls, report)) {
        return 0;
    }
    return ValidateSendOptionsControls(page, kNegFundsPage.schedule) ? 1 : 0;
}

void NegFundBalancePage_Save(HWND page, void* context) {
    CVantrel_Settings* settings = PageSettings(context);
    if (!page || !settings) return;
    // Read before SetSendMsg stores the new state, because SaveKindTemplateFields is given both
    // the old and the new one.
    const bool wasSending = CVantrel_MarginCallKinds::GetSendMsg(MCALL_NEGATIVE_FUNDS);
    const bool sending = IsButtonChecked(page, IDC_NEGF_NOTIFY);
    settings->SetSendMsg(MCALL_NEGATIVE_FUNDS, sending);
    SaveKindTemplateFields(page, MCALL_NEGATIVE_FUNDS, wasSending, sending, settings);
    SaveKindSchedule(page, kNegFundsPage.schedule, *settings, MCALL_NEGATIVE_FUNDS);
    OnSettingsPageClosed(page, settings);
}

// The shared procedure does the work; what differs for this page is in kNegFundsPage, so a new
// control that needs handling belongs in that table.
INT_PTR CALLBACK NegFundBalancePage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    return KindPageProc(kNegFundsPage, page, message, wParam, lParam);
}

// ----- kinds 5 and 6

namespace {

// A status row of the funds adequacy page: 0 dangerous, 1 critical.
struct FUNDS_STATUS_ROW {
    // Passed as the level number to the settings' getters and setters, so it picks the stored
    // values and not just the row.
    int status;
    // Besides switching the status on, this box names the level in Validate's report.
    int checkId;
    int levelId;
    TEMPLATE_CONTROLS templates;
};
// The array takes its size from kSFRLevelCount. Raising that constant without adding a row still
// compiles and leaves a zeroed row, whose status 0 would address the dangerous level again with
// control id 0.
const FUNDS_STATUS_ROW kFundsStatusRows[kSFRLevelCount] = {
    {0, IDC_SFR_DANGER, IDC_SFR_DANGER_LEVEL, {IDC_SFR_DANGER_TEMPLATE, IDC_SFR_DANGER_TOGGLE, IDC_SFR_DANGER_SMS}},
    {1, IDC_SFR_CRITICAL, IDC_SFR_CRITICAL_LEVEL,
     {IDC_SFR_CRITICAL_TEMPLATE, IDC_SFR_CRITICAL_TOGGLE, IDC_SFR_CRITICAL_SMS}},
};

// Serves kinds 5 and 6 alike, as both use the same control ids. The first number in each pair is
// the status from kFundsStatusRows, so 1 stands beside the critical controls throughout.
const KIND_PAGE kFundsPage = {
    {{{0, IDC_SFR_DANGER}, {1, IDC_SFR_CRITICAL}},
     {{0, IDC_SFR_DANGER_SCHEDULE}, {1, IDC_SFR_CRITICAL_SCHEDULE}},
     IDC_SFR_TIMES,
     {{0, IDC_SFR_DANGER_SUBJECT}, {1, IDC_SFR_CRITICAL_SUBJECT}}},
    {IDC_SFR_DANGER, IDC_SFR_DANGER_TOGGLE, IDC_SFR_CRITICAL, IDC_SFR_CRITICAL_TOGGLE, IDC_SFR_DONT_SEND_IF_CLGO},
    {IDC_SFR_DANGER_TEMPLATE, IDC_SFR_DANGER_SMS, IDC_SFR_CRITICAL_TEMPLATE, IDC_SFR_CRITICAL_SMS},
    AdequacyFundsPage_Enable,
};

// The template values of one level of kind 5, or with `openPositions` of kind 6.
class FundsLevelTemplateValues : public TemplateValues {
public:
    // Only a reference to the settings is kept, so the object must not outlive them. The level and
    // the kind are fixed here, which lets the shared template code work without knowing either.
    FundsLevelTemplateValues(CVantrel_Settings& settings, int level, bool openPositions)
        : m_settings(settings), m_level(level), m_open(openPositions) {}
    std::string File() const override {
        // `m_open` picks the "Fp" accessors, which hold the values of kind 6. Each method here
        // must make the same choice, or one kind's page would show or overwrite the other's
        // templates.
        return m_open ? m_settings.GetSFRFileFp(m_level) : m_settings.GetSFRFile(m_level);
    }
    bool UseSms() const override {
        return m_open ? CVantrel_MarginCallKinds::GetUseSmsSFRFileFp(m_level)
                      : CVantrel_MarginCallKinds::GetUseSmsSFRFile(m_level);
    }
    std::string SmsFile() const override {
        return m_open ? m_settings.GetSmsSFRFileFp(m_level) : m_settings.GetSmsSFRFile(m_level);
    }
    void SetFile(const std::string& file) override {
        // Both branches are void calls, so the conditional serves as a statement and runs just the
        // chosen setter.
        m_open ? m_settings.SetSFRFileFp(m_level, file) : m_settings.SetSFRFile(m_level, file);
    }
    void SetBody(const std::string& text) override {
        m_open ? m_settings.SetSFRBodyFp(m_level, text) : m_settings.SetSFRBody(m_level, text);
    }
    void SetUseSms(bool use) override {
        m_open ? m_settings.SetUseSmsSFRFileFp(m_level, use) : m_settings.SetUseSmsSFRFile(m_level, use);
    }
    void SetSmsFile(const std::string& file) override {
        m_open ? m_settings.SetSmsSFRFileFp(m_level, file) : m_settings.SetSmsSFRFile(m_level, file);
    }
    void SetSmsBody(const std::string& text) override {
        m_open ? m_settings.SetSmsSFRBodyFp(m_level, text) : m_settings.SetSmsSFRBody(m_level, text);
    }

private:
    CVantrel_Settings& m_settings;
    int m_level;
    bool m_open;
};

// Loads either kind into the same controls. The null test here covers both public Load functions,
// which pass on what PageSettings returns.
void LoadFundsPage(HWND page, CVantrel_Settings* settings, bool openPositions) {
    if (!page || !settings) return;
    for (const FUNDS_STATUS_ROW& row : kFundsStatusRows) {
        const int level = row.status;
        CheckButton(page, row.checkId,
                    openPositions ? CVantrel_MarginCallKinds::GetSendSFRMsgFp(level)
                                  : CVantrel_MarginCallKinds::GetSendSFRMsg(level));
        SetPageNumber(page, row.levelId,
                      openPositions ? CVantrel_MarginCallKinds::GetSFRLevelFp(level)
                                    : CVantrel_MarginCallKinds::GetSFRLevel(level));
        // The values object is a temporary that lives until this call returns, so it is good for
        // reading the values during the call only.
        LoadTemplateControls(page, row.templates, FundsLevelTemplateValues(*settings, level, openPositions));
    }
    CheckButton(page, IDC_SFR_DONT_SEND_IF_CLGO,
                openPositions ? CVantrel_MarginCallKinds::GetDontSendSFRifCLGOFp()
                              : CVantrel_MarginCallKinds::GetDontSendSFRifCLGO());
    SetPageNumber(
        page, IDC_SFR_CLGO_VALUE,
        openPositions ? CVantrel_MarginCallKinds::GetValCLGOforSFRFp() : CVantrel_MarginCallKinds::GetValCLGOforSFR());
    // The levels and templates are told apart by accessor name, but the schedule is stored by kind
    // number, so the flag is turned into one here.
    const int kind = openPositions ? MCALL_FUNDS_ADEQUACY_OPEN : MCALL_FUNDS_ADEQUACY;
    LoadSendOptionsControls(settings->GetSendSchedule(kind), page, kFundsPage.schedule);
}

// Mirrors LoadFundsPage: what is read there through an "Fp" getter must be stored here through the
// matching setter. The fields are not checked again, so Validate has to come first.
void SaveFundsPage(HWND page, CVantrel_Settings* settings, bool openPositions) {
    if (!page || !settings) return;
    for (const FUNDS_STATUS_ROW& row : kFundsStatusRows) {
        const int level = row.status;
        // Taken before the setters below run, since SaveTemplateControls needs to know whether
        // notices of this level were on before this save.
        const bool wasSending = openPositions ? CVantrel_MarginCallKinds::GetSendSFRMsgFp(level)
                                              : CVantrel_MarginCallKinds::GetSendSFRMsg(level);
        const bool sending = IsButtonChecked(page, row.checkId);
        // Validate skips the level of an unticked status, so this field can be empty here. The
        // level stored so far is passed along with the request.
        const double value = PageNumber(page, row.levelId,
                                        openPositions ? CVantrel_MarginCallKinds::GetSFRLevelFp(level)
                                                      : CVantrel_MarginCallKinds::GetSFRLevel(level));
        if (openPositions) {
            settings->SetSendSFRMsgFp(level, sending);
            settings->SetSFRLevelFp(level, value);
        } else {
            settings->SetSendSFRMsg(level, sending);
            settings->SetSFRLevel(level, value);
        }
        // A named object, unlike the temporary in LoadFundsPage, because saving calls its setters.
        // They write straight through to the settings.
        FundsLevelTemplateValues values(*settings, level, openPositions);
        SaveTemplateControls(page, row.templates, wasSending, sending, values);
    }
    const bool dontSend = IsButtonChecked(page, IDC_SFR_DONT_SEND_IF_CLGO);
    const double ratio =
        PageNumber(page, IDC_SFR_CLGO_VALUE,
                   openPositions ? CVantrel_MarginCallKinds::GetValCLGOforSFRFp() : CVantrel_MarginCallKinds::GetValCLGOforSFR());
    if (openPositions) {
        settings->SetDontSendSFRifCLGOFp(dontSend);
        settings->SetValCLGOforSFRFp(ratio);
    } else {
        settings->SetDontSendSFRifCLGO(dontSend);
        settings->SetValCLGOforSFR(ratio);
    }
    // The schedule is shared by both statuses of a kind, so it is stored once after the loop.
    // OnSettingsPageClosed follows when the page's values have all been handed over.
    SaveKindSchedule(page, kFundsPage.schedule, *settings,
                     openPositions ? MCALL_FUNDS_ADEQUACY_OPEN : MCALL_FUNDS_ADEQUACY);
    OnSettingsPageClosed(page, settings);
}

}  // namespace

// The two kinds differ only in this flag for Load and Save; enabling, validation and the dialog
// procedure work on the controls and need not know the kind.
void AdequacyFundsPage_Load(HWND page, void* context) { LoadFundsPage(page, PageSettings(context), false); }
void AdequacyFundsOpenPosPage_Load(HWND page, void* context) { LoadFundsPage(page, PageSettings(context), true); }

// Each level and its templates follow their own status box, while the ratio condition belongs to
// both statuses. With dangerous off and critical on, only the critical level opens, but the
// condition box is enabled too.
void AdequacyFundsPage_Enable(HWND page, void*) {
    bool anyStatus = false;
    for (const FUNDS_STATUS_ROW& row : kFundsStatusRows) {
        const bool on = IsButtonChecked(page, row.checkId);
        // Gathers the boxes over the whole loop, so the condition below can be set only after the
        // last row.
        anyStatus = anyStatus || on;
        EnableDlgItem(page, row.levelId, on);
        EnableTemplateControls(page, row.templates, on);
    }
    EnableDlgItem(page, IDC_SFR_DONT_SEND_IF_CLGO, anyStatus);
    // Two conditions must hold: with both statuses off the ratio is disabled even if its box is
    // still ticked. The tick itself is kept and counts again once a status is switched on.
    EnableDlgItem(page, IDC_SFR_CLGO_VALUE, anyStatus && IsButtonChecked(page, IDC_SFR_DONT_SEND_IF_CLGO));
    EnableSendOptionsControls(page, kFundsPage.schedule);
}

int AdequacyFundsPage_Validate(HWND page, int report) {
    for (const FUNDS_STATUS_ROW& row : kFundsStatusRows) {
        // A status that is switched off may have an empty level or template. If both are off, only
        // the schedule is checked.
        if (!IsButtonChecked(page, row.checkId)) continue;
        // The level is named by its status box.
        if (!CheckRequiredItem(page, row.levelId, report != 0, row.checkId)) return 0;
        if (!CheckTemplateControls(page, row.templates, report)) return 0;
    }
    return ValidateSendOptionsControls(page, kFundsPage.schedule) ? 1 : 0;
}

void AdequacyFundsPage_Save(HWND page, void* context) { SaveFundsPage(page, PageSettings(context), false); }
void AdequacyFundsOpenPosPage_Save(HWND page, void* context) { SaveFundsPage(page, PageSettings(context), true); }

INT_PTR CALLBACK AdequacyFundsPage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    return KindPageProc(kFundsPage, page, message, wParam, lParam);
}

// ----- kinds 7 and 8

namespace {

// Shared by kinds 7 and 8, whose dialogs differ: the handlers test whether IDC_CLGO_TOTAL_CASH
// exists before touching the controls that only kind 7 loads and saves.
const KIND_PAGE kLiquidityPage = {
    {{{0, IDC_CLGO_NOTIFY}}, {{0, IDC_CLGO_SCHEDULE}}, IDC_CLGO_TIMES, {{0, IDC_CLGO_SUBJECT}}},
    {IDC_CLGO_NOTIFY, IDC_MCP_SMS_TOGGLE},
    {IDC_MCP_TEMPLATE, IDC_MCP_SMS_TEMPLATE},
    LiquidityRatioPage_Enable,
};

// Fills what the two kinds have in common. The level comes from the caller because each kind has
// its own getter for it, whereas the notify state and templates are found by `kind`. The callers
// have already tested the page and settings for null.
void LoadLiquidityPage(HWND page, CVantrel_Settings* settings, int kind, double level) {
    CheckButton(page, IDC_CLGO_NOTIFY, CVantrel_MarginCallKinds::GetSendMsg(kind));
    SetPageNumber(page, IDC_CLGO_LEVEL, level);
    LoadTemplateControls(page, kKindTemplateControls, KindTemplateValues(*settings, kind));
}

// Stores the notify box and the templates; the level is stored in between, as its setter needs.
bool SaveLiquidityNotify(HWND page, CVantrel_Settings* settings, int kind) {
    // Must be read before SetSendMsg below, as the template step compares nothing itself here but
    // is handed both states.
    const bool wasSending = CVantrel_MarginCallKinds::GetSendMsg(kind);
    const bool sending = IsButtonChecked(page, IDC_CLGO_NOTIFY);
    settings->SetSendMsg(kind, sending);
    // Any kind other than MCALL_COLLATERAL_RATIO lands in the planned ratio's level, so this
    // helper may be called for these two kinds only.
    if (kind == MCALL_COLLATERAL_RATIO) {
        settings->SetCLGOLevel(PageNumber(page, IDC_CLGO_LEVEL, CVantrel_MarginCallKinds::GetCLGOLevel()));
    } else {
        settings->SetECLGOLevel(PageNumber(page, IDC_CLGO_LEVEL, CVantrel_MarginCallKinds::GetECLGOLevel()));
    }
    SaveKindTemplateFields(page, kind, wasSending, sending, settings);
    return sending;
}

}  // namespace

void LiquidityRatioPage_Load(HWND page, void* context) {
    CVantrel_Settings* settings = PageSettings(context);
    if (!page || !settings) return;
    LoadLiquidityPage(page, settings, MCALL_COLLATERAL_RATIO, CVantrel_MarginCallKinds::GetCLGOLevel());
    // Any stored limit type other than kCLGOLimitTypeOpenLimits selects the second button, so one
    // of the two is always chosen. Save turns the buttons back into the same pair of constants.
    CheckDialogRadio(page, IDC_CLGO_TOTAL_CASH, IDC_CLGO_TOTAL_CASH_OPENING,
                     CVantrel_MarginCallKinds::GetCLGOLimitType() == kCLGOLimitTypeOpenLimits
                         ? IDC_CLGO_TOTAL_CASH
                         : IDC_CLGO_TOTAL_CASH_OPENING);
    CheckButton(page, IDC_CLGO_USE_VMAI, CVantrel_MarginCallKinds::GetCLGOUseVMAI());
    LoadSendOptionsControls(settings->GetSendSchedule(MCALL_COLLATERAL_RATIO), page, kLiquidityPage.schedule);
}

// Kind 8 has no limit type and no IDC_CLGO_USE_VMAI setting of its own, so only the common part
// and the schedule are loaded.
void PlannedLiquidityRatioPage_Load(HWND page, void* context) {
    CVantrel_Settings* settings = PageSettings(context);
    if (!page || !settings) return;
    LoadLiquidityPage(page, settings, MCALL_PLANNED_COLLATERAL_RATIO, CVantrel_MarginCallKinds::GetECLGOLevel());
    LoadSendOptionsControls(settings->GetSendSchedule(MCALL_PLANNED_COLLATERAL_RATIO), page, kLiquidityPage.schedule);
}

// Serves both kinds. The state set here for the level field is also what Validate reads, so this
// must run after the notify box changes, including after Load.
void LiquidityRatioPage_Enable(HWND page, void*) {
    const bool on = IsButtonChecked(page, IDC_CLGO_NOTIFY);
    EnableDlgItem(page, IDC_CLGO_LEVEL, on);
    EnableTemplateControls(page, kKindTemplateControls, on);
    // One control stands for the whole group: where it is absent, the other two are left alone as
    // well.
    if (DialogItem(page, IDC_CLGO_TOTAL_CASH)) {
        EnableDlgItem(page, IDC_CLGO_TOTAL_CASH, on);
        EnableDlgItem(page, IDC_CLGO_TOTAL_CASH_OPENING, on);
        EnableDlgItem(page, IDC_CLGO_USE_VMAI, on);
    }
    EnableSendOptionsControls(page, kLiquidityPage.schedule);
}

int LiquidityRatioPage_Validate(HWND page, int report) {
    // The enabled state of the level field stands in for the notify box, from which
    // LiquidityRatioPage_Enable sets it. With notices off the level and templates are passed over,
    // and only the schedule is checked.
    if (IsItemEnabled(page, IDC_CLGO_LEVEL)) {
        if (!CheckRequiredItem(page, IDC_CLGO_LEVEL, report != 0, IDC_CLGO_NOTIFY)) return 0;
        if (!CheckTemplateControls(page, kKindTemplateControls, report)) return 0;
    }
    return ValidateSendOptionsControls(page, kLiquidityPage.schedule) ? 1 : 0;
}

void LiquidityRatioPage_Save(HWND page, void* context) {
    CVantrel_Settings* settings = PageSettings(context);
    if (!page || !settings) return;
    SaveLiquidityNotify(page, settings, MCALL_COLLATERAL_RATIO);
    // If the first button is not checked, the type becomes kCLGOLimitTypeOpenPos, which matches
    // the default side of Load's choice.
    settings->SetCLGOLimitType(IsButtonChecked(page, IDC_CLGO_TOTAL_CASH) ? kCLGOLimitTypeOpenLimits
                                                                          : kCLGOLimitTypeOpenPos);
    settings->SetCLGOUseVMAI(IsButtonChecked(page, IDC_CLGO_USE_VMAI));
    SaveKindSchedule(page, kLiquidityPage.schedule, *settings, MCALL_COLLATERAL_RATIO);
    OnSettingsPageClosed(page, settings);
}

// Leaves the limit type and the IDC_CLGO_USE_VMAI setting alone: they belong to kind 7, and
// reading them from this page would overwrite its choices.
void PlannedLiquidityRatioPage_Save(HWND page, void* context) {
    CVantrel_Settings* settings = PageSettings(context);
    if (!page || !settings) return;
    SaveLiquidityNotify(page, settings, MCALL_PLANNED_COLLATERAL_RATIO);
    SaveKindSchedule(page, kLiquidityPage.schedule, *settings, MCALL_PLANNED_COLLATERAL_RATIO);
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK LiquidityRatioPage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    // The message still goes on to KindPageProc afterwards, so the captions are an addition to the
    // common set-up. Each caption must name the same constant that Load and Save tie to that
    // button; swapping them here alone would make the user pick the opposite parameter.
    if (message == WM_INITDIALOG && DialogItem(page, IDC_CLGO_TOTAL_CASH)) {
        // The buttons name the risk parameter they pick.
        SetDialogItemText(page, IDC_CLGO_TOTAL_CASH,
                        LoadResString(GetRiskParamCaptionId(kCLGOLimitTypeOpenLimits)).c_str());
        SetDialogItemText(page, IDC_CLGO_TOTAL_CASH_OPENING,
                        LoadResString(GetRiskParamCaptionId(kCLGOLimitTypeOpenPos)).c_str());
    }
    return KindPageProc(kLiquidityPage, page, message, wParam, lParam);
}
