/*
 * Runs a modal picker that moves instruments between an available and a selected list and hands
 * the result back through the caller's pointers when SaveControls runs. Both lists hold pointers
 * to records of a shared instrument set or of the dialog's own stores for codes that set lacks,
 * and the list windows fetch texts and data through callbacks. The selection is kept twice, as the
 * ordered m_selected and the marks in m_selectedSet; a removal just unmarks and sets
 * m_selectionDirty, so CompactSelection has to run before m_selected is read. List edits change
 * the vectors first, and FlushLists later brings the windows into line.
 */
#include "closing/ui/select_close_securities_dlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/ui/dialog_controls.h"
#include "framework/ui/edit_subclass.h"
#include "framework/ui/edit_table_dialog.h"
#include "framework/ui/list_box_order.h"
#include "pickers/file_choice.h"
#include "platform/vazozu.h"
#include "resources/resource.h"
#include "settings/remembered_values.h"

namespace {

// These are indexes passed to themes::GetColor, not RGB values, so the warning's colours follow
// the theme.
constexpr int kWarningTextColor = 7;
constexpr int kWarningBackColor = 39;
constexpr int kSelectCloseSecuritiesDlgFilterLength = 32;
// The longest item of an import file: a 12-character code in square brackets.
constexpr size_t kMaxImportItemLength = 14;
constexpr size_t kSelectCloseSecuritiesDlgMessageLength = 256;
// Values compared with INSTRUMENT_ENTRY::Kind. A kind that has no case in IsListed falls to its
// default branch.
constexpr int kTypeStock = 1;
constexpr int kTypeBond = 2;
constexpr int kTypeFutures = 3;
constexpr int kTypeOption = 4;
constexpr int kTypeFxPair = 7;
constexpr int kTypeCurrency = 18;

// The code an underlying-asset entry stands for: its own code where the set keeps it, else the code
// without its brackets; in `buffer` when it is cut from the code.
const char* GroupCodeInto(const INSTRUMENT_ENTRY& entry, char (&buffer)[kCodeSize]) {
    if (entry.IsBaseAsset && entry.BaseCode()[0]) return entry.BaseCode();
    const char* code = entry.Code();
    size_t length = strlen(code);
    const char* start = code;
    // Each bracket is cut on its own: "[ABC]" has length 5, then 4 after the opening bracket and 3
    // after the closing one, giving "ABC". A code of brackets alone would leave nothing, so it is
    // returned whole. The result points into the entry or into the buffer and must not outlive
    // either.
    if (length && *start == '[') ++start, --length;
    if (length && start[length - 1] == ']') --length;
    if (!length) return entry.Code();
    memcpy(buffer, start, length);
    buffer[length] = '\0';
    return buffer;
}

// Copies the code into a string, so the result does not depend on the local buffer or on the
// entry.
std::string GroupCode(const INSTRUMENT_ENTRY& entry) {
    char buffer[kCodeSize];
    return GroupCodeInto(entry, buffer);
}

// An entry's text in the lists: a base asset in brackets, else its name (when names are shown and it
// has one) or its code. A bracketed text is made in `buffer`.
const char* DisplayTextInto(const INSTRUMENT_ENTRY& entry, bool names, char (&buffer)[kListBoxTextBufferSize]) {
    if (entry.IsBaseAsset) {
        // Made for every comparison of a sort: no formatting call.
        char group[kCodeSize];
        const char* code = GroupCodeInto(entry, group);
        // Three bytes are held back for the two brackets and the terminator. For "ABC" the closing
        // bracket lands at index 4 and the zero at index 5.
        const size_t length = strnlen(code, sizeof buffer - 3);
        buffer[0] = '[';
        memcpy(buffer + 1, code, length);
        buffer[length + 1] = ']';
        buffer[length + 2] = '\0';
        return buffer;
    }
    if (names && entry.Name()[0]) return entry.Name();
    return entry.Code();
}

std::string DisplayTextOf(const INSTRUMENT_ENTRY& entry, bool names) {
    char buffer[kListBoxTextBufferSize];
    return DisplayTextInto(entry, names, buffer);
}

std::string CutMessage(const char* text) { return std::string(text).substr(0, kSelectCloseSecuritiesDlgMessageLength); }

// The order of two texts in a sorted list box: negative, 0 or positive.
int ListBoxCompare(const char* a, const char* b) {
    // CompareStringA returns 1, 2 or 3 for less, equal or greater, and taking away CSTR_EQUAL (2)
    // turns that into -1, 0 or 1.
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a, -1, b, -1) - CSTR_EQUAL;
}

// A filter over an entry's code and name in upper case: made anew for each entry, as caches in a
// hundred thousand entries would be memory the first filtering pays for.
bool PassesFilter(const TEXT_SEARCH_FILTER& filter, const INSTRUMENT_ENTRY& entry) {
    char code[INSTRUMENT_ENTRY::kUpperLength + 1];
    char name[INSTRUMENT_ENTRY::kUpperLength + 1];
    entry.MakeUpperTexts(code, name);
    return filter.Matches(code) || filter.Matches(name);
}

bool TextsMatch(const char* item, const char* text, bool exact) {
    if (exact) return ListBoxCompare(item, text) == 0;
    const int length = static_cast<int>(strlen(text));
    // An item shorter than the text cannot start with it, and the comparison below reads `length`
    // characters of both strings, so it must not be reached with a shorter item. With "ab" typed,
    // "ABCD" matches and "A" does not.
    if (static_cast<int>(strlen(item)) < length) return false;
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, item, length, text, length) == CSTR_EQUAL;
}

}  // namespace

namespace {

// The available list's records of the last picker, emptied, for the next one: a hundred thousand of
// them are memory that a picker would otherwise write for the first time on every opening.
std::vector<const INSTRUMENT_ENTRY*>& SpareItems() {
    // The vector lives until the process ends. It goes to a picker and comes back by swapping,
    // which moves the allocation without copying elements.
    static std::vector<const INSTRUMENT_ENTRY*> spare;
    return spare;
}

}  // namespace

// The two pointers are kept and written to in SaveControls, so what they point to must outlive the
// dialog; either may be null. m_selectedSet is built from m_universe.get(), so m_universe has to
// stay declared before it in the class.
CVantrel_SelectCloseSecuritiesDlg::CVantrel_SelectCloseSecuritiesDlg(const CLOSE_INSTRUMENT_PARAMS& params,
                                                                     std::vector<RULE_INSTRUMENT>* list,
                                                                     unsigned char* onlyFixedList)
    : CSelectFromListDlg("", IDD_SELECT_CLOSE_SECURITIES),
      m_params(params),
      m_list(list),
      m_onlyFixedList(onlyFixedList),
      m_universe(GetSharedInstrumentSet()),
      m_selectedSet(m_universe.get()) {
    // Takes over the spare allocation and leaves an empty vector behind, so a second picker opened
    // meanwhile starts with its own storage.
    m_availableItems.swap(SpareItems());
}

CVantrel_SelectCloseSecuritiesDlg::~CVantrel_SelectCloseSecuritiesDlg() {
    if (m_warningBrush) DeleteObject(m_warningBrush);
    // Emptied before it is handed back, as the pointers may not outlive this dialog's hold on the
    // set. Of the two allocations the larger one is kept as the spare.
    m_availableItems.clear();
    if (m_availableItems.capacity() > SpareItems().capacity()) m_availableItems.swap(SpareItems());
}

// ----- entries and lists

void CVantrel_SelectCloseSecuritiesDlg::ReadViewOptions() {
    // Copies the check boxes into m_view, which IsListed and DisplayText consult for each entry
    // without asking a window. It has to run after a box changes and before the lists are filled
    // again.
    m_view.names = IsChecked(IDC_CLOSE_SEC_SHOW_NAMES);
    m_view.spot = IsChecked(IDC_CLOSE_SEC_SHOW_SPOT);
    m_view.pairs = IsChecked(IDC_CLOSE_SEC_SHOW_CURR_PAIRS);
    m_view.currency = IsChecked(IDC_CLOSE_SEC_SHOW_CURRENCY);
    m_view.futures = IsChecked(IDC_CLOSE_SEC_SHOW_FUT);
    m_view.asBase = IsChecked(IDC_CLOSE_SEC_BASE_ASSET);
}

bool CVantrel_SelectCloseSecuritiesDlg::IsListed(const INSTRUMENT_ENTRY& entry) const {
    // A base asset is listed in grouped view alone, and then still has to pass the switch for its
    // kind.
    if (entry.IsBaseAsset && !m_view.asBase) return false;
    switch (entry.Kind) {
        case kTypeStock:
        case kTypeBond: return m_view.spot;
        case kTypeFxPair: return m_view.pairs;
        case kTypeCurrency:
        case kInstrumentKindCurrency: return m_view.currency;
        // Grouped view replaces single derivatives by their underlyings: with futures and asBase
        // both on, a futures contract is hidden here while an underlying that reaches the default
        // branch is shown.
        case kTypeFutures: return m_view.futures && !m_view.asBase;
        case kTypeOption: return m_view.futures && !m_view.asBase && Permitted(6);
        default: return m_view.futures && m_view.asBase;
    }
}

std::string CVantrel_SelectCloseSecuritiesDlg::DisplayText(const INSTRUMENT_ENTRY& entry) const {
    return DisplayTextOf(entry, m_view.names);
}

// Returns the new index, or -1 when the list's filter hides the entry. Hiding affects the display
// alone, so callers update the selection or the count themselves. `text` matters for the available
// list, where it decides the place; the selected list appends and ignores it.
int CVantrel_SelectCloseSecuritiesDlg::AddEntry(int listId, const INSTRUMENT_ENTRY* entry, const std::string& text) {
    const TEXT_SEARCH_FILTER* filter = listId == kIdAvailableList ? m_availableFilter.get() : m_selectedFilter.get();
    if (filter && !PassesFilter(*filter, *entry)) return -1;
    HWND list = ListWindow(listId);
    // Has to come before the insertion, because it translates the window's chosen indexes through
    // the vector as it still is.
    BeginListChange(list);
    std::vector<const INSTRUMENT_ENTRY*>& items = Items(list);
    if (list != m_availableList) {
        items.push_back(entry);
        return static_cast<int>(items.size()) - 1;
    }
    // Where a sorted list box puts a new text: the place of an equal text, else the first greater one.
    int low = 0;
    int high = static_cast<int>(items.size()) - 1;
    int index = -1;
    // Binary search over texts made on the fly. Putting "D" into A, C, E looks at C (low becomes
    // 2), then at E (high becomes 1), and stops with low at 2, the place of E. This relies on the
    // vector being in list box order for the current m_view.names.
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int order = ListBoxCompare(DisplayText(*items[static_cast<size_t>(middle)]).c_str(), text.c_str());
        if (order == 0) {
            index = middle;
            break;
        }
        if (order > 0) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    if (index < 0) index = low;
    items.insert(items.begin() + index, entry);
    return index;
}

// A handle other than the available list's is taken as the selected list. An index out of range,
// including the -1 of a list box with no item, gives null.
const INSTRUMENT_ENTRY* CVantrel_SelectCloseSecuritiesDlg::ItemEntry(HWND list, int index) const {
    const std::vector<const INSTRUMENT_ENTRY*>& items = list == m_availableList ? m_availableItems : m_selectedItems;
    return index >= 0 && static_cast<size_t>(index) < items.size() ? items[static_cast<size_t>(index)] : nullptr;
}

void CVantrel_SelectCloseSecuritiesDlg::ResetList(HWND list) {
    BeginListChange(list);
    // Cleared after BeginListChange, which may just have stored the chosen records: a list that is
    // emptied and refilled starts with nothing chosen.
    State(list).chosen.clear();
    Items(list).clear();
}

// Erases from the vector alone; the window follows at the next FlushLists. Later items move down
// by one, so a caller that deletes several must go from the highest index to the lowest.
void CVantrel_SelectCloseSecuritiesDlg::DeleteItem(HWND list, int index) {
    std::vector<const INSTRUMENT_ENTRY*>& items = Items(list);
    if (index < 0 || static_cast<size_t>(index) >= items.size()) return;
    BeginListChange(list);
    items.erase(items.begin() + index);
}

void CVantrel_SelectCloseSecuritiesDlg::BeginListChange(HWND list) {
    LIST_STATE& state = State(list);
    // Just the first change after a flush records what is chosen. From then on the window's
    // indexes no longer match the vector, and reading them again would pick the wrong records.
    if (state.changed || !list) return;
    state.changed = true;
    state.chosen.clear();
    std::vector<int> indexes;
    ListGetSelectedIndexes(list, &indexes);
    // Records are stored instead of indexes, because the edits that follow shift the positions.
    for (int index : indexes) {
        if (const INSTRUMENT_ENTRY* entry = ItemEntry(list, index)) state.chosen.push_back(entry);
    }
}

// Brings both windows into line with their vectors once for a whole batch of edits. Code that
// reads indexes or counts from a window must call this first; for a list with no pending change it
// does nothing.
void CVantrel_SelectCloseSecuritiesDlg::FlushLists() {
    for (HWND list : {m_availableList, m_selectedList}) {
        LIST_STATE& state = State(list);
        if (!list || !state.changed) continue;
        state.changed = false;
        ycontrols::vlists::Refill(list);
        if (state.chosen.empty()) continue;
        // A refilled list has nothing chosen: the records chosen before the change are chosen again
        // where they are now.
        std::set<const INSTRUMENT_ENTRY*> chosen(state.chosen.begin(), state.chosen.end());
        const std::vector<const INSTRUMENT_ENTRY*>& items = Items(list);
        for (size_t i = 0; i < items.size(); ++i) {
            // If the record at index 5 was chosen and index 2 has been deleted, it is found and
            // chosen again at index 4. Chosen records that left the list are simply not met.
            if (chosen.count(items[i])) SendMessageA(list, LB_SETSEL, TRUE, static_cast<LPARAM>(i));
        }
        state.chosen.clear();
    }
}

const char* CVantrel_SelectCloseSecuritiesDlg::ListItemText(void* context, int index) {
    // One static string serves both lists, so the returned pointer is good until the next call. A
    // caller that needs the text longer has to copy it.
    static std::string text;
    const auto* state = static_cast<const LIST_STATE*>(context);
    text.clear();
    if (state && index >= 0 && static_cast<size_t>(index) < state->items->size()) {
        text = state->dialog->DisplayText(*(*state->items)[static_cast<size_t>(index)]);
    }
    return text.c_str();
}

// An item's data is the address of its record, and 0 stands for an index out of range.
LPARAM CVantrel_SelectCloseSecuritiesDlg::ListItemData(void* context, int index) {
    const auto* state = static_cast<const LIST_STATE*>(context);
    if (!state || index < 0 || static_cast<size_t>(index) >= state->items->size()) return 0;
    return reinterpret_cast<LPARAM>((*state->items)[static_cast<size_t>(index)]);
}

int CVantrel_SelectCloseSecuritiesDlg::ListItemCount(void* context) {
    const auto* state = static_cast<const LIST_STATE*>(context);
    return state ? static_cast<int>(state->items->size()) : 0;
}

// A list box's search: case ignored, a prefix unless exact, from `start` to the end and on from the top.
int CVantrel_SelectCloseSecuritiesDlg::ListFindText(void* context, const char* text, int exact, int start) {
    const auto* state = static_cast<const LIST_STATE*>(context);
    if (!state || !text) return -1;
    const int count = static_cast<int>(state->items->size());
    // A start outside the list, such as -1, means a search from the top.
    if (start < 0 || start >= count) start = 0;
    for (int step = 0; step < count; ++step) {
        // The remainder wraps the search: with 5 items and start 3 the order is 3, 4, 0, 1, 2, so
        // each item is looked at once.
        const int index = (start + step) % count;
        const std::string item = state->dialog->DisplayText(*(*state->items)[static_cast<size_t>(index)]);
        if (TextsMatch(item.c_str(), text, exact != 0)) return index;
    }
    return -1;
}

void CVantrel_SelectCloseSecuritiesDlg::Select(const INSTRUMENT_ENTRY* entry) {
    // An entry that was unmarked may still sit at its old place in m_selected. Dropping it first
    // matters: with A, B, C and A removed, selecting A again gives B, C, A, whereas otherwise A
    // would be in the vector twice and keep its old place.
    CompactSelection();
    if (m_selectedSet.Mark(entry)) m_selected.push_back(entry);
}

// Rebuilds the order vector from the marks in one pass, so that unmarking thousands of entries
// does not cost an erase each. `seen` lets an entry through once, at its first place.
void CVantrel_SelectCloseSecuritiesDlg::CompactSelection() {
    if (!m_selectionDirty) return;
    INSTRUMENT_MARKS seen(m_universe.get());
    std::vector<const INSTRUMENT_ENTRY*> kept;
    kept.reserve(m_selectedSet.Count());
    for (const INSTRUMENT_ENTRY* entry : m_selected) {
        if (m_selectedSet.IsMarked(entry) && seen.Mark(entry)) kept.push_back(entry);
    }
    m_selected.swap(kept);
    m_selectionDirty = false;
}

// Returns a copy, so later changes to the selection do not touch it; the records it points to
// still belong to the set and the dialog.
std::vector<const INSTRUMENT_ENTRY*> CVantrel_SelectCloseSecuritiesDlg::GetSelection() {
    CompactSelection();
    return std::vector<const INSTRUMENT_ENTRY*>(m_selected.begin(), m_selected.end());
}

void CVantrel_SelectCloseSecuritiesDlg::LoadSelection(const std::vector<RULE_INSTRUMENT>& list) {
    // The list replaces the selection, both when the dialog opens and on import. Codes stored in
    // m_unknown by an earlier load stay there and are found again.
    m_selected.clear();
    m_selectedSet.Clear();
    m_selectionDirty = false;
    for (const RULE_INSTRUMENT& item : list) {
        // Base assets are keyed in brackets, so the underlying "ABC" is looked up as "[ABC]" and
        // stays apart from an instrument with the code "ABC".
        const std::string text = item.isBaseAsset ? "[" + std::string(item.code) + "]" : std::string(item.code);
        const CODE_VALUE key(text.c_str(), -1);
        const INSTRUMENT_ENTRY* found = FindEntry(key);
        // Codes the host does not know stay in the list, as stock or futures instruments.
        const int kind = item.isBaseAsset ? kInstrumentKindBaseAsset
                                          : (ClosingType() == kClosingOnDerivatives ? kTypeFutures : kTypeStock);
        const INSTRUMENT_ENTRY unknown(-1, kind, key.Code, "", item.isBaseAsset, item.isBaseAsset ? item.code : nullptr);
        if (!found) {
            // The address of the stored record goes into the selection and the lists, so m_unknown
            // must keep its records in place while the dialog lives.
            found = &*m_unknown.InsertEntry(key, unknown).first;
        } else if (item.isBaseAsset && _stricmp(GroupCode(*found).c_str(), item.code) != 0) {
            // The bracketed key of a long code names another underlying: this one is kept apart, so
            // that the rule keeps the code it had.
            m_extraEntries.push_back(unknown);
            // The selection points at the element just added, so this container must not move its
            // elements as it grows.
            Select(&m_extraEntries.back());
            continue;
        }
        Select(found);
    }
}

// The shared set goes first and the dialog's own unknown codes second; null means neither has the
// key. Records in m_extraEntries are not found this way, since their key already belongs to
// another underlying.
const INSTRUMENT_ENTRY* CVantrel_SelectCloseSecuritiesDlg::FindEntry(const CODE_VALUE& key) const {
    const auto found = m_universe->FindByKey(key);
    if (found != m_universe->end()) return &*found;
    const auto unknown = m_unknown.FindByKey(key);
    return unknown != m_unknown.end() ? &*unknown : nullptr;
}

// Takes the selection's content and order from the shown list. Entries hidden by a filter are not
// in m_selectedItems and would drop out of the selection, which is what the m_selectedFilter tests
// in CanMoveUp, CanMoveDown and UpdateButtons guard against.
void CVantrel_SelectCloseSecuritiesDlg::RebuildSelection() {
    const std::vector<const INSTRUMENT_ENTRY*> items = m_selectedItems;
    m_selected.clear();
    m_selectedSet.Clear();
    m_selectionDirty = false;
    for (const INSTRUMENT_ENTRY* entry : items) {
        if (entry) Select(entry);
    }
}

namespace {

// Gives a key that plain string comparison puts in list box order, so one text can be compared
// many times without collating it anew.
std::string DisplayKey(const INSTRUMENT_ENTRY& entry, bool names) {
    char buffer[kListBoxTextBufferSize];
    return ListBoxCollation::Instance().Key(DisplayTextInto(entry, names, buffer));
}

// Entries given in the order of their set's keys, put into the order of a sorted list box over their
// display texts; equal texts keep the keys' order.
void SortByDisplayText(std::vector<const INSTRUMENT_ENTRY*>& entries, bool names) {
    SortByListBoxText(entries, [names](const INSTRUMENT_ENTRY* entry, char (&buffer)[kListBoxTextBufferSize]) {
        return DisplayTextInto(*entry, names, buffer);
    });
}

// The display orders of the shared set of every instrument, by code and by name, made when first
// asked for and kept with the set: a picker that opens on the set the last one had takes them as they
// are.
struct KEPT_ORDERS {
    // A weak reference, so the kept orders do not hold the set in memory. Their pointers are good
    // just as long as this still locks to the same set.
    std::weak_ptr<const INSTRUMENT_SET> set;
    // Index 0 is the order by code and index 1 the order by name; each is made separately, when
    // first needed.
    std::vector<const INSTRUMENT_ENTRY*> orders[2];
    bool made[2] = {false, false};
};

// The result refers to static storage that a later call with a different set empties, so it should
// be used at once and not stored.
const std::vector<const INSTRUMENT_ENTRY*>& KeptDisplayOrder(const std::shared_ptr<const INSTRUMENT_SET>& set,
                                                             bool names) {
    static KEPT_ORDERS kept;
    if (kept.set.lock() != set) {
        // The orders of another set: the lists keep their room for this one's.
        for (int i = 0; i < 2; ++i) {
            kept.orders[i].clear();
            kept.made[i] = false;
        }
        kept.set = set;
    }
    std::vector<const INSTRUMENT_ENTRY*>& order = kept.orders[names ? 1 : 0];
    if (!kept.made[names ? 1 : 0]) {
        order.clear();
        order.reserve(set->size());
        // Walking the set gives the order of its keys, which SortByDisplayText expects in order to
        // settle equal texts.
        for (const INSTRUMENT_ENTRY& item : *set) order.push_back(&item);
        SortByDisplayText(order, names);
        kept.made[names ? 1 : 0] = true;
    }
    return order;
}

}  // namespace

const std::vector<const INSTRUMENT_ENTRY*>& CVantrel_SelectCloseSecuritiesDlg::DisplayOrder() {
    const bool byName = m_view.names;
    const std::vector<const INSTRUMENT_ENTRY*>& shared = KeptDisplayOrder(m_universe, byName);
    if (m_unknown.empty()) return shared;
    // The number of unknown codes is enough to notice a change, because the code here adds to
    // m_unknown and does not remove from it.
    if (m_displayOrderSize == m_unknown.size() && m_displayOrderByName == byName) return m_displayOrder;
    // The codes the host does not know go where a sorted list box puts them among the shared ones.
    std::vector<const INSTRUMENT_ENTRY*> unknown;
    for (const INSTRUMENT_ENTRY& item : m_unknown) unknown.push_back(&item);
    SortByDisplayText(unknown, byName);
    m_displayOrder.clear();
    m_displayOrder.reserve(shared.size() + unknown.size());
    auto next = shared.begin();
    // Merges two sorted runs. With shared A, C, E and unknown B, D, the first step copies A and
    // adds B, the second copies C and adds D, and the insertion after the loop brings E. Each
    // search starts where the last one ended, which is right because the unknown entries are
    // sorted too.
    for (const INSTRUMENT_ENTRY* entry : unknown) {
        const std::string key = DisplayKey(*entry, byName);
        // Before the first shared entry whose text sorts after it; equal texts go by code.
        const auto at = std::upper_bound(next, shared.end(), entry, [&](const INSTRUMENT_ENTRY* value,
                                                                       const INSTRUMENT_ENTRY* item) {
            // The shared entry's key is made here and not beforehand, so just the few entries the
            // binary search touches pay for it.
            const int order = key.compare(DisplayKey(*item, byName));
            return order != 0 ? order < 0 : CompareInstrumentCodes(value->Code(), item->Code()) < 0;
        });
        m_displayOrder.insert(m_displayOrder.end(), next, at);
        m_displayOrder.push_back(entry);
        next = at;
    }
    m_displayOrder.insert(m_displayOrder.end(), next, shared.end());
    m_displayOrderSize = m_unknown.size();
    m_displayOrderByName = byName;
    return m_displayOrder;
}

void CVantrel_SelectCloseSecuritiesDlg::FillAvailableList() {
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    ResetList(m_availableList);
    m_availableCount = 0;
    // The marks alone decide what is left out below, but the order vector is put right here as
    // well.
    CompactSelection();
    // In the order of a sorted list box over the display texts.
    const std::vector<const INSTRUMENT_ENTRY*>& order = DisplayOrder();
    m_availableItems.reserve(order.size());
    // With nothing selected, the lookup per entry is skipped altogether.
    const bool anySelected = !m_selectedSet.IsEmpty();
    for (const INSTRUMENT_ENTRY* entry : order) {
        if ((anySelected && IsSelected(entry)) || !IsListed(*entry)) continue;
        // Counted before the filter is applied, so GetListCount includes entries the filter hides.
        // With 100 listed entries and 3 matches the count is 100 and the list shows 3.
        ++m_availableCount;
        if (m_availableFilter && !PassesFilter(*m_availableFilter, *entry)) continue;
        m_availableItems.push_back(entry);
    }
    FlushLists();
    SetCursor(cursor);
}

void CVantrel_SelectCloseSecuritiesDlg::FillSelectedList() {
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    ResetList(m_selectedList);
    CompactSelection();
    m_selectedItems.reserve(m_selected.size());
    // The empty text is enough, as AddEntry appends to this list without comparing. It does apply
    // the selected list's filter, so fewer items may appear than m_selected holds.
    for (const INSTRUMENT_ENTRY* entry : m_selected) AddEntry(kIdSelectedList, entry, std::string());
    FlushLists();
    SetCursor(cursor);
}

// Moves the chosen items of the selected list one place up or down, as the list box moves them one
// by one: a chosen item passes the unchosen one before (after) it, which keeps its own state.
void CVantrel_SelectCloseSecuritiesDlg::MoveSelectedItems(bool up) {
    // Pending edits go to the window first, so that the chosen indexes read below fit
    // m_selectedItems.
    FlushLists();
    HWND list = m_selectedList;
    std::vector<const INSTRUMENT_ENTRY*>& items = m_selectedItems;
    const int count = static_cast<int>(items.size());
    if (!list || count <= 0) return;
    std::vector<int> indexes;
    ListGetSelectedIndexes(list, &indexes);
    std::vector<char> chosen(static_cast<size_t>(count), 0);
    for (int index : indexes) {
        if (index >= 0 && index < count) chosen[static_cast<size_t>(index)] = 1;
    }
    // With a chosen item already at the edge nothing moves, not even other chosen items further
    // in.
    if (chosen[up ? 0 : static_cast<size_t>(count - 1)]) return;
    auto swapAt = [&](int a, int b) {
        std::swap(items[static_cast<size_t>(a)], items[static_cast<size_t>(b)]);
        std::swap(chosen[static_cast<size_t>(a)], chosen[static_cast<size_t>(b)]);
    };
    if (up) {
        // Walking away from the edge moves a block as one: in a, B, C, d with B and C chosen, the
        // first swap gives B, a, C, d and the second B, C, a, d.
        for (int i = 0; i + 1 < count; ++i) {
            if (!chosen[static_cast<size_t>(i)] && chosen[static_cast<size_t>(i + 1)]) swapAt(i, i + 1);
        }
    } else {
        // Moving down has to walk from the end. Going forward, a chosen item would be met again
        // after its swap and carried on to the bottom.
        for (int i = count - 1; i >= 1; --i) {
            if (!chosen[static_cast<size_t>(i)] && chosen[static_cast<size_t>(i - 1)]) swapAt(i, i - 1);
        }
    }
    // The caret moves with the items by one place and is held within the list.
    const int caret = std::max(0, std::min(count - 1, static_cast<int>(SendMessageA(list, LB_GETCARETINDEX, 0, 0)) +
                                                          (up ? -1 : 1)));
    // The vector was changed without BeginListChange, so FlushLists would see nothing to do and
    // the window is refilled directly. m_selected still has the old order; the caller follows up
    // with RebuildSelection.
    ycontrols::vlists::Refill(list);
    for (int i = 0; i < count; ++i) {
        if (chosen[static_cast<size_t>(i)]) SendMessageA(list, LB_SETSEL, TRUE, i);
    }
    SendMessageA(list, LB_SETCARETINDEX, static_cast<WPARAM>(caret), FALSE);
}

// ----- the picker's operations

int CVantrel_SelectCloseSecuritiesDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    m_availableList = GetItem(kIdAvailableList);
    m_selectedList = GetItem(kIdSelectedList);
    // The states must be complete before the lists are subclassed, because their addresses are the
    // context the callbacks receive and read through.
    m_availableState.dialog = m_selectedState.dialog = this;
    m_availableState.items = &m_availableItems;
    m_selectedState.items = &m_selectedItems;
    SendItemMessage(IDC_CLOSE_SEC_AVAILABLE_FILTER, EM_LIMITTEXT, kSelectCloseSecuritiesDlgFilterLength, 0);
    SendItemMessage(IDC_CLOSE_SEC_SELECTED_FILTER, EM_LIMITTEXT, kSelectCloseSecuritiesDlgFilterLength, 0);
    const bool themed = ycontrols::themes::CurrentTheme() != 0;
    for (HWND list : {m_availableList, m_selectedList}) {
        if (!list) continue;
        // A themed list is taken out of the theme for the subclassing and put back afterwards, so
        // the theme's set-up comes last.
        if (themed) ycontrols::themes::UninitControl(list);
        ycontrols::vlists::Subclass(list, &State(list), ListItemText, ListItemData, ListItemCount, ListFindText);
        AttachListItemHint(list);
        if (themed) ycontrols::themes::InitControl(list);
    }
    SetMoveButtonIcons(GetItem(kIdUpButton), GetItem(kIdDownButton));
    return CSelectFromListDlg::OnInitDialog(wParam, lParam);
}

void CVantrel_SelectCloseSecuritiesDlg::LoadControls() {
    // Room for every instrument in the selection, taken by the system only as it fills: "Add all"
    // then writes each record once instead of copying the lists as they grow.
    m_selected.reserve(m_universe->size());
    m_selectedItems.reserve(m_universe->size());
    // The selection is loaded before the lists are filled: it may add unknown codes to the display
    // order, and the available list leaves out what is selected.
    if (m_list) LoadSelection(*m_list);
    // A remembered option counts only where the parameters allow that market. The dependent boxes,
    // currency pairs under spot and base assets under futures, are also off when their parent is
    // off.
    const bool spot = StockAllowed() && CVantrel_RememberedValues::GetSelCloseSecDlgShowSpot();
    const bool futures = DerivativesAllowed() && CVantrel_RememberedValues::GetSelCloseSecDlgShowFut();
    SetChecked(IDC_CLOSE_SEC_SHOW_NAMES, CVantrel_RememberedValues::GetSelCloseSecDlgShowSecName());
    SetChecked(IDC_CLOSE_SEC_SHOW_SPOT, spot);
    SetChecked(IDC_CLOSE_SEC_SHOW_CURR_PAIRS, spot && CVantrel_RememberedValues::GetSelCloseSecDlgShowCurrPairs());
    SetChecked(IDC_CLOSE_SEC_SHOW_CURRENCY,
               CurrencyAllowed() && CVantrel_RememberedValues::GetSelCloseSecDlgShowCurrency());
    SetChecked(IDC_CLOSE_SEC_SHOW_FUT, futures);
    SetChecked(IDC_CLOSE_SEC_BASE_ASSET, futures && CVantrel_RememberedValues::GetSelCloseSecDlgShowBaseActive());
    SetChecked(IDC_CLOSE_SEC_ONLY_FIXED, futures && m_onlyFixedList && *m_onlyFixedList);
    // Has to follow the SetChecked calls, as the fills below work from m_view.
    ReadViewOptions();
    FillAvailableList();
    FillSelectedList();
    UpdateCounters();
    UpdateButtons();
}

void CVantrel_SelectCloseSecuritiesDlg::SaveControls() {
    CompactSelection();
    if (m_list) {
        // A new list is built and then moved over the caller's, so the old content is replaced as
        // a whole, also by an empty selection.
        std::vector<RULE_INSTRUMENT> list;
        list.reserve(m_selected.size());
        for (const INSTRUMENT_ENTRY* entry : m_selected) {
            // The underlying's own code: the bracketed form may have been cut.
            list.emplace_back(entry->IsBaseAsset ? GroupCode(*entry).c_str() : entry->Code(), entry->IsBaseAsset != 0);
        }
        *m_list = std::move(list);
    }
    if (m_onlyFixedList) *m_onlyFixedList = IsChecked(IDC_CLOSE_SEC_ONLY_FIXED) ? 1 : 0;
}

// Reads the live check boxes, so it has to run while the controls exist. OnDestroy calls it before
// the base class, and the view options are therefore kept however the dialog was closed.
void CVantrel_SelectCloseSecuritiesDlg::StoreViewOptions() const {
    CVantrel_RememberedValues::SetSelCloseSecDlgShowSecName(IsChecked(IDC_CLOSE_SEC_SHOW_NAMES));
    CVantrel_RememberedValues::SetSelCloseSecDlgShowSpot(IsChecked(IDC_CLOSE_SEC_SHOW_SPOT));
    CVantrel_RememberedValues::SetSelCloseSecDlgShowCurrPairs(IsChecked(IDC_CLOSE_SEC_SHOW_CURR_PAIRS));
    CVantrel_RememberedValues::SetSelCloseSecDlgShowCurrency(IsChecked(IDC_CLOSE_SEC_SHOW_CURRENCY));
    CVantrel_RememberedValues::SetSelCloseSecDlgShowFut(IsChecked(IDC_CLOSE_SEC_SHOW_FUT));
    CVantrel_RememberedValues::SetSelCloseSecDlgShowBaseActive(IsChecked(IDC_CLOSE_SEC_BASE_ASSET));
}

int CVantrel_SelectCloseSecuritiesDlg::OnDestroy() {
    // The filter timers use the edit controls' ids as timer ids, as set in SetFilter.
    KillTimer(m_hDlg, IDC_CLOSE_SEC_AVAILABLE_FILTER);
    KillTimer(m_hDlg, IDC_CLOSE_SEC_SELECTED_FILTER);
    DestroyMoveButtonIcons(GetItem(kIdUpButton), GetItem(kIdDownButton));
    StoreViewOptions();
    return CSelectFromListDlg::OnDestroy();
}

// With `partial` the row leaves its source list at once. Without it the source and the available
// count are left to the caller, as in Actualize, which needs its recorded row numbers to stay
// valid. An entry already selected is not added twice.
void CVantrel_SelectCloseSecuritiesDlg::MoveToSelected(HWND source, int index, bool partial) {
    const INSTRUMENT_ENTRY* entry = ItemEntry(source, index);
    if (!entry || IsSelected(entry)) return;
    const std::string text = DisplayText(*entry);
    if (partial) {
        DeleteItem(source, index);
        --m_availableCount;
    }
    AddEntry(kIdSelectedList, entry, text);
    Select(entry);
}

void CVantrel_SelectCloseSecuritiesDlg::MoveToAvailable(HWND source, int index, bool partial) {
    const INSTRUMENT_ENTRY* entry = ItemEntry(source, index);
    if (!entry) return;
    const std::string text = DisplayText(*entry);
    if (partial) {
        DeleteItem(source, index);
        // Only the mark goes now; the entry stays in m_selected until CompactSelection drops it.
        if (m_selectedSet.Unmark(entry)) m_selectionDirty = true;
    }
    // An entry the view options hide leaves the selection without appearing in the available list.
    // It turns up there when the options change and the list is filled again.
    if (!IsListed(*entry)) return;
    ++m_availableCount;
    AddEntry(kIdAvailableList, entry, text);
}

int CVantrel_SelectCloseSecuritiesDlg::GetListCount(int listId) {
    // The counts of the whole lists, whether or not a filter hides items: moving every shown item of a
    // filtered list is not moving the whole list.
    if (listId == kIdAvailableList) return static_cast<int>(m_availableCount);
    if (listId == kIdSelectedList) return static_cast<int>(m_selectedSet.Count());
    return CSelectFromListDlg::GetListCount(listId);
}

void CVantrel_SelectCloseSecuritiesDlg::ClearList(int listId) {
    if (listId == kIdAvailableList) m_availableCount = 0;
    if (listId == kIdSelectedList) {
        // The whole selection goes, including entries that a filter keeps out of the shown list.
        m_selected.clear();
        m_selectedSet.Clear();
        m_selectionDirty = false;
    }
    if (listId == kIdAvailableList || listId == kIdSelectedList) {
        ResetList(ListWindow(listId));
        FlushLists();
    } else {
        CSelectFromListDlg::ClearList(listId);
    }
}

void CVantrel_SelectCloseSecuritiesDlg::UpdateCounters() {
    // The base class runs last, with the windows already up to date.
    FlushLists();
    CompactSelection();
    bool untraded = false;
    for (const INSTRUMENT_ENTRY* entry : m_selected) {
        // A currency counts as known by its kind, other entries by a non-negative SecIndex, and a
        // base asset also by having a name. One entry that meets none of these is enough for the
        // warning.
        const bool known = entry->Kind == kInstrumentKindCurrency || entry->SecIndex >= 0 ||
                           (entry->IsBaseAsset && entry->Name()[0]);
        if (!known) {
            untraded = true;
            break;
        }
    }
    SetItemText(IDC_CLOSE_SEC_WARNING, untraded ? LoadResString(IDS_NOT_TRADED_WARNING).c_str() : "");
    CSelectFromListDlg::UpdateCounters();
}

// The filter that counts here is that of the selected list, not the available one. While it is
// set, this and the next two queries answer no, whatever the base class would find.
bool CVantrel_SelectCloseSecuritiesDlg::HasAvailableSelection() {
    return !m_selectedFilter && CSelectFromListDlg::HasAvailableSelection();
}
bool CVantrel_SelectCloseSecuritiesDlg::HasAvailableItems() {
    return !m_selectedFilter && CSelectFromListDlg::HasAvailableItems();
}
bool CVantrel_SelectCloseSecuritiesDlg::HasSelectedItems() {
    return !m_selectedFilter && CSelectFromListDlg::HasSelectedItems();
}
// Moving works on the rows shown, and with some of them hidden the order of the full selection
// could not be taken from the list.
bool CVantrel_SelectCloseSecuritiesDlg::CanMoveUp() { return !m_selectedFilter; }
bool CVantrel_SelectCloseSecuritiesDlg::CanMoveDown() { return !m_selectedFilter; }

void CVantrel_SelectCloseSecuritiesDlg::UpdateButtons() {
    FlushLists();
    const bool stock = StockAllowed();
    const bool derivatives = DerivativesAllowed();
    const bool futures = IsChecked(IDC_CLOSE_SEC_SHOW_FUT);
    const bool unfiltered = !m_selectedFilter;
    EnableItem(IDC_CLOSE_SEC_SHOW_SPOT, stock);
    // Dependent boxes need their parent box checked as well as the market allowed; OnCommand
    // unchecks them when the parent is cleared.
    EnableItem(IDC_CLOSE_SEC_SHOW_CURR_PAIRS, stock && IsChecked(IDC_CLOSE_SEC_SHOW_SPOT));
    EnableItem(IDC_CLOSE_SEC_SHOW_CURRENCY, CurrencyAllowed());
    EnableItem(IDC_CLOSE_SEC_SHOW_FUT, derivatives);
    EnableItem(IDC_CLOSE_SEC_BASE_ASSET, derivatives && futures);
    EnableItem(IDC_CLOSE_SEC_ONLY_FIXED, futures);
    EnableItem(IDC_CLOSE_SEC_ACTUALIZE, futures && unfiltered);
    EnableItem(IDC_CLOSE_SEC_IMPORT, unfiltered);
    // Export asks the marks and not the shown rows, since it writes the full selection.
    EnableItem(IDC_CLOSE_SEC_EXPORT, unfiltered && !m_selectedSet.IsEmpty());
    CSelectFromListDlg::UpdateButtons();
}

// ----- commands

void CVantrel_SelectCloseSecuritiesDlg::SetFilter(std::unique_ptr<TEXT_SEARCH_FILTER>& filter, int editId) {
    const std::string text = GetItemText(editId);
    if (text.empty()) {
        filter.reset();
    } else {
        filter = std::make_unique<TEXT_SEARCH_FILTER>();
        filter->Init(text.c_str());
    }
    // The filter object changes at once, but the list is refilled when the timer fires. Setting a
    // timer with the same id restarts it, so quick typing ends in one refill instead of one per
    // key.
    SetTimer(m_hDlg, static_cast<UINT_PTR>(editId), kCloseSecFilterDelayMs, nullptr);
}

void CVantrel_SelectCloseSecuritiesDlg::OnTimer(UINT_PTR timerId, LPARAM lParam) {
    if (timerId == IDC_CLOSE_SEC_AVAILABLE_FILTER || timerId == IDC_CLOSE_SEC_SELECTED_FILTER) {
        // Windows timers repeat, so the timer is stopped at its first tick.
        KillTimer(m_hDlg, timerId);
        if (timerId == IDC_CLOSE_SEC_AVAILABLE_FILTER) {
            FillAvailableList();
        } else {
            FillSelectedList();
        }
        UpdateButtons();
        return;
    }
    CSelectFromListDlg::OnTimer(timerId, lParam);
}

int CVantrel_SelectCloseSecuritiesDlg::OnCommand(int controlId, int notifyCode, HWND control) {
    // Either edit's change replaces its filter, and the notification still goes on to the base
    // class below.
    if (notifyCode == EN_CHANGE) {
        if (controlId == IDC_CLOSE_SEC_AVAILABLE_FILTER) SetFilter(m_availableFilter, controlId);
        if (controlId == IDC_CLOSE_SEC_SELECTED_FILTER) SetFilter(m_selectedFilter, controlId);
    }
    if (notifyCode != BN_CLICKED) return CSelectFromListDlg::OnCommand(controlId, notifyCode, control);
    switch (controlId) {
        case kIdUpButton:
        case kIdDownButton:
            MoveSelectedItems(controlId == kIdUpButton);
            UpdateButtons();
            // MoveSelectedItems reorders the shown list alone; this carries the new order into
            // m_selected, which is what gets saved.
            RebuildSelection();
            return 0;
        case IDC_CLOSE_SEC_SHOW_NAMES:
        case IDC_CLOSE_SEC_SHOW_SPOT:
        case IDC_CLOSE_SEC_SHOW_CURR_PAIRS:
        case IDC_CLOSE_SEC_SHOW_CURRENCY:
        case IDC_CLOSE_SEC_SHOW_FUT:
        case IDC_CLOSE_SEC_BASE_ASSET:
            if (controlId == IDC_CLOSE_SEC_SHOW_SPOT && !IsChecked(controlId)) {
                SetChecked(IDC_CLOSE_SEC_SHOW_CURR_PAIRS, false);
            }
            if (controlId == IDC_CLOSE_SEC_SHOW_FUT && !IsChecked(controlId)) {
                SetChecked(IDC_CLOSE_SEC_BASE_ASSET, false);
                SetChecked(IDC_CLOSE_SEC_ONLY_FIXED, false);
            }
            // Read after the dependent boxes were cleared above, so that m_view does not keep an
            // option whose parent is off.
            ReadViewOptions();
            // Showing names changes the texts in both lists. The other options decide what is
            // available and leave the selected list as it is.
            if (controlId == IDC_CLOSE_SEC_SHOW_NAMES) FillSelectedList();
            FillAvailableList();
            UpdateCounters();
            UpdateButtons();
            return 0;
        case IDC_CLOSE_SEC_ACTUALIZE:
            Actualize();
            UpdateCounters();
            UpdateButtons();
            return 0;
        case IDC_CLOSE_SEC_IMPORT: ImportList(); return 0;
        case IDC_CLOSE_SEC_EXPORT: ExportList(); return 0;
        default: return CSelectFromListDlg::OnCommand(controlId, notifyCode, control);
    }
}

LRESULT CVantrel_SelectCloseSecuritiesDlg::DialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == GetItem(IDC_CLOSE_SEC_WARNING)) {
        // The brush is made on first use and kept, because the system paints with it after this
        // handler returns; the destructor deletes it.
        if (!m_warningBrush) m_warningBrush = CreateSolidBrush(ycontrols::themes::GetColor(kWarningBackColor));
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, ycontrols::themes::GetColor(kWarningTextColor));
        // The text's own background gets the brush's colour, as otherwise the letters would stand
        // on a differently coloured strip.
        SetBkColor(dc, ycontrols::themes::GetColor(kWarningBackColor));
        return reinterpret_cast<LRESULT>(m_warningBrush);
    }
    return CSelectFromListDlg::DialogProc(message, wParam, lParam);
}

// ----- actualization

void CVantrel_SelectCloseSecuritiesDlg::Actualize() {
    // Works in three steps: drop derivatives with a negative SecIndex, add the instruments of the
    // account's position rows, then delete the moved rows from the available list. Both lists
    // change in memory and reach the windows in one flush at the end.
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    HWND available = m_availableList;
    HWND selected = m_selectedList;

    // Derivatives the host no longer knows leave; the groups say which underlyings are covered.
    CURRENCY_CODE_SET groups;
    // Goes from the end, so a deletion does not shift the rows still to be visited.
    for (int i = static_cast<int>(m_selectedItems.size()) - 1; i >= 0; --i) {
        const INSTRUMENT_ENTRY* entry = ItemEntry(selected, i);
        if (!entry) continue;
        if (entry->IsBaseAsset) {
            groups.insert(GroupCode(*entry));
        } else if ((entry->Kind == kTypeFutures || entry->Kind == kTypeOption) && entry->SecIndex < 0) {
            DeleteItem(selected, i);
        }
    }
    // DeleteItem leaves the marks alone, so the selection is rebuilt here before IsSelected is
    // asked below.
    RebuildSelection();

    // Maps each shown entry to its row, which saves a search per position. The row numbers hold
    // through the loop because the available list is not changed until it is over.
    std::map<const INSTRUMENT_ENTRY*, int> availablePositions;
    const int availableCount = static_cast<int>(m_availableItems.size());
    for (int i = 0; i < availableCount; ++i) {
        if (const INSTRUMENT_ENTRY* entry = ItemEntry(available, i)) availablePositions.emplace(entry, i);
    }

    std::vector<int> moved;
    const int rows = CFrontClient::GetTableRowCount(kTableAccountPositions);
    for (int row = 0; row < rows; ++row) {
        HOST_HOLDING_ROW holding = {};
        if (!CFrontClient::GetAccountPosRow(row, &holding)) continue;
        const INSTRUMENT_ENTRY* entry = FindEntry(CODE_VALUE(RowText(holding.secCode).c_str(), -1));
        if (!entry) continue;
        // MoveToSelected and Select mark an entry at once, so an instrument that occurs in several
        // position rows is added the first time and skipped here afterwards.
        if (IsSelected(entry) || (entry->Kind == kTypeOption && !Permitted(6))) continue;
        // An instrument whose underlying is already selected as a group is covered by it and is
        // not added by itself.
        if (entry->BaseCode()[0] && groups.count(entry->BaseCode())) continue;
        auto position = availablePositions.find(entry);
        if (position != availablePositions.end()) {
            MoveToSelected(available, position->second, false);
            moved.push_back(position->second);
        } else {
            // The entry is not among the available rows, for instance because the view options or
            // the filter hide it, so there is no row to delete later.
            AddEntry(kIdSelectedList, entry, DisplayText(*entry));
            Select(entry);
        }
    }
    // Reverse iterators sort in descending order: rows 2, 7, 4 are deleted as 7, 4, 2, and each
    // index is still right when its turn comes.
    std::sort(moved.rbegin(), moved.rend());
    for (int index : moved) {
        DeleteItem(available, index);
        --m_availableCount;
    }
    RebuildSelection();
    FlushLists();
    SetCursor(cursor);
}

// ----- the instrument-list file

void CVantrel_SelectCloseSecuritiesDlg::ShowFileError(int formatId, const std::string& path, bool withSystemText,
                                                      bool oneLine) const {
    // The system text is fetched before the resource strings are loaded and formatted, so that
    // those calls have no chance to replace the last error.
    const std::string system = withSystemText ? LastErrorText(oneLine) : std::string();
    char text[2048];
    // The path and the system text are passed in that order for each format; one with a single
    // placeholder ignores the second, which is empty unless asked for.
    snprintf(text, sizeof text, LoadResString(formatId).c_str(), path.c_str(), system.c_str());
    HostMessageBox(m_hDlg, CutMessage(text).c_str(), LoadResString(IDS_ERROR_CAPTION).c_str(), MB_OK | MB_ICONERROR);
}

// `list` is assigned on success alone, and each failure shows its own message, so the caller can
// just stop. Binary mode keeps the byte count equal to the size measured below.
bool CVantrel_SelectCloseSecuritiesDlg::ReadListFile(const std::string& path, std::vector<RULE_INSTRUMENT>& list) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        ShowFileError(IDS_FILE_OPEN_ERROR, path, true, true);
        return false;
    }
    // No list the export writes comes near this size: a larger file is not read at all.
    long long size = -1;
    if (_fseeki64(file, 0, SEEK_END) == 0) size = _ftelli64(file);
    if (size < 0 || _fseeki64(file, 0, SEEK_SET) != 0) {
        fclose(file);
        ShowFileError(IDS_FILE_READ_ERROR, path, true, false);
        return false;
    }
    // An empty file is reported as a wrong format and not as a read error.
    if (size == 0 || size > kMaxInstrumentListFileSize) {
        fclose(file);
        ShowFileError(IDS_INCORRECT_FILE_FORMAT, path, false, false);
        return false;
    }
    std::string text(static_cast<size_t>(size), '\0');
    const size_t read = fread(&text[0], 1, text.size(), file);
    const bool failed = read != text.size() || ferror(file);
    fclose(file);
    if (failed) {
        ShowFileError(IDS_FILE_READ_ERROR, path, true, false);
        return false;
    }

    // Line breaks become separators, so "A\r\nB" turns into "A,,B"; the empty item between the
    // commas is skipped in the loop.
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ',';
    }
    std::vector<RULE_INSTRUMENT> items;
    size_t start = text.empty() || text[0] != ',' ? 0 : 1;
    // In "[AB], CD" the first comma is at 4, which gives the group AB; the next item starts at 5,
    // is trimmed to CD and ends at the text's end, 8. An empty last item stops the loop too, as
    // start then becomes size + 1.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, end - start);
        TrimString(item, true, true);
        start = end + 1;
        if (item.empty()) continue;
        // One overlong item rejects the whole file: with the items cleared, the check after the
        // loop reports the format error.
        if (item.size() > kMaxImportItemLength) {
            items.clear();
            break;
        }
        const bool group = item.size() >= 2 && item.front() == '[' && item.back() == ']';
        const std::string code = group ? item.substr(1, item.size() - 2) : item;
        // Empty brackets name nothing and are passed over.
        if (code.empty()) continue;
        items.emplace_back(code.c_str(), group);
        if (end == text.size()) break;
    }
    if (items.empty()) {
        ShowFileError(IDS_INCORRECT_FILE_FORMAT, path, false, false);
        return false;
    }
    list = std::move(items);
    return true;
}

// Writes the form ReadListFile accepts, such as "[AB], CD", in the selection's order.
bool CVantrel_SelectCloseSecuritiesDlg::WriteListFile(const std::string& path) {
    CompactSelection();
    std::string text;
    for (const INSTRUMENT_ENTRY* entry : m_selected) {
        const std::string item = entry->IsBaseAsset ? "[" + GroupCode(*entry) + "]" : std::string(entry->Code());
        if (item.empty()) continue;
        if (!text.empty()) text += ", ";
        text += item;
    }
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        ShowFileError(IDS_FILE_OPEN_ERROR, path, true, true);
        return false;
    }
    const size_t written = fwrite(text.data(), 1, text.size(), file);
    // fclose writes out what is still buffered, so a full disk may show only here; its result
    // counts as much as that of fwrite.
    const bool closed = fclose(file) == 0;
    if (written != text.size() || !closed) {
        ShowFileError(IDS_FILE_WRITE_ERROR, path, true, true);
        return false;
    }
    return true;
}

void CVantrel_SelectCloseSecuritiesDlg::ImportList() {
    std::string path;
    if (!ChooseFileDialog(m_hDlg, IDS_FILTER_TEXT_FILES, IDS_CHOOSE_CLOSE_LIST_FILE, path)) return;
    std::vector<RULE_INSTRUMENT> list;
    // On a failed read the user has been told already, and the current selection stays untouched.
    if (!ReadListFile(path, list)) return;
    LoadSelection(list);
    // Filled after the selection is loaded, since this list leaves out selected entries and also
    // offers the unknown codes the file brought in.
    FillAvailableList();
    FillSelectedList();
    RebuildSelection();
    UpdateButtons();
    UpdateCounters();
}

void CVantrel_SelectCloseSecuritiesDlg::ExportList() {
    std::string path;
    if (!ChooseFileDialog(m_hDlg, IDS_FILTER_TEXT_FILES, IDS_CHOOSE_EXPORT_FILE, path, true)) return;
    // A file that holds something is overwritten only when the user agrees.
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    // A missing or empty file is written without a question. Both halves of the size are tested,
    // because a file of exactly 4 GB has a low half of 0.
    if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) &&
        !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && (data.nFileSizeLow != 0 || data.nFileSizeHigh != 0)) {
        char question[1024];
        snprintf(question, sizeof question, LoadResString(IDS_OVERWRITE_FILE).c_str(), path.c_str());
        if (HostMessageBox(m_hDlg, question, LoadResString(IDS_ATTENTION).c_str(), MB_OKCANCEL | MB_ICONWARNING) !=
            IDOK) {
            return;
        }
    }
    WriteListFile(path);
}

bool RunSelectCloseSecuritiesDlg(HWND parent, const CLOSE_INSTRUMENT_PARAMS& params,
                                 std::vector<RULE_INSTRUMENT>* list, unsigned char* onlyFixedList) {
    HCURSOR cursor = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    // The wait cursor covers the constructor, which obtains the shared instrument set; the former
    // cursor is back before the dialog shows.
    CVantrel_SelectCloseSecuritiesDlg dialog(params, list, onlyFixedList);
    SetCursor(cursor);
    // DoModal returns when the dialog closes, so `list` and `onlyFixedList` have to stay valid
    // just for this call. Any result other than IDOK counts as not confirmed.
    return dialog.DoModal(parent) == IDOK;
}
