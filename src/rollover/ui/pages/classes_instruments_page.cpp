/*
 * Edits, on one settings page, the classes the position rollover uses and an ordered list of
 * instrument codes for each client. The dialog procedure allocates a working record at
 * WM_INITDIALOG, Load fills it from the stored options, clicks and list notifications change it,
 * and Save hands it to the settings. The list's rows are pointers into the record's map, so a row
 * has to go before its entry does. A single edit serves every client: TakeOverEdit stores its text
 * before showing another entry, which is why Validate and Save call it before they read the map.
 */
#include <algorithm>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "settings/ui/settings_pages.h"
#include "rollover/common/rollover_classes.h"
#include "rollover/ui/pages/rollover_pages.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/event_bus.h"
#include "framework/host/text_utils.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/host_list.h"
#include "model/join_strings.h"
#include "pickers/client_code_dlgs.h"
#include "pickers/curr_pair_dlg.h"
#include "pickers/selection_dlgs.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr int kClassesInstrumentsKind = kRolloverPosition;
constexpr int kClassesInstrumentsCodeLength = 12;

using Entries = std::map<std::string, std::string>;
using Entry = Entries::value_type;

const LIST_COLUMN_DESC kClassesInstrumentsColumns[] = {
    {0, 0, 0, 5, 1},
    {0, 1, IDS_CLIENT_CODE, 20, 6},
};

// The page's working copy: the classes, the instruments text of each client ("DEFAULT_CLIENT" for the
// default list) as typed, and the client whose text edit 1174 shows.
struct ClassesPageRecord {
    HWND list = nullptr;
    // Starts from the stored option and then follows kEventRolloverSpotChanged, so it can differ
    // from the stored value; false greys the list, the edit and the buttons.
    bool spot = false;
    std::set<std::string> classes;
    Entries entries;
    // While this is false the edit's text belongs to no entry, and the next TakeOverEdit drops it.
    bool hasShown = false;
    // A copy of the key rather than a pointer to the entry, so it stays readable after the entry
    // is erased.
    std::string shown;
};

ClassesPageRecord* ClassesInstrumentsRecord(HWND page) { return PageParams<ClassesPageRecord>(page); }

// Line breaks separate codes as commas do.
std::string NormalisedCodes(const std::string& typed) {
    std::string text = typed;
    // A Windows edit breaks lines with "\r\n", so "AAA\r\nBBB" becomes "AAA ,BBB": one comma for
    // each break, where two would put an empty code in between.
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ',');
    // Text made of blanks alone ends up empty, which is the case Validate refuses.
    TrimString(text, true, true);
    return text;
}

// The edit's text goes to the entry it shows, then the edit shows the selected row's entry.
void TakeOverEdit(HWND page, ClassesPageRecord& record) {
    // operator[] creates a missing key, so hasShown must be cleared before the shown entry is
    // erased; otherwise this line would bring the removed client back.
    if (record.hasShown) record.entries[record.shown] = GetDlgItemString(page, IDC_CI_INSTRUMENTS);
    const auto* selected = static_cast<const Entry*>(GetSelectedRowData(record.list));
    record.hasShown = selected != nullptr;
    record.shown = selected ? selected->first : std::string();
    SetDialogItemText(page, IDC_CI_INSTRUMENTS, selected ? selected->second.c_str() : "");
}

// Rebuilds the rows from the map. The first TakeOverEdit keeps what was typed while the old
// selection still stands; the second matches the edit to the selection of the rebuilt list. Map
// nodes don't move when other entries come or go, so the addresses given to the rows hold until
// their own entry is erased.
void ClassesInstrumentsRefill(HWND page, ClassesPageRecord& record) {
    TakeOverEdit(page, record);
    // Drawing is off while the rows are swapped, and the list is invalidated afterwards so that
    // the new rows get painted.
    SendMessageA(record.list, WM_SETREDRAW, FALSE, 0);
    DeleteDataRows(record.list);
    for (Entry& entry : record.entries) InsLineWithData(record.list, &entry);
    SendMessageA(record.list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(record.list, nullptr, TRUE);
    ScrollIn(record.list, 1);
    TakeOverEdit(page, record);
}

// Returns 0 only when there is no buffer to write to. A missing row, a column out of range or one
// whose columnData isn't 1 gives an empty text and 1. Text longer than the buffer is cut by
// snprintf.
int ClassesInstrumentsCellText(void*, int, void* rowData, int column, char* text, int size, void*) {
    if (!text || size <= 0) return 0;
    text[0] = '\0';
    if (!rowData || column < 0 || column >= static_cast<int>(sizeof kClassesInstrumentsColumns / sizeof kClassesInstrumentsColumns[0])) return 1;
    if (kClassesInstrumentsColumns[column].columnData != 1) return 1;
    const std::string& code = static_cast<const Entry*>(rowData)->first;
    std::string shown;
    if (code == kDefaultClientCode) {
        shown = LoadResString(IDS_DEFAULT_CLIENT_ITEM);
    } else {
        const char* name = CFrontClient::ClientCodeToFio(code.c_str());
        // A client without a name is shown by its code, so its row is not blank.
        shown = name && name[0] ? name : code;
    }
    snprintf(text, static_cast<size_t>(size), "%s", shown.c_str());
    return 1;
}

// Puts the default list's row first and the others in ascending order of code, not of the name
// displayed. Keys are unique in the map, so 0 comes up only when a row is compared with itself.
int ClassesInstrumentsCompareRows(void*, void* a, void* b, LPARAM, LPARAM) {
    if (!a || !b) return 1;
    const std::string& ca = static_cast<const Entry*>(a)->first;
    const std::string& cb = static_cast<const Entry*>(b)->first;
    if (ca == cb) return 0;
    if (ca == kDefaultClientCode) return -1;
    if (cb == kDefaultClientCode) return 1;
    return ca < cb ? -1 : 1;
}

void ClassesInstrumentsChooseClasses(HWND page, ClassesPageRecord& record) {
    // Starting from the classes already chosen keeps them on offer even if the host no longer
    // lists them or they have no order kinds now.
    std::set<std::string> available = record.classes;
    const int count = CFrontClient::GetClassCount();
    CLASS_INFO info;
    for (int i = 0; i < count; ++i) {
        if (info.Load(i, false) && info.code[0] && !GetClassOrderKinds(info).empty()) available.insert(info.code);
    }
    if (RunSelectClassesDlg(page, available, record.classes)) {
        SetDialogItemText(page, IDC_CI_CLASSES, JoinAllStrings(record.classes, ", ", true).c_str());
    }
}

// Cases that break go on to refresh the enabled state of the controls. Those that return have
// changed nothing, or, for the classes, only a text on which no control's state depends.
void ClassesInstrumentsOnClick(HWND page, ClassesPageRecord& record, int id) {
    switch (id) {
        case IDC_CI_CHOOSE_CLASSES: ClassesInstrumentsChooseClasses(page, record); return;
        case IDC_CI_ADD: {
            std::string code;
            if (!RunEnterClientDlg(&code, &record.entries, page)) return;
            // For a client already in the map emplace leaves the existing text alone and reports
            // no insertion, so no second row appears for the same entry.
            const auto inserted = record.entries.emplace(code, std::string());
            if (inserted.second) InsLineWithData(record.list, &*inserted.first);
            break;
        }
        case IDC_CI_REMOVE: {
            auto* selected = static_cast<Entry*>(GetSelectedRowData(record.list));
            if (!selected) return;
            // The key is copied because `selected` points into the entry about to be erased. The
            // row goes first, while its data is still alive.
            const std::string code = selected->first;
            record.hasShown = false;
            DelLineWithData(record.list, selected);
            record.entries.erase(code);
            TakeOverEdit(page, record);
            break;
        }
        case IDC_CI_CLEAR:
            TakeOverEdit(page, record);
            // Rows go before the entries they point to. With hasShown false, the last TakeOverEdit
            // only blanks the edit instead of adding the client shown back to the emptied map.
            DeleteDataRows(record.list);
            record.hasShown = false;
            record.entries.clear();
            TakeOverEdit(page, record);
            break;
        default: return;
    }
    ClassesInstrumentsPage_Enable(page, nullptr);
}

bool ClassesInstrumentsOnRolloverSpotChanged(void* subscriber, int, INT_PTR a, INT_PTR, INT_PTR) {
    HWND page = static_cast<HWND>(subscriber);
    if (ClassesPageRecord* record = ClassesInstrumentsRecord(page)) {
        record->spot = a != 0;
        ClassesInstrumentsPage_Enable(page, nullptr);
    }
    return false;
}

// Selects the entry's row and shows its text in the edit.
void ShowEntry(HWND page, ClassesPageRecord& record, Entry& entry) {
    SetSelectionWithData(record.list, &entry);
    TakeOverEdit(page, record);
}

}  // namespace

// Needs the record made at WM_INITDIALOG and does nothing without it. The codes of a client become
// one editable text in their stored order, for example "AAA, BBB".
void ClassesInstrumentsPage_Load(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    ClassesPageRecord* record = ClassesInstrumentsRecord(page);
    if (!page || !settings || !record) return;
    record->classes = CVantrel_RolloverOptions::GetRolloverClasses(kClassesInstrumentsKind);
    SetDialogItemText(page, IDC_CI_CLASSES, JoinAllStrings(record->classes, ", ", true).c_str());
    for (const auto& client : CVantrel_RolloverOptions::GetClientsSecPriority()) {
        std::string text;
        for (const std::string& code : client.second) text += (text.empty() ? "" : ", ") + code;
        record->entries.emplace(client.first, text);
    }
    ClassesInstrumentsRefill(page, *record);
    // This box is the inverse of the stored permission: permission true leaves it unchecked. Save
    // negates it again, while the box below is stored as it stands.
    SetDialogItemChecked(page, IDC_CI_SHORT_SAME_LIST, !CVantrel_RolloverOptions::GetAllowRolloverByOtherSecs(kClassesInstrumentsKind, 1));
    SetDialogItemChecked(page, IDC_CI_LONG_OTHER, CVantrel_RolloverOptions::GetAllowRolloverByOtherSecs(kClassesInstrumentsKind, 0));
}

// Called after each change of the switch, the rows or the selection. A page without a record
// counts as switched off, and `on` guards the later uses of `record`.
void ClassesInstrumentsPage_Enable(HWND page, void*) {
    if (!page) return;
    const ClassesPageRecord* record = ClassesInstrumentsRecord(page);
    const bool on = record && record->spot;
    const bool selected = on && GetSelectedRowData(record->list) != nullptr;
    for (int id : {IDC_CI_CLASSES, IDC_CI_CHOOSE_CLASSES, IDC_CI_LIST, IDC_CI_ADD}) EnableDlgItem(page, id, on);
    EnableDlgItem(page, IDC_CI_INSTRUMENTS, selected);
    EnableDlgItem(page, IDC_CI_REMOVE, selected);
    // Clearing is offered from two rows up; a single row can go by the remove button.
    EnableDlgItem(page, IDC_CI_CLEAR, on && GetNRows(record->list) > 1);
}

// Returns 1 when the page may be saved and stops at the first bad client, in map order. That
// client's row is selected before the refusal, so the edit shows the text complained about. With
// no clients there is nothing to refuse.
int ClassesInstrumentsPage_Validate(HWND page, int report) {
    ClassesPageRecord* record = ClassesInstrumentsRecord(page);
    if (!record) return 1;
    const bool show = report != 0;
    TakeOverEdit(page, *record);
    const std::string label = GetDlgItemString(page, IDC_CI_INSTRUMENTS_LABEL);
    for (Entry& entry : record->entries) {
        const std::string text = NormalisedCodes(entry.second);
        if (text.empty()) {
            ShowEntry(page, *record, entry);
            return RefusePageField(page, show, label.c_str(), IDC_CI_INSTRUMENTS);
        }
        std::vector<std::string> codes;
        // The codes themselves are dropped here; only the split's verdict counts, and Save splits
        // the text again.
        if (SplitStringToList(&codes, text.c_str(), kClassesInstrumentsCodeLength, ',', true)) continue;
        ShowEntry(page, *record, entry);
        RefusePageField(page, show, label.c_str(), IDC_CI_INSTRUMENTS, true);
        std::list<std::string> parsed;
        ParseCodeListEdit(DialogItem(page, IDC_CI_INSTRUMENTS), ',', &parsed);
        return 0;
    }
    return 1;
}

void ClassesInstrumentsPage_Save(HWND page, void* context) {
    auto* settings = static_cast<CVantrel_Settings*>(context);
    if (!page || !settings) return;
    std::set<std::string> classes;
    // The classes are read from the control's text, not from the record, so they are saved even if
    // the page has no record.
    SplitStringToSet(&classes, GetDlgItemString(page, IDC_CI_CLASSES).c_str(), 0, ',', true);
    settings->SetRolloverClasses(kClassesInstrumentsKind, classes);
    if (ClassesPageRecord* record = ClassesInstrumentsRecord(page)) {
        // Text typed for the client shown is the page's too, also when the host saves without validating.
        TakeOverEdit(page, *record);
        std::map<std::string, std::vector<std::string>> priorities;
        for (const Entry& entry : record->entries) {
            std::vector<std::string> typed;
            SplitStringToList(&typed, NormalisedCodes(entry.second).c_str(), 0, ',', true);
            // Creates the client's list even when no code follows, so a client with empty text is
            // still handed over, with an empty list.
            std::vector<std::string>& codes = priorities[entry.first];
            for (const std::string& code : typed) {
                // The order of the codes is kept and only the first of equal ones stays: "AAA,
                // BBB, AAA" is saved as AAA, BBB. A set would lose the order.
                if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
            }
        }
        settings->SetClientsSecPriority(priorities);
    }
    settings->SetAllowRolloverByOtherSecs(kClassesInstrumentsKind, 1, !DialogItemChecked(page, IDC_CI_SHORT_SAME_LIST));
    settings->SetAllowRolloverByOtherSecs(kClassesInstrumentsKind, 0, DialogItemChecked(page, IDC_CI_LONG_OTHER));
    OnSettingsPageClosed(page, settings);
}

INT_PTR CALLBACK ClassesInstrumentsPage_DlgProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            InitRolloverPageFont(page);
            auto* record = new ClassesPageRecord;
            record->list = DialogItem(page, IDC_CI_LIST);
            record->spot = CVantrel_RolloverOptions::GetRolloverSpot();
            // Attached before the list is set up and the event subscribed, since the handlers of
            // both find the record through the page.
            SetPageParams(page, record);
            SetupList(record->list, ClassesInstrumentsCellText, kClassesInstrumentsColumns, sizeof kClassesInstrumentsColumns / sizeof kClassesInstrumentsColumns[0], ClassesInstrumentsCompareRows, nullptr);
            SubscribeEvent(kEventRolloverSpotChanged, page, ClassesInstrumentsOnRolloverSpotChanged);
            break;
        }
        case WM_DESTROY:
            // Events stop before the record is freed, so no handler can reach it afterwards.
            UnsubscribeAllEvents(page);
            delete static_cast<ClassesPageRecord*>(TakePageParams(page));
            break;
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED) {
                if (ClassesPageRecord* record = ClassesInstrumentsRecord(page)) ClassesInstrumentsOnClick(page, *record, LOWORD(wParam));
            }
            break;
        case kListNotifyMessage: {
            ClassesPageRecord* record = ClassesInstrumentsRecord(page);
            if (!record || !lParam) break;
            // The notification's structure begins with a 32-bit code, the only part read here.
            const int code = *reinterpret_cast<const int32_t*>(lParam);
            if (code == kListNotifySelection) {
                TakeOverEdit(page, *record);
                ClassesInstrumentsPage_Enable(page, nullptr);
            } else if (code == kListNotifyRefill) {
                ClassesInstrumentsRefill(page, *record);
                ClassesInstrumentsPage_Enable(page, nullptr);
            }
            break;
        }
        default: break;
    }
    return 0;
}

const SETTINGS_PAGE_FEATURE kClassesInstrumentsPage = {ClassesInstrumentsPage_DlgProc, ClassesInstrumentsPage_Load,
                                                       ClassesInstrumentsPage_Enable, ClassesInstrumentsPage_Validate,
                                                       ClassesInstrumentsPage_Save};
