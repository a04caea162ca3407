/*
 * Moves a kind's template files, SMS choice and schedule between the settings and the page's
 * controls, and handles the messages common to the kind pages. The template functions see the
 * settings only through TemplateValues; KindTemplateValues forwards them to CVantrel_Settings for
 * one kind. Saving compares the stored values with the controls before overwriting them, and from
 * that decides which template bodies to read from file. Paths are held by the path fields
 * themselves until KindPageProc releases them at WM_DESTROY, so checking and saving must come
 * before that.
 */
#include "margincall/ui/kind_pages.h"

#include <algorithm>

#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/edit_subclass.h"
#include "pickers/file_choice.h"
#include "records/send_options.h"
#include "resources/mc_kind_pages_ids.h"
#include "resources/resource.h"
#include "settings/template_body.h"
#include "settings/ui/settings_pages.h"
#include "settings/vantrel_settings.h"

const TEMPLATE_CONTROLS kKindTemplateControls = {IDC_MCP_TEMPLATE, IDC_MCP_SMS_TOGGLE, IDC_MCP_SMS_TEMPLATE};

namespace {

// Numbers typed on the kind pages: 2 decimals, 9 integer digits.
constexpr int kNumberDecimals = 2;

bool Contains(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// The maps are keyed by option or text index and hold control ids as values, hence the scan
// instead of a lookup by key.
bool InMap(const PageControlMap& map, int id) {
    for (const auto& entry : map) {
        if (entry.second == id) return true;
    }
    return false;
}

bool IsScheduleControl(const SEND_OPTIONS_CONTROLS& controls, int id) {
    // A page without an edit for send times has listEdit 0; the test for a positive id keeps a
    // command with id 0 from matching it.
    return InMap(controls.options, id) || InMap(controls.texts, id) || (controls.listEdit > 0 && id == controls.listEdit);
}

}  // namespace

// ----- template values of a kind

std::string KindTemplateValues::File() const { return CVantrel_Settings::GetTemplateFile(m_kind); }
// The getters are static calls and take nothing from m_settings; only the setters go through it.
bool KindTemplateValues::UseSms() const { return CVantrel_Settings::GetUseSmsTemplate(m_kind); }
std::string KindTemplateValues::SmsFile() const { return CVantrel_Settings::GetSmsTemplateFile(m_kind); }
void KindTemplateValues::SetFile(const std::string& file) { m_settings.SetTemplateFile(m_kind, file); }
void KindTemplateValues::SetBody(const std::string& text) { m_settings.SetBodyText(m_kind, text); }
void KindTemplateValues::SetUseSms(bool use) { m_settings.SetUseSmsTemplate(m_kind, use); }
void KindTemplateValues::SetSmsFile(const std::string& file) { m_settings.SetSmsTemplateFile(m_kind, file); }
void KindTemplateValues::SetSmsBody(const std::string& text) { m_settings.SetSmsBodyText(m_kind, text); }

// ----- template controls

void LoadTemplateControls(HWND page, const TEMPLATE_CONTROLS& controls, const TemplateValues& values) {
    InitPathField(page, controls.templateId, values.File().c_str());
    LoadSmsTemplateToggle(page, controls.toggleId, values.UseSms());
    InitPathField(page, controls.smsTemplateId, values.SmsFile().c_str());
}

void EnableTemplateControls(HWND page, const TEMPLATE_CONTROLS& controls, bool on) {
    EnableDlgItem(page, controls.templateId, on);
    EnableDlgItem(page, controls.toggleId, on);
    EnableDlgItem(page, controls.smsTemplateId, on && SmsTemplateToggleUse(page, controls.toggleId));
}

namespace {

// A field without a remembered path is refused. With `report` 0 the answer is the same but no
// message appears and the focus stays where it is.
bool RequirePathField(HWND page, int fieldId, int labelId, int report) {
    if (!GetPathField(page, fieldId).empty()) return true;
    if (report) ReportInvalidField(page, fieldId, labelId, IDS_FIELD_NOT_DEFINED);
    return false;
}

}  // namespace

bool CheckTemplateControls(HWND page, const TEMPLATE_CONTROLS& controls, int report) {
    return CheckTemplateControls(page, controls, report, IDC_MCP_TEMPLATE_LABEL, IDC_MCP_SMS_TEMPLATE_LABEL);
}

bool CheckTemplateControls(HWND page, const TEMPLATE_CONTROLS& controls, int report, int templateLabelId,
                           int smsTemplateLabelId) {
    if (!RequirePathField(page, controls.templateId, templateLabelId, report)) return false;
    // While the toggle is pressed the SMS template is not looked at, so an empty field passes.
    if (!SmsTemplateToggleUse(page, controls.toggleId)) return true;
    return RequirePathField(page, controls.smsTemplateId, smsTemplateLabelId, report);
}

void SaveTemplateControls(HWND page, const TEMPLATE_CONTROLS& controls, bool wasSending, bool nowSending,
                          TemplateValues& values) {
    // Read once, so that both bodies are decided by the same state of the sheet's switch.
    const bool manualSending = SheetManualSendingFlag();
    const bool started = !wasSending && nowSending;

    // Each old value must be read before its setter runs, or the comparison would be of the new
    // value with itself.
    const std::string oldFile = values.File();
    const std::string file = GetPathField(page, controls.templateId);
    values.SetFile(file);
    // For a kind that was already sending, with the same file name and no manual-sending click,
    // all three conditions are false: the stored body stays, even if the file's contents have
    // changed meanwhile.
    if (IsBodyReread(manualSending, started, file != oldFile)) values.SetBody(ReadTemplateBody(file, false));

    const bool usedSms = values.UseSms();
    const bool useSms = SmsTemplateToggleUse(page, controls.toggleId);
    values.SetUseSms(useSms);

    const std::string oldSmsFile = values.SmsFile();
    const std::string smsFile = GetPathField(page, controls.smsTemplateId);
    values.SetSmsFile(smsFile);
    if (IsSmsBodyReread(manualSending, started, usedSms, useSms, smsFile != oldSmsFile)) {
        values.SetSmsBody(ReadTemplateBody(smsFile, false));
    }
}

bool IsBodyReread(bool manualSending, bool started, bool fileChanged) { return manualSending || started || fileChanged; }

bool IsSmsBodyReread(bool manualSending, bool started, bool usedSms, bool useSms, bool smsFileChanged) {
    // With the toggle pressed only a new file name counts. Starting to send with an unchanged name
    // gives false; when the toggle is released later, usedSms is false and useSms true, so the
    // body is read then.
    return useSms ? started || manualSending || !usedSms || smsFileChanged : smsFileChanged;
}

// `wasSending` has to be taken by the caller before it stores the new sending flag; it cannot be
// recovered here.
void SaveKindTemplateFields(HWND page, int kind, bool wasSending, bool nowSending, CVantrel_Settings* settings) {
    if (!page || !settings) return;
    KindTemplateValues values(*settings, kind);
    SaveTemplateControls(page, kKindTemplateControls, wasSending, nowSending, values);
}

void SaveKindSchedule(HWND page, const SEND_OPTIONS_CONTROLS& controls, CVantrel_Settings& settings, int kind) {
    // When the settings give no options record for the kind, nothing is stored.
    if (MCALL_SEND_OPTIONS* options = settings.GetSendScheduleOrEmpty(kind)) SaveSendOptionsControls(*options, page, controls);
}

// ----- small helpers

void SetPageNumber(HWND page, int id, double value) { SetDlgItemNumber(page, id, value, kNumberDecimals, false); }

// Any state other than BST_CHECKED, the indeterminate one included, counts as off.
bool IsButtonChecked(HWND page, int id) { return DialogItemCheck(page, id) == BST_CHECKED; }

void CheckButton(HWND page, int id, bool on) { SetDialogItemCheck(page, id, on ? BST_CHECKED : BST_UNCHECKED); }

// ----- the dialog procedure

INT_PTR KindPageProc(const KIND_PAGE& kindPage, HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            // A dialog gets WM_DESTROY before its child windows are destroyed, so the fields still
            // exist and their properties can be removed.
            for (int id : kindPage.pathFields) ReleasePathField(page, id);
            break;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            // The branches exclude each other: an id in several lists is handled by the first
            // match only. Schedule controls are taken with any notification code, since edits
            // report changes with codes other than BN_CLICKED.
            if (code == BN_CLICKED && Contains(kindPage.enablingClicks, id)) {
                if (kindPage.enable) kindPage.enable(page, nullptr);
            } else if (IsScheduleControl(kindPage.schedule, id)) {
                UpdateSendOptionsControls(page, id, code, kindPage.schedule);
            } else if (code == BN_CLICKED && Contains(kindPage.pathFields, id)) {
                ChooseTemplateField(page, id);
            }
            break;
        }
        default: break;
    }
    // Handled messages get here too, so the default page procedure sees every message and alone
    // decides the result.
    return ScrollingPageProc(page, message, wParam, lParam);
}
