/*
 * Runs a settings page on which three margin-level statuses and an unused-quota notice are each
 * switched on by their own box and carry their own templates. A table with one row per status
 * drives the load, enable, validate and save steps, and the quota notice follows the same steps
 * with its own controls. MarginLevelTemplateValues lets the shared template helpers read and write
 * the values of one status. All four notices share a single schedule, kept under
 * MCALL_MARGIN_LEVEL.
 */
#include "margincall/ui/other_schemas_page.h"

#include "framework/host/framework_resource.h"
#include "framework/host/plugin_module.h"
#include "framework/support/dialog_utils.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/edit_subclass.h"
#include "margincall/ui/kind_pages.h"
#include "resources/mc_kind_pages_ids.h"
#include "resources/mc_spot_pages_ids.h"
#include "resources/resource.h"
#include "resources/status_texts.h"
#include "settings/ui/settings_pages.h"
#include "settings/vantrel_settings.h"

namespace {

// A margin-level status: its check box, its template controls, and the host's levels shown beside it
// for all clients and for qualified clients.
struct MARGIN_LEVEL_STATUS_ROW {
    int status;
    int checkId;
    TEMPLATE_CONTROLS templates;
    int levelId;
    int qualLevelId;
    // Plain pointers to static getters, called at each load, so the page shows the levels current
    // at that moment.
    double (*level)();
    double (*qualLevel)();
};

// The first number of a row is the status passed to the settings getters and setters, so it must
// match the status numbering used there; the order of the rows only sets the order in which they
// are handled.
const MARGIN_LEVEL_STATUS_ROW kMarginLevelStatusRows[] = {
    {0, IDC_SPOT_SEND_STATUS0, {IDC_SPOT_TEMPLATE0, IDC_SPOT_SMS_TOGGLE0, IDC_SPOT_SMS_TEMPLATE0},
     IDC_OS_LEVEL_RESTRICTION, IDC_OS_QUAL_RESTRICTION, CSettings::GetRestrictionMarginLevel,
     CSettings::GetQualRestrictionMarginLevel},
    {1, IDC_SPOT_SEND_STATUS1, {IDC_SPOT_TEMPLATE1, IDC_SPOT_SMS_TOGGLE1, IDC_SPOT_SMS_TEMPLATE1},
     IDC_OS_LEVEL_DEMAND, IDC_OS_QUAL_DEMAND, CSettings::GetDemandMarginLevel, CSettings::GetQualDemandMarginLevel},
    {2, IDC_SPOT_SEND_STATUS2, {IDC_SPOT_TEMPLATE2, IDC_SPOT_SMS_TOGGLE2, IDC_SPOT_SMS_TEMPLATE2},
     IDC_OS_LEVEL_CLOSING, IDC_OS_QUAL_CLOSING, CSettings::GetClosingMarginLevel, CSettings::GetQualClosingMarginLevel},
};

const TEMPLATE_CONTROLS kQuotaTemplates = {IDC_OS_QUOTA_TEMPLATE, IDC_OS_QUOTA_SMS_TOGGLE, IDC_OS_QUOTA_SMS_TEMPLATE};

// The schedule part lists four master boxes, under the slots 0, 1, 2 and 4, against one schedule
// box and one subject edit. Because the maps differ in size, the rule in SlotEnabled lets any
// ticked master open the schedule box and the subject, not just the master of slot 0.
const KIND_PAGE kOtherSchemasPage = {
    {{{0, IDC_SPOT_SEND_STATUS0}, {1, IDC_SPOT_SEND_STATUS1}, {2, IDC_SPOT_SEND_STATUS2}, {4, IDC_OS_SEND_QUOTA}},
     {{0, IDC_OS_SCHEDULED}},
     IDC_OS_SCHEDULE,
     {{0, IDC_OS_SUBJECT}}},
    {IDC_SPOT_SEND_STATUS0, IDC_SPOT_SEND_STATUS1, IDC_SPOT_SEND_STATUS2, IDC_OS_SEND_QUOTA, IDC_SPOT_SMS_TOGGLE0,
     IDC_SPOT_SMS_TOGGLE1, IDC_SPOT_SMS_TOGGLE2, IDC_OS_QUOTA_SMS_TOGGLE},
    {IDC_SPOT_TEMPLATE0, IDC_SPOT_TEMPLATE1, IDC_SPOT_TEMPLATE2, IDC_SPOT_SMS_TEMPLATE0, IDC_SPOT_SMS_TEMPLATE1,
     IDC_SPOT_SMS_TEMPLATE2, IDC_OS_QUOTA_TEMPLATE, IDC_OS_QUOTA_SMS_TEMPLATE},
    OtherSchemasPage_Enable,
};

// The template values of one margin-level status (kind 2).
class MarginLevelTemplateValues : public TemplateValues {
public:
    // Keeps a reference to the settings, so an object of this class must not outlive them. The
    // callers here build one for a single row and drop it at once.
    MarginLevelTemplateValues(CVantrel_Settings& settings, int status) : m_settings(settings), m_status(status) {}
    // The getters are static calls that need just the status; the setters below go through the
    // settings object that the page was given.
    std::string File() const override { return CVantrel_Settings::GetMLStatusTemplateFile(m_status); }
    bool UseSms() const override { return CVantrel_Settings::GetMLStatusUseSmsTemplate(m_status); }
    std::string SmsFile() const override { return CVantrel_Settings::GetMLStatusSmsTemplateFile(m_status); }
    void SetFile(const std::string& file) override { m_settings.SetMLStatusTemplateFile(m_status, file); }
    void SetBody(const std::string& text) override { m_settings.SetMLStatusBodyText(m_status, text); }
    void SetUseSms(bool use) override { m_settings.SetMLStatusUseSmsTemplate(m_status, use); }
    void SetSmsFile(const std::string& file) override { m_settings.SetMLStatusSmsTemplateFile(m_status, file); }
    void SetSmsBody(const std::string& text) override { m_settings.SetMLStatusSmsBodyText(m_status, text); }

private:
    CVantrel_Settings& m_settings;
    int m_status;
};

}  // namespace

// Without a page or settings nothing is touched, and the controls keep what they show.
void OtherSchemasPage_Load(HWND page, void* context) {
    CVantrel_Settings* settings = PageSettings(context);
    if (!page || !settings) return;
    for (const MARGIN_LEVEL_STATUS_ROW& row : kMarginLevelStatusRows) {
        // The levels go to the page for display; OtherSchemasPage_Save does not write them back.
        SetDlgItemNumber(page, row.levelId, row.level(), 2, true);
        SetDlgItemNumber(page, row.qualLevelId, row.qualLevel(), 2, true);
        CheckButton(page, row.checkId, CVantrel_MainMarginCalls::GetSendMLStatus(row.status));
        LoadTemplateControls(page, row.templates, MarginLevelTemplateValues(*settings, row.status));
    }
    CheckButton(page, IDC_OS_SEND_QUOTA, CVantrel_MarginCallKinds::GetSendMsg(MCALL_UNUSED_QUOTA));
    LoadTemplateControls(page, kQuotaTemplates, KindTemplateValues(*settings, MCALL_UNUSED_QUOTA));
    SetPageNumber(page, IDC_OS_QUOTA, CVantrel_MainMarginCalls::GetUnsedGlobalLimitQuota() * 100);
    // The quota notice has no schedule of its own: the one of the margin-level kind is loaded for
    // the whole page.
    LoadSendOptionsControls(settings->GetSendSchedule(MCALL_MARGIN_LEVEL), page, kOtherSchemasPage.schedule);
}

void OtherSchemasPage_Enable(HWND page, void*) {
    for (const MARGIN_LEVEL_STATUS_ROW& row : kMarginLevelStatusRows) {
        // Each status opens its own template controls, so with status 1 alone ticked the templates
        // of 0 and 2 stay closed.
        EnableTemplateControls(page, row.templates, IsButtonChecked(page, row.checkId));
    }
    const bool quota = IsButtonChecked(page, IDC_OS_SEND_QUOTA);
    EnableDlgItem(page, IDC_OS_QUOTA, quota);
    EnableTemplateControls(page, kQuotaTemplates, quota);
    EnableSendOptionsControls(page, kOtherSchemasPage.schedule);
}

// Returns 0 at the first refusal and 1 when the page may be saved. The report argument is handed
// on to the checks, where zero asks for a silent one.
int OtherSchemasPage_Validate(HWND page, int report) {
    for (const MARGIN_LEVEL_STATUS_ROW& row : kMarginLevelStatusRows) {
        // A status that is not ticked is skipped, so an unfinished template there does not block
        // the page.
        if (IsButtonChecked(page, row.checkId) && !CheckTemplateControls(page, row.templates, report)) return 0;
    }
    if (IsButtonChecked(page, IDC_OS_SEND_QUOTA)) {
        if (!CheckTemplateControls(page, kQuotaTemplates, report, IDC_OS_QUOTA_TEMPLATE_LABEL, IDC_OS_QUOTA_SMS_LABEL)) {
            return 0;
        }
        if (!CheckRequiredItem(page, IDC_OS_QUOTA, report != 0, IDC_OS_SEND_QUOTA)) return 0;
    }
    return ValidateSendOptionsControls(page, kOtherSchemasPage.schedule) ? 1 : 0;
}

void OtherSchemasPage_Save(HWND page, void* context) {
    CVantrel_Settings* settings = PageSettings(context);
    if (!page || !settings) return;
    for (const MARGIN_LEVEL_STATUS_ROW& row : kMarginLevelStatusRows) {
        // The old state must be read before SetSendMLStatus replaces it: SaveTemplateControls is
        // given both the old and the new one.
        const bool wasSending = CVantrel_MainMarginCalls::GetSendMLStatus(row.status);
        const bool sending = IsButtonChecked(page, row.checkId);
        settings->SetSendMLStatus(row.status, sending);
        MarginLevelTemplateValues values(*settings, row.status);
        SaveTemplateControls(page, row.templates, wasSending, sending, values);
    }
    // Same order as for the statuses: old state first, then the setter, then the templates.
    const bool wasSending = CVantrel_MarginCallKinds::GetSendMsg(MCALL_UNUSED_QUOTA);
    const bool sending = IsButtonChecked(page, IDC_OS_SEND_QUOTA);
    settings->SetSendMsg(MCALL_UNUSED_QUOTA, sending);
    KindTemplateValues values(*settings, MCALL_UNUSED_QUOTA);
    SaveTemplateControls(page, kQuotaTemplates, wasSending, sending, values);
    settings->SetUnsedGlobalLimitQuota(PageNumber(page, IDC_OS_QUOTA, CVantrel_MainMarginCalls::GetUnsedGlobalLimitQuota()));
    SaveKindSchedule(page, kOtherSchemasPage.schedule, *settings, MCALL_MARGIN_LEVEL);
    // Comes last, after the controls have been read and the settings written.
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK OtherSchemasPage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        for (const MARGIN_LEVEL_STATUS_ROW& row : kMarginLevelStatusRows) {
            // The captions of the boxes come from the status texts at run time and are in place
            // before KindPageProc handles the message.
            SetDialogItemText(page, row.checkId, MarginLevelStatusText(row.status).c_str());
        }
        SetDialogItemText(page, IDC_OS_SEND_QUOTA, GlobalQuotaConditionText().c_str());
    }
    return KindPageProc(kOtherSchemasPage, page, message, wParam, lParam);
}
