/*
 * Edits the notice set-ups of all firms through one shared set of controls. Load copies the
 * settings' map into the page record, the list rows point at that map's keys, and a change of
 * selection first stores the controls into the entry they showed and then shows the newly selected
 * one. Validate and Save begin with the same store step, so edits on the firm shown count there
 * too. Save then refreshes the template texts against the old settings and hands the whole map
 * back. A row has to leave the list before its entry is erased, because it holds a bare pointer to
 * the entry's key.
 */
#include "margincall/ui/discounts_schema_page.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "framework/host/framework_resource.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/host_list.h"
#include "margincall/ui/kind_pages.h"
#include "margincall/ui/mc_pages.h"
#include "pickers/code_editors.h"
#include "records/send_options.h"
#include "resources/mc_kind_pages_ids.h"
#include "resources/mc_spot_pages_ids.h"
#include "resources/resource.h"
#include "resources/status_texts.h"
#include "settings/template_body.h"
#include "settings/ui/settings_pages.h"
#include "settings/vantrel_settings.h"

namespace {

// One status's controls: send check box, template field, SMS toggle, SMS template field.
struct DiscountStatusRow {
    // Passed to the entry's getters and setters as the status number, 0 to 2.
    int status;
    int send;
    int file;
    // While this box is ticked, DiscountsSchemaPage_Enable keeps the SMS template field disabled.
    int toggle;
    int smsFile;
};

const DiscountStatusRow kDiscountStatusRows[] = {
    {0, IDC_SPOT_SEND_STATUS0, IDC_SPOT_TEMPLATE0, IDC_SPOT_SMS_TOGGLE0, IDC_SPOT_SMS_TEMPLATE0},
    {1, IDC_SPOT_SEND_STATUS1, IDC_SPOT_TEMPLATE1, IDC_SPOT_SMS_TOGGLE1, IDC_SPOT_SMS_TEMPLATE1},
    {2, IDC_SPOT_SEND_STATUS2, IDC_SPOT_TEMPLATE2, IDC_SPOT_SMS_TOGGLE2, IDC_SPOT_SMS_TEMPLATE2},
};

// Load, save, enable and update of the send options all get this one table, so they work on the
// same controls. The status boxes go by their status number and the short-position box by 4. The
// static is built on the first call, and the reference stays valid afterwards.
const SEND_OPTIONS_CONTROLS& DiscountSendOptions() {
    static const SEND_OPTIONS_CONTROLS controls = {
        {{0, IDC_SPOT_SEND_STATUS0}, {1, IDC_SPOT_SEND_STATUS1}, {2, IDC_SPOT_SEND_STATUS2}, {4, IDC_DS_SEND_SHORT}},
        {{0, IDC_DS_SCHEDULED}},
        IDC_DS_SCHEDULE,
        {{0, IDC_DS_SUBJECT}}};
    return controls;
}

// Walked to release the fields in WM_DESTROY and to recognise a click that opens the template
// chooser. A template field missing here would get neither.
const int kPathFields[] = {IDC_SPOT_TEMPLATE0,     IDC_SPOT_SMS_TEMPLATE0, IDC_SPOT_TEMPLATE1, IDC_SPOT_SMS_TEMPLATE1,
                           IDC_SPOT_TEMPLATE2,     IDC_SPOT_SMS_TEMPLATE2, IDC_DS_SHORT_TEMPLATE,
                           IDC_DS_SHORT_SMS_TEMPLATE};

enum DiscountColumn { kColumnNone = 0, kColumnFirm = 1 };

const LIST_COLUMN_DESC kDiscountColumns[] = {
    {0, kColumnNone, 0, 5, 1},
    {0, kColumnFirm, IDS_COL_FIRM, 23, 6},
};

DISCOUNTS_PAGE_DATA* Data(HWND page) { return PageParams<DISCOUNTS_PAGE_DATA>(page); }

// The row data is the address of the map's own key. Map nodes do not move, so it stays good while
// other entries come and go, until its own entry is erased. The const is dropped only because the
// list takes void*; writing through the pointer would break the order of the map.
void* RowOf(const std::string& key) { return const_cast<std::string*>(&key); }

// The empty code is the default entry and gets a readable text; other codes are shown as they are.
std::string FirmName(const std::string& code) { return code.empty() ? LoadResString(IDS_DEFAULT_CLIENT_ITEM) : code; }

// Returns 0 for a column it has no text for and 1 for the firm column, even when there is no row
// or no buffer to fill. A longer name is cut to the buffer: with size 4, three characters and the
// terminator fit.
int DiscountFirmCellText(void*, int, void* rowData, int column, char* text, int size, void*) {
    if (column != kColumnFirm) return 0;
    if (!rowData) return 1;
    if (text && size > 0) snprintf(text, static_cast<size_t>(size), "%s", FirmName(*static_cast<std::string*>(rowData)).c_str());
    return 1;
}

// The default row first, then the firms by their codes byte by byte.
int CompareDiscountFirmRows(void*, void* a, void* b, LPARAM, LPARAM) {
    // A row without data sorts before one with data, and two such rows are equal. Otherwise bytes
    // decide: "B10" comes before "B9" because '1' is less than '9', and "Z" comes before "a".
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    const int order = strcmp(static_cast<std::string*>(a)->c_str(), static_cast<std::string*>(b)->c_str());
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// The filter for the firm chooser: true lets a code be offered. The void pointer has to be the
// entries map that ChooseDiscountFirm passes, and a null code is looked up as the default's empty
// key.
bool IsFirmWithoutDiscountEntry(const char* code, void* entries) {
    return static_cast<const std::map<std::string, MD_TEMPLATE_SETTINGS>*>(entries)->count(code ? code : "") == 0;
}

// Takes what the controls show into the entry they show, so that nothing the user changed is lost
// when the entry moves, goes to the settings or is checked.
void StoreShownEntry(HWND page, DISCOUNTS_PAGE_DATA& data) {
    // Unset after a load, when the controls still hold values of the replaced copy; storing them
    // would overwrite what was just read.
    if (!data.hasCurrent) return;
    auto shown = data.entries.find(data.current);
    if (shown != data.entries.end()) StoreDiscountEntryControls(page, shown->second);
}

// After entries were erased: the current key names an entry again, and the controls show the row
// the list has selected now.
void ForgetErased(HWND page, DISCOUNTS_PAGE_DATA& data) {
    // Done before the selection handler runs, since its first step writes the controls into the
    // entry that the current key names.
    if (data.hasCurrent && !data.entries.count(data.current)) data.hasCurrent = false;
    OnDiscountSelectionChanged(page);
}

// The entry goes in first because the row needs the address of the key inside the map. If the code
// already has an entry, emplace changes nothing and no second row is added.
void InsertAndSelect(HWND page, DISCOUNTS_PAGE_DATA& data, const std::string& code, const MD_TEMPLATE_SETTINGS& entry) {
    auto inserted = data.entries.emplace(code, entry);
    if (!inserted.second) return;
    InsLineWithData(data.list, RowOf(inserted.first->first));
    SetSelectionWithData(data.list, RowOf(inserted.first->first));
}

void AddDiscountFirm(HWND page) {
    DISCOUNTS_PAGE_DATA* data = Data(page);
    if (!data) return;
    std::string code;
    if (!ChooseDiscountFirm(page, code, data->entries)) return;
    // A new firm starts from default-constructed values, not from a copy of the default entry.
    InsertAndSelect(page, *data, code, MD_TEMPLATE_SETTINGS());
}

// Gives a firm's set-up another code. A map key cannot be changed in place, so the values are
// copied out, the old entry is erased and a new one is inserted. The default entry, whose key is
// empty, is refused.
void ChangeDiscountFirmCode(HWND page) {
    DISCOUNTS_PAGE_DATA* data = Data(page);
    const std::string* key = GetSelectedDiscountFirm(page);
    if (!data || !key || key->empty()) return;
    // A copy, because the key pointer leads into the entry that is erased below. The chooser gets
    // the same code as its starting value.
    const std::string old = *key;
    std::string code = old;
    if (!ChooseDiscountFirm(page, code, data->entries)) return;
    // Has to come before the values are copied, or edits still only in the controls would be
    // missing from the moved entry.
    StoreShownEntry(page, *data);
    auto entry = data->entries.find(old);
    if (entry == data->entries.end()) return;
    const MD_TEMPLATE_SETTINGS values = entry->second;
    // The row goes while the key it points at still exists; the erase after it frees that key.
    DelLineWithData(data->list, RowOf(entry->first));
    data->entries.erase(entry);
    if (data->hasCurrent && data->current == old) data->hasCurrent = false;
    // Confirming the old code works as well: its entry has just been erased, so the key is free
    // and the same values go back in.
    InsertAndSelect(page, *data, code, values);
    // If selecting the new row has not already made an entry current, the selection handler is run
    // here, so that the controls show the moved entry.
    if (!data->hasCurrent) ForgetErased(page, *data);
}

void RemoveDiscountFirm(HWND page) {
    DISCOUNTS_PAGE_DATA* data = Data(page);
    const std::string* key = GetSelectedDiscountFirm(page);
    if (!data || !key || key->empty()) return;
    // Copied because the pointer ends with the entry. The entry is looked up again by this copy
    // once the question has been answered.
    const std::string code = *key;
    if (!ConfirmOnPage(page, FormatResText(IDS_REMOVE_FIRM_SETTINGS, code.c_str()))) return;
    auto entry = data->entries.find(code);
    if (entry == data->entries.end()) return;
    DelLineWithData(data->list, RowOf(entry->first));
    data->entries.erase(entry);
    ForgetErased(page, *data);
}

// Removes the firms and keeps the default. With the keys "", "A" and "B", the loop steps over ""
// and erases the other two.
void ClearDiscountFirms(HWND page) {
    DISCOUNTS_PAGE_DATA* data = Data(page);
    if (!data) return;
    if (!ConfirmOnPage(page, LoadResString(IDS_REMOVE_ALL_FIRM_SETTINGS))) return;
    for (auto entry = data->entries.begin(); entry != data->entries.end();) {
        if (entry->first.empty()) {
            ++entry;
            continue;
        }
        DelLineWithData(data->list, RowOf(entry->first));
        // Erasing makes the iterator invalid, so the loop goes on from the one erase returns.
        entry = data->entries.erase(entry);
    }
    ForgetErased(page, *data);
}

// The first empty template of the entry whose notice is on: the field and the label that names it.
bool FindMissingTemplate(const MD_TEMPLATE_SETTINGS& entry, int& field, int& label) {
    // The order of the tests decides which gap the user is shown first: statuses 0, 1 and 2, each
    // with the mail template before the SMS one, then the short position, then the schedule. A
    // notice that is off may have empty templates. This flag remembers whether any notice is on,
    // for the schedule test at the end.
    bool sending = false;
    for (const DiscountStatusRow& row : kDiscountStatusRows) {
        if (!entry.GetSendStatus(row.status)) continue;
        sending = true;
        if (entry.GetTemplateFile(row.status).empty()) {
            field = row.file;
            label = IDC_MCP_TEMPLATE_LABEL;
            return true;
        }
        // An empty SMS template counts only when the entry uses a separate one.
        if (entry.GetUseSmsTemplate(row.status) && entry.GetSmsTemplateFile(row.status).empty()) {
            field = row.smsFile;
            label = IDC_MCP_SMS_TEMPLATE_LABEL;
            return true;
        }
    }
    if (entry.GetSendShortMCall()) {
        sending = true;
        if (entry.GetShortMCallTemplateFile().empty()) {
            field = IDC_DS_SHORT_TEMPLATE;
            label = IDC_MCP_TEMPLATE_LABEL;
            return true;
        }
        if (entry.GetShortMCallUseSmsTemplate() && entry.GetShortMCallSmsTemplateFile().empty()) {
            field = IDC_DS_SHORT_SMS_TEMPLATE;
            label = IDC_MCP_SMS_TEMPLATE_LABEL;
            return true;
        }
    }
    const MCALL_SEND_OPTIONS* options = entry.GetSendDescriptors();
    // A ticked schedule without times is a gap only if some notice is on. For example, with status
    // 1 on, its template given, the schedule ticked and no times, the result is the schedule
    // field, named by the text of its check box.
    if (sending && options && options->IsChecked(0) && options->GetList().empty()) {
        field = IDC_DS_SCHEDULE;
        label = IDC_DS_SCHEDULED;
        return true;
    }
    return false;
}

// The bodies of one notice's templates, read again by the rule of the kind pages against the entry
// as the settings held it before (none for a firm just added).
void RereadNoticeBodies(STATUS_SEND_PARAMS& notice, const STATUS_SEND_PARAMS* before) {
    const bool manual = SheetManualSendingFlag();
    // True when the notice is on now and was off before. A firm without an earlier entry counts as
    // off before, so its active notices have all just started.
    const bool started = notice.send && !(before && before->send);
    // Without an earlier entry the file name counts as changed. When the rule says no, the text
    // already held in the notice stays.
    if (IsBodyReread(manual, started, !before || notice.templateFile != before->templateFile)) {
        notice.templateText = ReadTemplateBody(notice.templateFile, false);
    }
    // The SMS rule also gets the old and new use flags, so it can tell when a separate SMS
    // template has just been switched on.
    if (IsSmsBodyReread(manual, started, before && before->useSmsTemplate, notice.useSmsTemplate,
                        !before || notice.smsTemplateFile != before->smsTemplateFile)) {
        notice.smsTemplateText = ReadTemplateBody(notice.smsTemplateFile, false);
    }
}

// The page keeps file names; the notices need the texts of what is sent now.
void RereadEntryBodies(MD_TEMPLATE_SETTINGS& entry, const MD_TEMPLATE_SETTINGS* before) {
    for (int status = 0; status < 3; ++status) {
        RereadNoticeBodies(entry.statuses[status], before ? &before->statuses[status] : nullptr);
    }
    // The short-position notice is reached through its own getters and setters, so it is copied
    // into a temporary record to go through the same rule as the statuses. Only the two texts are
    // written back, since the rule changes nothing else.
    STATUS_SEND_PARAMS shortPosition;
    shortPosition.send = entry.GetSendShortMCall();
    shortPosition.templateFile = entry.GetShortMCallTemplateFile();
    shortPosition.templateText = entry.GetShortMCallText();
    shortPosition.useSmsTemplate = entry.GetShortMCallUseSmsTemplate();
    shortPosition.smsTemplateFile = entry.GetShortMCallSmsTemplateFile();
    shortPosition.smsTemplateText = entry.GetShortMCallSmsText();
    // The old texts are left out because RereadNoticeBodies compares only flags and file names.
    STATUS_SEND_PARAMS shortBefore;
    if (before) {
        shortBefore.send = before->GetSendShortMCall();
        shortBefore.templateFile = before->GetShortMCallTemplateFile();
        shortBefore.useSmsTemplate = before->GetShortMCallUseSmsTemplate();
        shortBefore.smsTemplateFile = before->GetShortMCallSmsTemplateFile();
    }
    RereadNoticeBodies(shortPosition, before ? &shortBefore : nullptr);
    entry.SetShortMCallText(shortPosition.templateText);
    entry.SetShortMCallSmsText(shortPosition.smsTemplateText);
}

}  // namespace

// The pointer leads to the key inside the working copy and ends with its entry, so callers that
// erase copy the string first.
const std::string* GetSelectedDiscountFirm(HWND page) {
    DISCOUNTS_PAGE_DATA* data = Data(page);
    return data ? static_cast<const std::string*>(GetSelectedRowData(data->list)) : nullptr;
}

// Returns the entry in the working copy itself, so a change through the pointer changes what Save
// hands over. Null when no row is selected or its key has no entry.
MD_TEMPLATE_SETTINGS* GetSelectedDiscountEntry(HWND page) {
    DISCOUNTS_PAGE_DATA* data = Data(page);
    const std::string* key = GetSelectedDiscountFirm(page);
    if (!data || !key) return nullptr;
    auto entry = data->entries.find(*key);
    return entry != data->entries.end() ? &entry->second : nullptr;
}

// A null entry unticks the send boxes and gives the path fields no name, which is how the page
// looks without a selected firm.
void ShowDiscountEntry(HWND page, const MD_TEMPLATE_SETTINGS* entry) {
    for (const DiscountStatusRow& row : kDiscountStatusRows) {
        SetDialogItemChecked(page, row.send, entry && entry->GetSendStatus(row.status));
        InitPathField(page, row.file, entry ? entry->GetTemplateFile(row.status).c_str() : nullptr);
        LoadSmsTemplateToggle(page, row.toggle, entry && entry->GetUseSmsTemplate(row.status));
        InitPathField(page, row.smsFile, entry ? entry->GetSmsTemplateFile(row.status).c_str() : nullptr);
    }
    SetDialogItemChecked(page, IDC_DS_SEND_SHORT, entry && entry->GetSendShortMCall());
    InitPathField(page, IDC_DS_SHORT_TEMPLATE, entry ? entry->GetShortMCallTemplateFile().c_str() : nullptr);
    LoadSmsTemplateToggle(page, IDC_DS_SHORT_SMS_TOGGLE, entry && entry->GetShortMCallUseSmsTemplate());
    InitPathField(page, IDC_DS_SHORT_SMS_TEMPLATE, entry ? entry->GetShortMCallSmsTemplateFile().c_str() : nullptr);
    LoadSendOptionsControls(entry ? entry->GetSendDescriptors() : nullptr, page, DiscountSendOptions());
}

// The reverse of ShowDiscountEntry, and both have to cover the same controls: a value shown but
// not stored would be lost at the next selection change. Fields of notices that are off are stored
// too, so their file names survive.
void StoreDiscountEntryControls(HWND page, MD_TEMPLATE_SETTINGS& entry) {
    for (const DiscountStatusRow& row : kDiscountStatusRows) {
        entry.SetSendStatus(row.status, DialogItemChecked(page, row.send));
        entry.SetTemplateFile(row.status, GetPathField(page, row.file));
        entry.SetUseSmsTemplate(row.status, SmsTemplateToggleUse(page, row.toggle));
        entry.SetSmsTemplateFile(row.status, GetPathField(page, row.smsFile));
    }
    entry.SetSendShortMCall(DialogItemChecked(page, IDC_DS_SEND_SHORT));
    entry.SetShortMCallTemplateFile(GetPathField(page, IDC_DS_SHORT_TEMPLATE));
    entry.SetShortMCallUseSmsTemplate(SmsTemplateToggleUse(page, IDC_DS_SHORT_SMS_TOGGLE));
    entry.SetShortMCallSmsTemplateFile(GetPathField(page, IDC_DS_SHORT_SMS_TEMPLATE));
    if (MCALL_SEND_OPTIONS* options = entry.GetSendDescriptors()) {
        SaveSendOptionsControls(*options, page, DiscountSendOptions());
        // The shared save keeps the stored times when the text does not read, right for an edit nobody
        // could type into; here the user typed it: the entry holds what the text says (items that are
        // not times dropped, none at all when an item is too long), and Validate refuses an empty list.
        bool sending = entry.GetSendShortMCall();
        // The same condition that FindMissingTemplate applies before it asks for times.
        for (const DiscountStatusRow& row : kDiscountStatusRows) sending = sending || entry.GetSendStatus(row.status);
        if (sending && options->IsChecked(0)) {
            std::set<int> typed;
            if (!ParseScheduleTimes(GetDlgItemString(page, IDC_DS_SCHEDULE).c_str(), typed)) typed.clear();
            options->SetTimes(typed);
        }
    }
}

// The order matters. Going from firm A to firm B, the controls are stored into A, B's values are
// shown, and only then does the current key become B. Moving the key first would write A's values
// into B.
void OnDiscountSelectionChanged(HWND page) {
    DISCOUNTS_PAGE_DATA* data = Data(page);
    if (!data) return;
    StoreShownEntry(page, *data);
    ShowDiscountEntry(page, GetSelectedDiscountEntry(page));
    // Comes after the entry is shown, because it reads the check boxes just set.
    DiscountsSchemaPage_Enable(page, nullptr);
    const std::string* key = GetSelectedDiscountFirm(page);
    // With no row selected the key is unset, and the next store step does nothing.
    data->hasCurrent = key && data->entries.count(*key);
    data->current = data->hasCurrent ? *key : std::string();
}

void FillDiscountFirmList(HWND page) {
    DISCOUNTS_PAGE_DATA* data = Data(page);
    if (!data) return;
    const int rows = GetNRows(data->list);
    // Row 0 is the header and is counted by GetNRows. With 4 rows, 3 are deleted from row 1 on.
    if (rows > 1) DelLines(data->list, 1, rows - 1);
    for (const auto& entry : data->entries) InsLineWithData(data->list, RowOf(entry.first));
}

// The code is both the starting value and the result. The const is cast away only to fit the void
// pointer; the filter just reads the map.
bool ChooseDiscountFirm(HWND page, std::string& firmCode, const std::map<std::string, MD_TEMPLATE_SETTINGS>& entries) {
    return RunEditFirmIdDlg(page, &firmCode, IsFirmWithoutDiscountEntry,
                            const_cast<std::map<std::string, MD_TEMPLATE_SETTINGS>*>(&entries));
}

void DiscountsSchemaPage_Load(HWND page, void* context) {
    DISCOUNTS_PAGE_DATA* data = Data(page);
    if (!page || !context || !data) return;
    // A full copy: the settings keep their values until Save, so edits on the page do not touch
    // them before that.
    data->entries = static_cast<CVantrel_Settings*>(context)->GetParamSets();
    // What the controls showed belonged to the copy just replaced.
    data->hasCurrent = false;
    FillDiscountFirmList(page);
    if (data->entries.count(std::string())) {
        // The empty key is first in the map and in the list's sort order, so the default entry is
        // row 1, just below the header.
        SetSelection(data->list, 1, 0);
    } else {
        ShowDiscountEntry(page, nullptr);
    }
}

void DiscountsSchemaPage_Enable(HWND page, void*) {
    DISCOUNTS_PAGE_DATA* data = Data(page);
    if (!page || !data) return;
    const std::string* key = GetSelectedDiscountFirm(page);
    // The default entry can be neither renamed nor removed, so both buttons need a row with a
    // code.
    const bool firm = key && !key->empty();
    EnableDlgItem(page, IDC_DS_RENAME, firm);
    EnableDlgItem(page, IDC_DS_REMOVE, firm);
    EnableDlgItem(page, IDC_DS_CLEAR, data->entries.size() > 1);
    const bool entry = GetSelectedDiscountEntry(page) != nullptr;
    // Each level depends on the one before: the send box needs an entry, the template and the
    // toggle need the send box ticked, and the SMS field also needs the toggle unticked. With both
    // boxes ticked, only the SMS field is disabled.
    auto block = [&](int send, int file, int toggle, int smsFile) {
        const bool sending = entry && DialogItemChecked(page, send);
        EnableDlgItem(page, send, entry);
        EnableDlgItem(page, file, sending);
        EnableDlgItem(page, toggle, sending);
        EnableDlgItem(page, smsFile, sending && !DialogItemChecked(page, toggle));
    };
    for (const DiscountStatusRow& row : kDiscountStatusRows) block(row.send, row.file, row.toggle, row.smsFile);
    block(IDC_DS_SEND_SHORT, IDC_DS_SHORT_TEMPLATE, IDC_DS_SHORT_SMS_TOGGLE, IDC_DS_SHORT_SMS_TEMPLATE);
    EnableSendOptionsControls(page, DiscountSendOptions());
}

// Checks all firms, not only the one shown, in key order with the default first, and stops at the
// first gap. Returns 1 to accept and 0 to refuse.
int DiscountsSchemaPage_Validate(HWND page, int report) {
    DISCOUNTS_PAGE_DATA* data = Data(page);
    if (!data) return 1;
    // Brings the controls' values into the working copy before the entries are read.
    OnDiscountSelectionChanged(page);
    for (const auto& entry : data->entries) {
        int field = 0;
        int label = 0;
        if (!FindMissingTemplate(entry.second, field, label)) continue;
        // Selects the failing firm even without a report, so that its row is the one marked on the
        // page.
        SetSelectionWithData(data->list, RowOf(entry.first));
        if (report) {
            char text[513];
            snprintf(text, sizeof text, LoadResString(IDS_FIELD_NOT_DEFINED).c_str(),
                     GetDlgItemString(page, label).c_str());
            // The firm is added because the field name alone would not tell which entry has the
            // gap.
            const std::string message = std::string(text) + " (" + FirmName(entry.first) + ")";
            HostMessageBox(page, message.c_str(), LoadResString(IDS_ERROR_CAPTION).c_str(), MB_ICONERROR);
            // Set after the message box closes, since closing it gives the focus back to where it
            // was.
            SetFocus(DialogItem(page, field));
        }
        return 0;
    }
    return 1;
}

void DiscountsSchemaPage_Save(HWND page, void* context) {
    if (!page || !context) return;
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (DISCOUNTS_PAGE_DATA* data = Data(page)) {
        // The host may save without validating: what the user changed on the firm shown counts too.
        StoreShownEntry(page, *data);
        // The old values are needed for comparison, so the loop has to finish before SetParamSets
        // replaces them.
        const std::map<std::string, MD_TEMPLATE_SETTINGS>& before = settings->GetParamSets();
        for (auto& entry : data->entries) {
            // An added or renamed firm is not found under its code and is treated as new, so its
            // notices count as just started.
            auto old = before.find(entry.first);
            RereadEntryBodies(entry.second, old != before.end() ? &old->second : nullptr);
        }
        settings->SetParamSets(data->entries);
    }
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK DiscountsSchemaPage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            // The sheet's page set-up first: the host's font once, the buttons' icons, the scroll range.
            ScrollingPageProc(page, message, wParam, lParam);
            auto* data = new DISCOUNTS_PAGE_DATA();
            data->list = DialogItem(page, IDC_DS_FIRMS);
            // Attached before the list is set up, so that a message arriving during the set-up
            // finds the record. The window owns it until WM_DESTROY deletes it.
            SetPageParams(page, data);
            SetupList(data->list, DiscountFirmCellText, kDiscountColumns,
                      static_cast<int>(sizeof kDiscountColumns / sizeof kDiscountColumns[0]), CompareDiscountFirmRows,
                      data);
            for (const DiscountStatusRow& row : kDiscountStatusRows) {
                const std::string text = MarginStatusText(row.status) + " (" + StatusConditionText(row.status) + ")";
                SetDialogItemText(page, row.send, text.c_str());
            }
            SetDialogItemText(page, IDC_DS_SEND_SHORT, ShortPositionText().c_str());
            // Returns here because the sheet's procedure has already had this message; breaking
            // out would run the page set-up twice.
            return 0;
        }
        case WM_DESTROY:
            delete static_cast<DISCOUNTS_PAGE_DATA*>(TakePageParams(page));
            for (int field : kPathFields) ReleasePathField(page, field);
            break;
        case kListNotifyMessage: {
            // The notification code is the first 32-bit value behind lParam when that is given,
            // otherwise wParam itself.
            const int code = lParam ? *reinterpret_cast<const int32_t*>(lParam) : static_cast<int>(wParam);
            if (code == kListNotifyActivate) {
                ChangeDiscountFirmCode(page);
            } else if (code == kListNotifySelection) {
                OnDiscountSelectionChanged(page);
            } else if (code == kListNotifyRefill) {
                DISCOUNTS_PAGE_DATA* data = Data(page);
                // Rebuilds the rows from the working copy, not from the settings, so unsaved edits
                // stay.
                FillDiscountFirmList(page);
                // The rows are new: the entry shown stays selected.
                if (data && data->hasCurrent) {
                    auto shown = data->entries.find(data->current);
                    if (shown != data->entries.end()) SetSelectionWithData(data->list, RowOf(shown->first));
                }
                OnDiscountSelectionChanged(page);
            }
            break;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            // Handled before the click filter, because the shared code gets the notification code
            // and decides itself what to do with it.
            if (id == IDC_DS_SCHEDULED || id == IDC_DS_SCHEDULE || id == IDC_DS_SUBJECT) {
                UpdateSendOptionsControls(page, id, code, DiscountSendOptions());
                break;
            }
            // The switch below looks at ids only, so other notifications, such as a text change in
            // a template field, have to stop here.
            if (code != BN_CLICKED) break;
            switch (id) {
                case IDC_DS_ADD: AddDiscountFirm(page); break;
                case IDC_DS_RENAME: ChangeDiscountFirmCode(page); break;
                case IDC_DS_REMOVE: RemoveDiscountFirm(page); break;
                case IDC_DS_CLEAR: ClearDiscountFirms(page); break;
                case IDC_SPOT_SEND_STATUS0:
                case IDC_SPOT_SEND_STATUS1:
                case IDC_SPOT_SEND_STATUS2:
                case IDC_DS_SEND_SHORT:
                case IDC_SPOT_SMS_TOGGLE0:
                case IDC_SPOT_SMS_TOGGLE1:
                case IDC_SPOT_SMS_TOGGLE2:
                case IDC_DS_SHORT_SMS_TOGGLE: DiscountsSchemaPage_Enable(page, nullptr); break;
                default:
                    // A click from one of the template fields opens the chooser for that field;
                    // other ids do nothing.
                    for (int field : kPathFields) {
                        if (field == id) ChooseTemplateField(page, id);
                    }
                    break;
            }
            break;
        }
        default: break;
    }
    // The messages other than WM_INITDIALOG reach the sheet's procedure after the page's own
    // handling, and its result is returned.
    return ScrollingPageProc(page, message, wParam, lParam);
}
