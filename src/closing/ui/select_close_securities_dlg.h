// The choice of the instruments a close-position rule closes, in their order: every instrument the
// host knows that the rule's permissions allow on one side, the rule's list on the other. Entries may
// stand for all derivatives of one underlying asset ("[code]"). View options per market, text filters
// over both lists, a warning for instruments the host no longer knows, the list brought in line with
// the current derivatives positions, and import and export of the list as a text file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "closing/closing.h"
#include "framework/host/text_utils.h"
#include "framework/ui/edit_table_dialog.h"
#include "framework/ui/select_dialogs.h"

// The filter edits wait this long after the last key before a list is refilled.
constexpr UINT kCloseSecFilterDelayMs = 750;
// An import file larger than this cannot be a list the export wrote: it is refused unread.
constexpr long long kMaxInstrumentListFileSize = 16LL * 1024 * 1024;

class CVantrel_SelectCloseSecuritiesDlg : public CSelectFromListDlg {
public:
    // The universe of instruments is taken here (built anew when the host's instruments changed since
    // the last picker). The list and the flag are the caller's; they change on OK only.
    CVantrel_SelectCloseSecuritiesDlg(const CLOSE_INSTRUMENT_PARAMS& params, std::vector<RULE_INSTRUMENT>* list,
                                      unsigned char* onlyFixedList);
    ~CVantrel_SelectCloseSecuritiesDlg() override;

    LRESULT DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCommand(int controlId, int notifyCode, HWND control) override;
    int OnInitDialog(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR timerId, LPARAM lParam) override;
    int OnDestroy() override;
    void LoadControls() override;
    void SaveControls() override;
    void MoveToSelected(HWND source, int index, bool partial) override;
    void MoveToAvailable(HWND source, int index, bool partial) override;
    int GetListCount(int listId) override;
    void ClearList(int listId) override;
    void UpdateCounters() override;
    bool HasAvailableSelection() override;
    bool HasAvailableItems() override;
    bool HasSelectedItems() override;
    bool CanMoveUp() override;
    bool CanMoveDown() override;
    void UpdateButtons() override;

    // The steps behind the commands, for the commands and their tests.
    void FillAvailableList();
    void FillSelectedList();
    void Actualize();
    void ImportList();
    void ExportList();
    // Reads an instrument-list file; false with the message shown when it cannot be used.
    bool ReadListFile(const std::string& path, std::vector<RULE_INSTRUMENT>& list);
    bool WriteListFile(const std::string& path);

    // The selection in its order.
    std::vector<const INSTRUMENT_ENTRY*> GetSelection();

private:
    int ClosingType() const { return m_params.ClosingType; }
    bool Permitted(int index) const { return m_params.Permissions[index] != 0; }
    bool StockAllowed() const { return (Permitted(0) || Permitted(1)) && ClosingType() != kClosingOnDerivatives; }
    bool CurrencyAllowed() const { return Permitted(2) && ClosingType() != kClosingOnDerivatives; }
    bool DerivativesAllowed() const {
        return Permitted(3) && (ClosingType() == kClosingOnDerivatives || m_params.AtUcp);
    }
    // The view options as the boxes show them, read once per change: the lists are filled from
    // this copy rather than by asking the boxes for every instrument.
    struct VIEW_OPTIONS {
        bool names = false, spot = false, pairs = false, currency = false, futures = false, asBase = false;
    };
    void ReadViewOptions();
    // Whether the view options put the entry into the available list.
    bool IsListed(const INSTRUMENT_ENTRY& entry) const;
    std::string DisplayText(const INSTRUMENT_ENTRY& entry) const;
    // Adds the entry through the list's filter; the new index, or -1 when the filter hides it.
    int AddEntry(int listId, const INSTRUMENT_ENTRY* entry, const std::string& text);
    const INSTRUMENT_ENTRY* ItemEntry(HWND list, int index) const;
    void DeleteItem(HWND list, int index);
    void ResetList(HWND list);
    // The records behind a list's items, index for index.
    std::vector<const INSTRUMENT_ENTRY*>& Items(HWND list) { return list == m_availableList ? m_availableItems : m_selectedItems; }
    HWND ListWindow(int listId) const { return listId == kIdAvailableList ? m_availableList : m_selectedList; }
    // Before a list's items change: the records chosen in it are noted once, so that they are chosen
    // again when the list is shown anew (FlushLists).
    void BeginListChange(HWND list);
    // Shows the changed lists' items again, keeping what was chosen in them.
    void FlushLists();
    void MoveSelectedItems(bool up);
    bool IsSelected(const INSTRUMENT_ENTRY* entry) const { return m_selectedSet.IsMarked(entry); }
    void Select(const INSTRUMENT_ENTRY* entry);
    void LoadSelection(const std::vector<RULE_INSTRUMENT>& list);
    // The entry of a code among the host's instruments or the unknown codes; null when neither has it.
    const INSTRUMENT_ENTRY* FindEntry(const CODE_VALUE& key) const;
    // The selected collection again from the records of list 997, in their order.
    void RebuildSelection();
    void CompactSelection();
    // The universe with the unknown codes in the available list's order for the current display texts.
    const std::vector<const INSTRUMENT_ENTRY*>& DisplayOrder();
    void ShowFileError(int formatId, const std::string& path, bool withSystemText, bool oneLine) const;
    void SetFilter(std::unique_ptr<TEXT_SEARCH_FILTER>& filter, int editId);
    void StoreViewOptions() const;

    CLOSE_INSTRUMENT_PARAMS m_params;
    std::vector<RULE_INSTRUMENT>* m_list;
    unsigned char* m_onlyFixedList;
    // Every instrument the host knows, shared with the other pickers while it stays as it was, and the
    // codes of the list it does not know, which this picker adds to it.
    std::shared_ptr<const INSTRUMENT_SET> m_universe;
    INSTRUMENT_SET m_unknown;
    // Selected underlyings whose cut bracketed key another underlying holds in the universe.
    std::list<INSTRUMENT_ENTRY> m_extraEntries;
    long long m_availableCount = 0;
    // The selection: records of the universe in list order, and the same records for the lookup. Records
    // leave the vector lazily, so that removing many items one by one stays linear.
    std::vector<const INSTRUMENT_ENTRY*> m_selected;
    INSTRUMENT_MARKS m_selectedSet;
    bool m_selectionDirty = false;
    std::unique_ptr<TEXT_SEARCH_FILTER> m_availableFilter;
    std::unique_ptr<TEXT_SEARCH_FILTER> m_selectedFilter;
    // The display order with the unknown codes, for the view and the number of unknown codes it was made
    // for; without unknown codes the shared order serves.
    std::vector<const INSTRUMENT_ENTRY*> m_displayOrder;
    bool m_displayOrderByName = false;
    size_t m_displayOrderSize = static_cast<size_t>(-1);
    VIEW_OPTIONS m_view;
    // The records behind the items of both lists, index for index: the lists are virtual (drawn from
    // these vectors), as a list box takes a hundred thousand items one message at a time.
    std::vector<const INSTRUMENT_ENTRY*> m_availableItems;
    std::vector<const INSTRUMENT_ENTRY*> m_selectedItems;
    struct LIST_STATE {
        CVantrel_SelectCloseSecuritiesDlg* dialog = nullptr;
        std::vector<const INSTRUMENT_ENTRY*>* items = nullptr;
        bool changed = false;
        std::vector<const INSTRUMENT_ENTRY*> chosen;  // chosen when the change began
    };
    LIST_STATE m_availableState;
    LIST_STATE m_selectedState;
    LIST_STATE& State(HWND list) { return list == m_availableList ? m_availableState : m_selectedState; }
    static const char* ListItemText(void* context, int index);
    static LPARAM ListItemData(void* context, int index);
    static int ListItemCount(void* context);
    static int ListFindText(void* context, const char* text, int exact, int start);
    HWND m_availableList = nullptr;
    HWND m_selectedList = nullptr;
    HBRUSH m_warningBrush = nullptr;
};

// Runs the picker modally (a wait cursor while the universe is built); true on OK, when the list and
// the flag hold the choice.
bool RunSelectCloseSecuritiesDlg(HWND parent, const CLOSE_INSTRUMENT_PARAMS& params,
                                 std::vector<RULE_INSTRUMENT>* list, unsigned char* onlyFixedList);
