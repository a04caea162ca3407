// The module's journal table windows: the column definitions of the rollover-orders and the
// status-changes windows, and the client status changes window over the store's list.
#pragma once


#include "store/status_change.h"
#include "framework/ui/base_wnd.h"

// Column ids of the status changes window.
enum StatusChangeColumn : int {
    kStatusColNumber = 0,
    kStatusColDate = 1,
    kStatusColTime = 2,
    kStatusColClient = 3,
    kStatusColFirm = 4,
    kStatusColPrevStatus = 5,
    kStatusColPrevLevel = 6,
    kStatusColStatus = 7,
    kStatusColLevel = 8,
    kStatusColIdentifier = 9,
    kStatusColClientType = 10,
    kStatusColPrevMarginLevel = 11,
    kStatusColMarginLevel = 12,
};

// The column definitions of a window type (261213 or 261215), built once and kept for the module's
// life; null for any other type.
const COLUMN_MAP* BuildJournalColumns(int windowType);

// The format version of the saved desktop read last (current or older); the windows' readers convert
// older layouts by it.
constexpr int kSavedDesktopVersion = 20140701;
constexpr int kSavedDesktopVersionOld = 20110711;
extern int g_savedDesktopVersion;

class CVantrel_StatusChangesTbl : public CBaseWnd {
public:
    CVantrel_StatusChangesTbl(const COLUMN_MAP* columns, const char* title, STATUS_CHANGE_LIST* list);
    ~CVantrel_StatusChangesTbl() override;

    // The saved layout; an older format gains the "date" column before the others.
    bool LoadState(void* state) override;
    void OnContextMenu(HMENU menu, int column, int row) override;
    int OnWindowCommand(int commandId, int notifyCode, HWND control) override;
    bool GetCellText(int ignored, int column, void* row, char* text, int size, int mode, int64_t* value) override;
    int CompareRows(void* rowA, void* rowB) override;
    bool FillRows() override;
    bool IsCommandEnabled(int commandId) override;

private:
    STATUS_CHANGE_LIST* m_list;
};
