/*
 * Runs dialogs in which the user moves entries between an available and a selected list.
 * LoadControls splits the caller's available set over the two lists, the move methods shift
 * entries, and SaveControls rebuilds the caller's selection from the selected list. Class items
 * carry heap copies of their codes as item data, while client and donor entries point into the
 * caller's available set, which must stay unchanged while the dialog is open. The clients picker
 * holds its entries in two sorted vectors read through callbacks, so a changed vector needs a
 * Refill; the donors picker reads its result in list-box order.
 */
#include "pickers/selection_dlgs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/host/host_records.h"
#include "framework/ui/edit_subclass.h"
#include "framework/ui/edit_table_dialog.h"
#include "framework/ui/wait_cursor.h"
#include "platform/vazozu.h"
#include "resources/resource.h"
#include "settings/file_only_values.h"

namespace {

constexpr size_t kItemTextSize = FIRM_CLIENT::kDisplayLength + 1;

// A class item: "code [name]" when the host knows the class, else the bare code.
std::string ClassItemText(const char* code) {
    char text[kItemTextSize] = {};
    CLASS_INFO info;
    if (info.LoadByCode(code, false)) {
        // The buffer is one byte longer than the field and zeroed, so the name ends in a zero even
        // when it fills the whole field.
        char name[sizeof info.name + 1] = {};
        memcpy(name, info.name, sizeof info.name);
        snprintf(text, sizeof text, "%s [%s]", code, name);
    } else {
        snprintf(text, sizeof text, "%s", code);
    }
    return text;
}

// The text is fixed when the item is added, unlike in the clients picker, which formats an item
// each time its list asks for it.
std::string ClientItemText(const FIRM_CLIENT_TAG& client) {
    char text[kItemTextSize] = {};
    client.Format(text, sizeof text, CVantrel_FileOnlyValues::GetOfflineMode());
    return text;
}

// The callbacks behind the clients picker's virtual lists. Drawing asks for one text at a time, so one
// buffer serves every list.
const char* ClientListItemText(void* context, int index) {
    // The returned pointer holds only until the next call, which overwrites the buffer.
    static char text[kItemTextSize];
    text[0] = 0;
    const auto* keys = static_cast<const ClientKeyVector*>(context);
    // Until Refill runs, the vector can be shorter than the count the list last read; an index out
    // of range gives the empty text set above.
    if (keys && index >= 0 && static_cast<size_t>(index) < keys->size()) {
        (*keys)[index]->Format(text, sizeof text, CVantrel_FileOnlyValues::GetOfflineMode());
    }
    return text;
}

// The item data is the key's address inside the available set, or 0 when the index is out of
// range. The list borrows it and must not free it.
LPARAM ClientListItemData(void* context, int index) {
    const auto* keys = static_cast<const ClientKeyVector*>(context);
    if (!keys || index < 0 || static_cast<size_t>(index) >= keys->size()) return 0;
    return reinterpret_cast<LPARAM>((*keys)[index]);
}

int ClientListCount(void* context) {
    const auto* keys = static_cast<const ClientKeyVector*>(context);
    return keys ? static_cast<int>(keys->size()) : 0;
}

// Typing in a clients list finds nothing.
int ClientListFindText(void*, const char*, int, int) { return -1; }

// Strict order for the merge in MoveItems. It has to agree with the order of the client sets,
// because the vectors are filled by walking those sets.
bool KeyLess(const FIRM_CLIENT_TAG* a, const FIRM_CLIENT_TAG* b) { return FIRM_CLIENT_TAG::Compare(*a, *b) < 0; }

}  // namespace

// ----- class codes

CVantrel_SelectClassesDlg::CVantrel_SelectClassesDlg(const std::set<std::string>& available,
                                                     std::set<std::string>& selected)
    : CSelectFromListDlg("", IDD_SELECT_FROM_LIST), m_available(available), m_selected(selected) {}

CVantrel_SelectClassesDlg::~CVantrel_SelectClassesDlg() = default;

int CVantrel_SelectClassesDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    AttachListItemHint(GetItem(kIdAvailableList));
    AttachListItemHint(GetItem(kIdSelectedList));
    return CSelectFromListDlg::OnInitDialog(wParam, lParam);
}

// The items are freed before the base class handles the message, while the list boxes can still be
// reached through GetItem. A list box does not free the memory its item data points to.
int CVantrel_SelectClassesDlg::OnDestroy() {
    ClearList(kIdAvailableList);
    ClearList(kIdSelectedList);
    return CSelectFromListDlg::OnDestroy();
}

// Gives the new item its own copy of the code, so the caller may free or reuse `code` afterwards.
// Ownership passes to the list only once the item exists.
void CVantrel_SelectClassesDlg::AddClassItem(HWND list, const char* code) {
    const std::string text = ClassItemText(code);
    const size_t length = strlen(code);
    char* copy = new char[length + 1];
    memcpy(copy, code, length + 1);
    // The result is the index where the box placed the string, which in a sorting box need not be
    // the last. A negative result is an error: no item can own the copy, so it is freed here.
    const LRESULT index = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (index < 0) {
        delete[] copy;
        return;
    }
    SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(copy));
}

void CVantrel_SelectClassesDlg::LoadControls() {
    HWND available = GetItem(kIdAvailableList);
    HWND selected = GetItem(kIdSelectedList);
    // Drawn once when filled, not once per class.
    SendMessageA(available, WM_SETREDRAW, FALSE, 0);
    SendMessageA(selected, WM_SETREDRAW, FALSE, 0);
    for (const std::string& code : m_available) {
        // Only available codes are shown. With A, B and C available and B and X selected, B goes
        // to the selected list and A and C to the other; X appears in neither, so SaveControls
        // drops it.
        AddClassItem(m_selected.count(code) ? selected : available, code.c_str());
    }
    for (HWND list : {available, selected}) {
        SendMessageA(list, WM_SETREDRAW, TRUE, 0);
        // Turning redraw back on does not by itself repaint what was added meanwhile, so the whole
        // list is invalidated.
        InvalidateRect(list, nullptr, TRUE);
    }
    CSelectFromListDlg::LoadControls();
    UpdateButtons();
}

// With `partial` the item leaves the source and its copy is freed; without it the source is left
// as it is. Both lists can hold the code at once because AddClassItem makes a separate copy.
void CVantrel_SelectClassesDlg::MoveItem(HWND source, int index, bool partial, int destinationId) {
    const LRESULT data = SendMessageA(source, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    if (data == LB_ERR || data == 0) return;
    char* code = reinterpret_cast<char*>(data);
    // The add must come before the delete below, since `code` is the source item's own copy and is
    // read here.
    AddClassItem(GetItem(destinationId), code);
    if (partial) {
        SendMessageA(source, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
        delete[] code;
    }
}

void CVantrel_SelectClassesDlg::MoveToSelected(HWND source, int index, bool partial) {
    MoveItem(source, index, partial, kIdSelectedList);
}

void CVantrel_SelectClassesDlg::MoveToAvailable(HWND source, int index, bool partial) {
    MoveItem(source, index, partial, kIdAvailableList);
}

void CVantrel_SelectClassesDlg::ClearList(int listId) {
    HWND list = GetItem(listId);
    if (!list) return;
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT data = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
        if (data != LB_ERR) delete[] reinterpret_cast<char*>(data);
        // Zeroing the data means that nothing reading the item before the reset below finds a
        // freed pointer; MoveItem and SaveControls both skip 0.
        SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(i), 0);
    }
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
}

void CVantrel_SelectClassesDlg::SaveControls() {
    m_selected.clear();
    HWND list = GetItem(kIdSelectedList);
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT data = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
        if (data != LB_ERR && data != 0) m_selected.insert(reinterpret_cast<const char*>(data));
    }
}

bool RunSelectClassesDlg(HWND parent, const std::set<std::string>& available, std::set<std::string>& selected) {
    CVantrel_SelectClassesDlg dialog(available, selected);
    return dialog.DoModal(parent) == IDOK;
}

// ----- clients

int FindSortedPosition(const FIRM_CLIENT_TAG* key, const ClientKeyVector& keys,
                       int (*compare)(const FIRM_CLIENT_TAG&, const FIRM_CLIENT_TAG&), int* position) {
    int low = 0;
    int high = static_cast<int>(keys.size());
    while (low < high) {
        const int middle = low + (high - low) / 2;
        // The element is the first argument, so a negative order means it sorts before the key and
        // the search goes on to its right.
        const int order = compare(*keys[static_cast<size_t>(middle)], *key);
        if (order == 0) return middle;
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // Here `low` is the first element greater than the key. For 30 in 10, 20, 40 the search tries
    // 20, then 40, and ends with position 2 and result -1. When the key is found, `position` is
    // left unwritten.
    if (position) *position = low;
    return -1;
}

CVantrel_SelectClientsDlg::CVantrel_SelectClientsDlg(const std::set<FIRM_CLIENT_TAG>& available,
                                                     std::set<FIRM_CLIENT_TAG>& selected)
    : CSelectFromListDlg("", IDD_SELECT_FROM_LIST), m_available(available), m_selected(selected) {}

CVantrel_SelectClientsDlg::~CVantrel_SelectClientsDlg() = default;

int CVantrel_SelectClientsDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    const bool themed = ycontrols::themes::CurrentTheme() != 0;
    const std::pair<int, ClientKeyVector*> lists[] = {{kIdAvailableList, &m_availableKeys},
                                                      {kIdSelectedList, &m_selectedKeys}};
    for (const auto& entry : lists) {
        HWND list = GetItem(entry.first);
        // The theme is withdrawn before the virtual-list subclass goes on and given back after it,
        // so that it is applied to the control in its final form. With no theme both steps are
        // skipped.
        if (themed) ycontrols::themes::UninitControl(list);
        // The list keeps the address of the member vector as its context. Code that changes the
        // entries must therefore alter or swap the contents of that same vector object, never
        // replace the object.
        ycontrols::vlists::Subclass(list, entry.second, ClientListItemText, ClientListItemData, ClientListCount,
                                    ClientListFindText);
        AttachListItemHint(list);
        if (themed) ycontrols::themes::InitControl(list);
    }
    return CSelectFromListDlg::OnInitDialog(wParam, lParam);
}

void CVantrel_SelectClientsDlg::Refill(int listId) { ycontrols::vlists::Refill(GetItem(listId)); }

void CVantrel_SelectClientsDlg::LoadControls() {
    {
        WaitCursor wait;
        // Both sets share the key order, so walking them in order keeps the vectors sorted.
        m_selectedKeys.clear();
        m_selectedKeys.reserve(m_available.size());
        for (const FIRM_CLIENT_TAG& key : m_selected) {
            auto it = m_available.find(key);
            // The pointer is taken from the available set, not from `m_selected`, because
            // SaveControls clears `m_selected` before it reads these pointers. A selected client
            // that is not available is left out.
            if (it != m_available.end()) m_selectedKeys.push_back(&*it);
        }
        Refill(kIdSelectedList);
        m_availableKeys.clear();
        m_availableKeys.reserve(m_available.size());
        for (const FIRM_CLIENT_TAG& key : m_available) {
            if (!m_selected.count(key)) m_availableKeys.push_back(&key);
        }
        Refill(kIdAvailableList);
    }
    CSelectFromListDlg::LoadControls();
    UpdateButtons();
}

// Moves one key and keeps the destination sorted. With `partial` the key also leaves the source
// and both lists are refilled; without it only the destination vector changes and neither list is
// refilled here.
void CVantrel_SelectClientsDlg::MoveOne(ClientKeyVector& from, ClientKeyVector& to, int fromId, int toId, int index,
                                        bool partial) {
    if (index < 0 || static_cast<size_t>(index) >= from.size()) return;
    const FIRM_CLIENT_TAG* key = from[static_cast<size_t>(index)];
    int position = 0;
    // A key already in the destination is not inserted again, yet with `partial` it is still
    // removed from the source below.
    if (FindSortedPosition(key, to, FIRM_CLIENT_TAG::Compare, &position) < 0) {
        if (to.empty() || static_cast<size_t>(position) >= to.size()) {
            to.push_back(key);
        } else {
            to.insert(to.begin() + position, key);
        }
    }
    if (partial) {
        Refill(toId);
        if (static_cast<size_t>(index) < from.size()) from.erase(from.begin() + index);
        Refill(fromId);
    }
}

void CVantrel_SelectClientsDlg::MoveToSelected(HWND, int index, bool partial) {
    // Vectors and list ids must be passed in matching order, source first, because MoveOne refills
    // by id what it changed by reference.
    MoveOne(m_availableKeys, m_selectedKeys, kIdAvailableList, kIdSelectedList, index, partial);
}

void CVantrel_SelectClientsDlg::MoveToAvailable(HWND, int index, bool partial) {
    MoveOne(m_selectedKeys, m_availableKeys, kIdSelectedList, kIdAvailableList, index, partial);
}

// One insertion per moved client into a sorted vector costs a shift of the whole vector each time;
// the moved clients are already in key order, so one merge and one compaction do the same work in a
// single pass over each vector.
void CVantrel_SelectClientsDlg::MoveItems(int sourceId, int destinationId, const std::vector<int>& indexes) {
    if (sourceId != kIdAvailableList && sourceId != kIdSelectedList) return;
    ClientKeyVector& from = sourceId == kIdAvailableList ? m_availableKeys : m_selectedKeys;
    // The destination vector follows from the source id alone; `destinationId` serves only for
    // redrawing and refilling, so it must name the other list.
    ClientKeyVector& to = sourceId == kIdAvailableList ? m_selectedKeys : m_availableKeys;
    HWND source = GetItem(sourceId);
    HWND destination = GetItem(destinationId);
    SendMessageA(source, WM_SETREDRAW, FALSE, 0);
    SendMessageA(destination, WM_SETREDRAW, FALSE, 0);
    {
        WaitCursor wait;
        std::vector<int> chosen(indexes);
        // The indexes may come in any order and repeat. Sorted and made unique, they pick keys
        // from the sorted source in key order, which the merge relies on. With source A, C, E, G,
        // destination B, C and indexes 3, 1, 1, the chosen are 1 and 3 and the moved keys C and G.
        std::sort(chosen.begin(), chosen.end());
        chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
        ClientKeyVector moved;
        moved.reserve(chosen.size());
        for (int index : chosen) {
            if (index >= 0 && static_cast<size_t>(index) < from.size()) moved.push_back(from[static_cast<size_t>(index)]);
        }
        ClientKeyVector merged;
        merged.reserve(to.size() + moved.size());
        auto a = to.begin();
        auto b = moved.begin();
        // Takes the smaller head of the two sorted runs until both are used up. B, C merged with
        // C, G gives B, C, G: the equal heads C are written once and both runs advance.
        while (a != to.end() || b != moved.end()) {
            if (b == moved.end() || (a != to.end() && KeyLess(*a, *b))) {
                merged.push_back(*a++);
            } else if (a == to.end() || KeyLess(*b, *a)) {
                merged.push_back(*b++);
            } else {
                // Already there: a key is never listed twice.
                merged.push_back(*a++);
                ++b;
            }
        }
        // Swapping the contents leaves the vector object, and so the context held by the virtual
        // list, in place.
        to.swap(merged);
        ClientKeyVector kept;
        // The smaller of the two sizes is subtracted so that the unsigned difference cannot wrap
        // below zero.
        kept.reserve(from.size() - std::min(from.size(), moved.size()));
        auto next = chosen.begin();
        // Walks the source and the sorted indexes side by side, dropping the chosen positions. A,
        // C, E, G without 1 and 3 leaves A, E, still in order. Negative indexes are passed over at
        // the first step.
        for (size_t i = 0; i < from.size(); ++i) {
            while (next != chosen.end() && *next < static_cast<int>(i)) ++next;
            if (next != chosen.end() && *next == static_cast<int>(i)) continue;
            kept.push_back(from[i]);
        }
        from.swap(kept);
        // Redraw is back on before the refills, since Refill is what repaints the lists from the
        // new vectors.
        SendMessageA(source, WM_SETREDRAW, TRUE, 0);
        SendMessageA(destination, WM_SETREDRAW, TRUE, 0);
        Refill(sourceId);
        Refill(destinationId);
    }
    UpdateCounters();
    UpdateButtons();
}

// Only pointers are dropped here; the clients themselves stay in the available set. An id other
// than the two lists is ignored.
void CVantrel_SelectClientsDlg::ClearList(int listId) {
    if (listId == kIdAvailableList) {
        m_availableKeys.clear();
    } else if (listId == kIdSelectedList) {
        m_selectedKeys.clear();
    } else {
        return;
    }
    Refill(listId);
}

void CVantrel_SelectClientsDlg::SaveControls() {
    WaitCursor wait;
    m_selected.clear();
    // The vector is in key order, so each key belongs at the end of the set, and the end hint
    // spares a search per insertion.
    for (const FIRM_CLIENT_TAG* key : m_selectedKeys) m_selected.insert(m_selected.end(), *key);
}

// ----- donors

CVantrel_SelectDonorsDlg::CVantrel_SelectDonorsDlg(const std::set<FIRM_CLIENT_TAG>& available,
                                                   std::vector<FIRM_CLIENT_TAG>& selected)
    : CSelectFromListDlg("", IDD_SELECT_FROM_LIST_ORDERED), m_available(available), m_selected(selected) {}

CVantrel_SelectDonorsDlg::~CVantrel_SelectDonorsDlg() = default;

int CVantrel_SelectDonorsDlg::OnInitDialog(WPARAM wParam, LPARAM lParam) {
    AttachListItemHint(GetItem(kIdAvailableList));
    AttachListItemHint(GetItem(kIdSelectedList));
    SetMoveButtonIcons(GetItem(kIdUpButton), GetItem(kIdDownButton));
    return CSelectFromListDlg::OnInitDialog(wParam, lParam);
}

int CVantrel_SelectDonorsDlg::OnDestroy() {
    DestroyMoveButtonIcons(GetItem(kIdUpButton), GetItem(kIdDownButton));
    return CSelectFromListDlg::OnDestroy();
}

void CVantrel_SelectDonorsDlg::LoadControls() {
    HWND available = GetItem(kIdAvailableList);
    HWND selected = GetItem(kIdSelectedList);
    // Either list may come to hold every available client, so both reserve room for that many
    // items.
    SendMessageA(available, LB_INITSTORAGE, m_available.size(), kItemTextSize / 2);
    SendMessageA(selected, LB_INITSTORAGE, m_available.size(), kItemTextSize / 2);
    SendMessageA(available, WM_SETREDRAW, FALSE, 0);
    SendMessageA(selected, WM_SETREDRAW, FALSE, 0);
    // Holds the addresses of clients already placed; it is used only to test membership, not for
    // order.
    std::set<const FIRM_CLIENT_TAG*> shown;
    for (const FIRM_CLIENT_TAG& key : m_selected) {
        auto it = m_available.find(key);
        // Skips clients no longer available and repeats of one already shown. With A, B, C
        // available and C, A, C, X selected, the selected list gets C then A, and B goes to the
        // available list.
        if (it == m_available.end() || !shown.insert(&*it).second) continue;
        ListAddItem(kIdSelectedList, ClientItemText(*it).c_str(), reinterpret_cast<LPARAM>(&*it));
    }
    for (const FIRM_CLIENT_TAG& key : m_available) {
        if (!shown.count(&key)) ListAddItem(kIdAvailableList, ClientItemText(key).c_str(), reinterpret_cast<LPARAM>(&key));
    }
    SendMessageA(available, WM_SETREDRAW, TRUE, 0);
    SendMessageA(selected, WM_SETREDRAW, TRUE, 0);
    CSelectFromListDlg::LoadControls();
    UpdateButtons();
}

void CVantrel_SelectDonorsDlg::MoveItem(HWND source, int index, bool partial, int destinationId) {
    const LRESULT data = SendMessageA(source, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    if (data == LB_ERR || data == 0) return;
    const auto* key = reinterpret_cast<const FIRM_CLIENT_TAG*>(data);
    // The same pointer passes to the new item. It refers to the available set and no item owns it,
    // so nothing is copied or freed when items move or go.
    ListAddItem(destinationId, ClientItemText(*key).c_str(), data);
    if (partial) SendMessageA(source, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

void CVantrel_SelectDonorsDlg::MoveToSelected(HWND source, int index, bool partial) {
    MoveItem(source, index, partial, kIdSelectedList);
}

void CVantrel_SelectDonorsDlg::MoveToAvailable(HWND source, int index, bool partial) {
    MoveItem(source, index, partial, kIdAvailableList);
}

void CVantrel_SelectDonorsDlg::SaveControls() {
    m_selected.clear();
    HWND list = GetItem(kIdSelectedList);
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT data = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
        // Walking the list from the top carries its order into the result. Clearing `m_selected`
        // first does no harm, as the pointers lead into the available set.
        if (data != LB_ERR && data != 0) m_selected.push_back(*reinterpret_cast<const FIRM_CLIENT_TAG*>(data));
    }
}
