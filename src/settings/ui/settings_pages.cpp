#include "settings/ui/settings_pages.h"

#include <cstring>
#include <iterator>
#include <map>

#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/host/framework_resource.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/number_fields.h"
#include "resources/number_fields.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

std::set<HWND>& SettingsPagesAwaitingSave() {
    static std::set<HWND> pages;
    return pages;
}

bool& SettingsSheetWritten() {
    static bool written = false;
    return written;
}

bool& SheetManualSendingFlag() {
    static bool flag = false;
    return flag;
}

namespace {

// A page made by CreateSettingsPage: its template's number fields and its own procedure, which the
// page's procedure below calls after it has handled the fields.
struct NUMBER_PAGE {
    DLGPROC procedure;
    int templateId;
    std::vector<NUMBER_FIELD> fields;
};
std::map<HWND, NUMBER_PAGE>& NumberPages() {
    static std::map<HWND, NUMBER_PAGE> pages;
    return pages;
}
// The page the host is making: its first message, which comes before the host hands back its window,
// finds it here.
thread_local NUMBER_PAGE* t_pageBeingMade = nullptr;

const NUMBER_PAGE* NumberPageOf(HWND page) {
    const auto& pages = NumberPages();
    const auto found = pages.find(page);
    return found != pages.end() ? &found->second : nullptr;
}

bool IsReadOnlyEdit(HWND edit) { return (GetWindowLongPtrA(edit, GWL_STYLE) & ES_READONLY) != 0; }

// Every page's procedure: the number fields shown with thousands separators from its start, and a number
// field's typing checked before the page's own procedure hears of the change.
INT_PTR CALLBACK NumberFieldsPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& pages = NumberPages();
    auto found = pages.find(window);
    if (found == pages.end()) {
        if (!t_pageBeingMade) return FALSE;
        found = pages.emplace(window, *t_pageBeingMade).first;
    }
    const NUMBER_PAGE page = found->second;
    if (message == WM_NCDESTROY) pages.erase(found);
    if (message == WM_INITDIALOG) SubclassNumberFields(window, page.fields);
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        const NUMBER_FIELD* field = FindNumberField(page.fields, LOWORD(wParam));
        HWND edit = field ? DialogItem(window, field->id) : nullptr;
        if (edit && !IsReadOnlyEdit(edit)) OnNumberFieldChange(window, field->id, field->rule);
    }
    return page.procedure(window, message, wParam, lParam);
}

}  // namespace

HWND CreateSettingsPage(bool available, int templateId, HWND parent, DLGPROC procedure,
                        const SETTINGS_PAGE_START& start) {
    const void* dialogTemplate = LoadPluginResource(RT_DIALOG, templateId);
    if (!dialogTemplate) return nullptr;
    NUMBER_PAGE made{available && procedure ? procedure : ScrollingPageProc, templateId, NumberFieldsOf(templateId)};
    NUMBER_PAGE* outer = t_pageBeingMade;
    t_pageBeingMade = &made;
    HWND page = CallHost<host_entry::CreateModeless>(GetPluginInstance(), dialogTemplate, static_cast<HFONT>(nullptr), 1,
                                                     parent, NumberFieldsPageProc, reinterpret_cast<LPARAM>(&start));
    t_pageBeingMade = outer;
    return page;
}

int SettingsPageTemplate(HWND page) {
    const NUMBER_PAGE* made = NumberPageOf(page);
    return made ? made->templateId : 0;
}

double PageNumber(HWND page, int id, double fallback) {
    const NUMBER_PAGE* made = NumberPageOf(page);
    const NUMBER_FIELD* field = made ? FindNumberField(made->fields, id) : nullptr;
    return field ? NumberFieldValue(page, *field, field->rule, fallback) : fallback;
}

namespace {

// The pages' own load, check and save by page window.
struct OWN_PAGE_CALLBACKS {
    SettingsPageLoadFn load;
    SettingsPageValidateFn validate;
    SettingsPageSaveFn save;
};
std::map<HWND, OWN_PAGE_CALLBACKS>& OwnPageCallbacks() {
    static std::map<HWND, OWN_PAGE_CALLBACKS> callbacks;
    return callbacks;
}
const OWN_PAGE_CALLBACKS* OwnCallbacksOf(HWND page) {
    const auto& callbacks = OwnPageCallbacks();
    const auto own = callbacks.find(page);
    return own != callbacks.end() ? &own->second : nullptr;
}

// A page loads and saves the settings object it is handed: what it reads through the getters is that
// object's, as what it sets is.
void LoadPage(HWND page, void* context) {
    const OWN_PAGE_CALLBACKS* own = OwnCallbacksOf(page);
    if (!own || !own->load) return;
    const SettingsInUse inUse(PageSettings(context));
    own->load(page, context);
}

void SavePage(HWND page, void* context) {
    const OWN_PAGE_CALLBACKS* own = OwnCallbacksOf(page);
    if (!own || !own->save) return;
    const SettingsInUse inUse(PageSettings(context));
    own->save(page, context);
}

int ValidatePage(HWND page, int report) {
    if (!CheckEditTexts(page, report != 0)) return 0;
    const NUMBER_PAGE* made = NumberPageOf(page);
    if (made && !CheckNumberFields(page, report != 0, made->fields)) return 0;
    const OWN_PAGE_CALLBACKS* own = OwnCallbacksOf(page);
    return own && own->validate ? own->validate(page, report) : 1;
}

}  // namespace

void SetPageCallbacks(SETTINGS_PAGE& page, bool available, SettingsPageLoadFn load, SettingsPageEnableFn enable,
                      SettingsPageValidateFn validate, SettingsPageSaveFn save) {
    page.Load = available ? LoadPage : LoadNothing;
    page.Enable = available ? enable : DisablePageControls;
    page.Validate = available ? ValidatePage : AcceptPage;
    page.Save = available ? SavePage : DefaultPageSave;
    if (!available) return;
    // The pages of an earlier sheet are gone, and a new page may have the handle one of them had.
    auto& callbacks = OwnPageCallbacks();
    for (auto entry = callbacks.begin(); entry != callbacks.end();) {
        entry = IsWindow(entry->first) ? std::next(entry) : callbacks.erase(entry);
    }
    callbacks[page.window] = {load, validate, save};
}

void CopyPageTitle(char (&title)[128], const char* text) {
    const size_t length = text ? strnlen(text, sizeof title - 1) : 0;
    if (length) memcpy(title, text, length);
    title[length] = '\0';
}

void LoadNothing(HWND, void*) {}

BOOL CALLBACK EnableChildProc(HWND child, LPARAM enable) {
    EnableWindow(child, enable != 0);
    return TRUE;
}

// EnumChildWindows reaches the descendants at every depth.
void DisablePageControls(HWND page, void*) { EnumChildWindows(page, EnableChildProc, 0); }

int AcceptPage(HWND, int) { return 1; }

void DefaultPageSave(HWND page, void* context) {
    if (!page || !context) return;
    const SettingsInUse inUse(PageSettings(context));
    OnSettingsPageClosed(page, PageSettings(context));
}

namespace {

// A page button's icon, loaded once for the module's life. A button does not own the image it is given,
// so an icon loaded at every opening of the sheet would never be freed; the window server's trips of
// loading it are saved as well.
HANDLE PageButtonIcon(const PAGE_BUTTON_IMAGE& image) {
    static std::map<int, HANDLE> icons;
    const int id = ThemedImageId(image.iconId, image.theme2IconId);
    HANDLE& icon = icons[id];
    if (!icon) icon = LoadThemedImage(id, id, 0, IMAGE_ICON);
    return icon;
}

constexpr UINT kScrollAll = SIF_RANGE | SIF_PAGE | SIF_POS;

bool ReadScroll(HWND window, SCROLLINFO& info) {
    info = {};
    info.cbSize = sizeof info;
    info.fMask = kScrollAll;
    return GetScrollInfo(window, SB_VERT, &info) != FALSE;
}

// Writes the position, reads back what the scroll bar kept and moves the content by the difference.
void ScrollTo(HWND window, SCROLLINFO info, UINT mask, int position) {
    const int before = info.nPos;
    info.fMask = mask;
    info.nPos = position;
    SetScrollInfo(window, SB_VERT, &info, TRUE);
    SCROLLINFO now;
    if (!ReadScroll(window, now)) return;
    if (now.nPos != before) {
        ScrollWindowEx(window, 0, before - now.nPos, nullptr, nullptr, nullptr, nullptr,
                       SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
        UpdateWindow(window);
    }
}

}  // namespace

INT_PTR CALLBACK ScrollingPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            if (g_pluginModule) CVemoPluginModule::SetFontAll(window, g_pluginModule->GetHostAppearance().dialogFont);
            const auto* start = reinterpret_cast<const SETTINGS_PAGE_START*>(lParam);
            for (const PAGE_BUTTON_IMAGE* image = start ? start->images : nullptr; image && image->controlId;
                 ++image) {
                SendDialogItemMessage(window, image->controlId, BM_SETIMAGE, IMAGE_ICON,
                                      reinterpret_cast<LPARAM>(PageButtonIcon(*image)));
            }
            RECT client = {};
            GetClientRect(window, &client);
            SCROLLINFO info = {};
            info.cbSize = sizeof info;
            info.fMask = kScrollAll;
            info.nMin = 0;
            info.nMax = client.bottom - client.top;
            // The whole page fits its own height, as WM_SIZE below would set it: a page of 0 would show
            // the scroll bar and change the frame, and the WM_SIZE that follows hide it again.
            info.nPage = static_cast<UINT>(client.bottom - client.top + 1);
            SetScrollInfo(window, SB_VERT, &info, TRUE);
            return 0;
        }
        case WM_SIZE: {
            SCROLLINFO info;
            if (!ReadScroll(window, info)) return 1;
            RECT client = {};
            GetClientRect(window, &client);
            info.fMask = SIF_PAGE;
            info.nPage = static_cast<UINT>(client.bottom - client.top + 1);
            SetScrollInfo(window, SB_VERT, &info, TRUE);
            return 0;
        }
        case WM_VSCROLL: {
            SCROLLINFO info;
            if (!ReadScroll(window, info)) return 1;
            const int line = (info.nMax - info.nMin) / 10;
            int position = info.nPos;
            switch (LOWORD(wParam)) {
                case SB_LINEUP: position -= line; break;
                case SB_LINEDOWN: position += line; break;
                case SB_PAGEUP: position -= static_cast<int>(info.nPage); break;
                case SB_PAGEDOWN: position += static_cast<int>(info.nPage); break;
                case SB_THUMBTRACK: position = HIWORD(wParam); break;
                case SB_TOP: position = info.nMin; break;
                case SB_BOTTOM: position = info.nMax; break;
                default: break;
            }
            ScrollTo(window, info, SIF_POS, position);
            return 0;
        }
        case WM_MOUSEWHEEL: {
            SCROLLINFO info;
            if (!ReadScroll(window, info)) return 1;
            const int notches = static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
            int position = info.nPos - notches * (info.nMax - info.nMin) / 10;
            if (position < info.nMin) position = info.nMin;
            if (position > info.nMax) position = info.nMax;
            ScrollTo(window, info, kScrollAll, position);
            return 0;
        }
        default: return 0;
    }
}

void OnSettingsPageClosed(HWND page, CVantrel_Settings* settings) {
    std::set<HWND>& pending = SettingsPagesAwaitingSave();
    const bool last = pending.erase(page) > 0 && pending.empty();
    if (!pending.empty()) return;
    // A page that saves again once the sheet's file was written does not write it a second time.
    if (!last && SettingsSheetWritten()) return;
    if (settings && g_pluginModule) settings->Save(g_pluginModule->GetIniFileName().c_str());
    SettingsSheetWritten() = last;
    SheetManualSendingFlag() = false;
}

const char kPageParamsProp[] = "PARAMS_PROP";

void SetPageParams(HWND page, void* params) { SetPropA(page, kPageParamsProp, params); }

void* GetPageParams(HWND page) { return page ? GetPropA(page, kPageParamsProp) : nullptr; }

void* TakePageParams(HWND page) { return page ? RemovePropA(page, kPageParamsProp) : nullptr; }

PAGE_PARAMS::PAGE_PARAMS(HWND listWindow) : list(listWindow), enabled(CVantrel_RolloverOptions::GetRolloverSpot()) {}

void RefuseFirmCodeNotAKey(HWND page, const std::string& label, const char* firmCode, int focusId) {
    const std::string text = FormatResText(IDS_FIELD_INCORRECT, label.c_str()) + " " +
                             FormatResText(IDS_CODE_NOT_A_SETTINGS_KEY, firmCode ? firmCode : "");
    HostMessageBox(page, text.c_str(), LoadResString(IDS_ERROR_CAPTION).c_str(), MB_OK | MB_ICONERROR);
    if (HWND control = DialogItem(page, focusId)) SetFocus(control);
}

namespace {

// The message of `textId` naming the field, under the error caption, with the focus on the control.
bool SettingsRefuseField(HWND page, bool show, int textId, const char* label, int focusId) {
    if (!show) return false;
    const std::string text = FormatResText(textId, label ? label : "");
    HostMessageBox(page, text.c_str(), LoadResString(IDS_ERROR_CAPTION).c_str(), MB_OK | MB_ICONERROR);
    if (HWND control = DialogItem(page, focusId)) SetFocus(control);
    return false;
}

}  // namespace

bool RefusePageField(HWND page, bool show, const char* label, int focusId, bool incorrect) {
    return SettingsRefuseField(page, show, incorrect ? IDS_FIELD_INCORRECT : IDS_FIELD_NOT_DEFINED, label, focusId);
}

bool CheckTypedFields(HWND page, bool show, std::initializer_list<TYPED_FIELD> fields) {
    return CheckTypedFields(page, show, std::vector<TYPED_FIELD>(fields));
}

bool CheckTypedFields(HWND page, bool show, const std::vector<TYPED_FIELD>& fields) {
    for (const TYPED_FIELD& field : fields) {
        HWND edit = DialogItem(page, field.id);
        if (!edit || !IsWindowEnabled(edit)) continue;
        const std::string label = field.labelId ? GetDlgItemString(page, field.labelId) : ControlLabelText(edit);
        // A text longer than its field is said with the room it has: the user may not see which characters
        // are too many.
        if (!CheckTextRoom(page, show, field.id, static_cast<size_t>(GetWindowTextLengthA(edit)), field.room, label)) {
            return false;
        }
        if (!(field.flag & kTypedTextNoComma) || GetDlgItemString(page, field.id).find(',') == std::string::npos) continue;
        return SettingsRefuseField(page, show, IDS_COMMENT_HOLDS_COMMA, label.c_str(), field.id);
    }
    return true;
}
