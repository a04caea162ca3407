// What the settings pages of the margin-call kinds share: the template controls of a kind (its
// notice template, the toggle that gives SMS notices a template of their own, the SMS template) with
// the rule for when their bodies are read again, the kind's schedule controls, and the dialog
// procedure every kind page runs.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "framework/host/host_api.h"
#include "margincall/ui/mc_pages.h"

class CVantrel_Settings;

// One set of template controls: the template's path field, the toggle (pressed: SMS notices use the
// notice template) and the SMS template's path field.
struct TEMPLATE_CONTROLS {
    int templateId;
    int toggleId;
    int smsTemplateId;
};
// The set every kind page with one template has.
extern const TEMPLATE_CONTROLS kKindTemplateControls;

// Where one set of template values lives in the settings: a kind's, a funds level's, a status's.
class TemplateValues {
public:
    virtual ~TemplateValues() = default;
    virtual std::string File() const = 0;
    virtual bool UseSms() const = 0;
    virtual std::string SmsFile() const = 0;
    virtual void SetFile(const std::string& file) = 0;
    virtual void SetBody(const std::string& text) = 0;
    virtual void SetUseSms(bool use) = 0;
    virtual void SetSmsFile(const std::string& file) = 0;
    virtual void SetSmsBody(const std::string& text) = 0;
};

// The template values of kinds 3, 4 and 7 to 11.
class KindTemplateValues : public TemplateValues {
public:
    KindTemplateValues(CVantrel_Settings& settings, int kind) : m_settings(settings), m_kind(kind) {}
    std::string File() const override;
    bool UseSms() const override;
    std::string SmsFile() const override;
    void SetFile(const std::string& file) override;
    void SetBody(const std::string& text) override;
    void SetUseSms(bool use) override;
    void SetSmsFile(const std::string& file) override;
    void SetSmsBody(const std::string& text) override;

private:
    CVantrel_Settings& m_settings;
    int m_kind;
};

void LoadTemplateControls(HWND page, const TEMPLATE_CONTROLS& controls, const TemplateValues& values);
// The template and the toggle follow `on`; the SMS template needs `on` and the toggle released.
void EnableTemplateControls(HWND page, const TEMPLATE_CONTROLS& controls, bool on);
// A notice template is required, and an SMS template while the toggle is released. A refusal is told
// (when `report`) by the field's label, with the focus on the field.
bool CheckTemplateControls(HWND page, const TEMPLATE_CONTROLS& controls, int report);
// The same with labels of the page's own naming the two fields.
bool CheckTemplateControls(HWND page, const TEMPLATE_CONTROLS& controls, int report, int templateLabelId,
                           int smsTemplateLabelId);
// Stores the three controls. A body is read again only when its text may have changed for the user:
// the kind starts sending, the manual-sending switch was clicked on the sheet, the file name changed,
// or (for the SMS body) SMS notices get their own template. An unreadable file gives an empty body
// and a notice; its name is stored all the same.
void SaveTemplateControls(HWND page, const TEMPLATE_CONTROLS& controls, bool wasSending, bool nowSending,
                          TemplateValues& values);
void SaveKindTemplateFields(HWND page, int kind, bool wasSending, bool nowSending, CVantrel_Settings* settings);
// The rule of SaveTemplateControls for one body: whether the notice body, or the SMS body, is read again.
bool IsBodyReread(bool manualSending, bool started, bool fileChanged);
bool IsSmsBodyReread(bool manualSending, bool started, bool usedSms, bool useSms, bool smsFileChanged);

// Stores the schedule controls into the kind's sending options.
void SaveKindSchedule(HWND page, const SEND_OPTIONS_CONTROLS& controls, CVantrel_Settings& settings, int kind);

// A number of a page: two decimals, no thousands separators.
void SetPageNumber(HWND page, int id, double value);
bool IsButtonChecked(HWND page, int id);
void CheckButton(HWND page, int id, bool on);

// What the common dialog procedure of a kind page needs to know of the page.
struct KIND_PAGE {
    SEND_OPTIONS_CONTROLS schedule;
    std::vector<int> enablingClicks;  // a click re-runs the page's enabling
    std::vector<int> pathFields;      // template files chosen by the user, emptied when the page goes
    SettingsPageEnableFn enable = nullptr;
};

// The common part of a kind page's dialog procedure: path fields emptied at destruction, enabling
// clicks, schedule commands and template choices; then the default page procedure (fonts, scrolling,
// toggle icons), whose result it returns. A page with set-up of its own does it before. The page's
// number fields are the sheet's to check (CreateSettingsPage).
INT_PTR KindPageProc(const KIND_PAGE& kindPage, HWND page, UINT message, WPARAM wParam, LPARAM lParam);
