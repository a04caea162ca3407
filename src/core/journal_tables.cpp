/*
 * Supplies the column sets of two journal windows and runs the one that lists status changes. The
 * column tables are turned into maps on first request, and the window is created over such a map
 * and a list of changes it is handed. FillRows registers the addresses of the list's entries as
 * rows, and the same addresses come back to CompareRows and GetCellText, so an entry has to stay
 * in place while its row is shown. GetCellText picks texts and columns by the entry's view and
 * client type.
 */
#include "core/journal_tables.h"

#include <cstring>

#include "core/table_registry.h"
#include "store/storage_controller.h"
#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/dates.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/numbers.h"
#include "resources/resource.h"
#include "resources/status_texts.h"

// Starts at the current version, so LoadState shifts no columns until a lower number is stored
// here.
int g_savedDesktopVersion = kSavedDesktopVersion;

namespace {

struct COLUMN_DEF {
    int id;
    const char* key;
    int captionId;  // 0: no caption
    int initial;
    int type;
    int width;
};

// An id without a case in GetCellText gives an empty cell, so a new column needs an entry here and
// a case there.
const COLUMN_DEF kStatusColumns[] = {
    {kStatusColNumber, "", 0, 1, 1, 5},
    {kStatusColDate, "date", IDS_COL_DATE, 1, 8, 13},
    {kStatusColTime, "time", IDS_COL_TIME, 1, 7, 13},
    {kStatusColClient, "client_code", IDS_CLIENT_CODE, 1, 6, 18},
    {kStatusColFirm, "firmid", IDS_COL_FIRM, 1, 6, 18},
    {kStatusColPrevStatus, "prev_status", IDS_COL_PREV_STATUS, 1, 6, 20},
    {kStatusColPrevLevel, "prev_level", IDS_COL_PREV_FUNDS_LEVEL, 1, 2, 16},
    {kStatusColStatus, "status", IDS_COL_NEW_STATUS, 1, 6, 20},
    {kStatusColLevel, "level", IDS_COL_NEW_FUNDS_LEVEL, 1, 2, 16},
    {kStatusColIdentifier, "identifier", IDS_COL_IDENTIFIER, 0, 1, 16},
    {kStatusColClientType, "client_type", IDS_COL_TYPE, 1, 6, 4},
    {kStatusColPrevMarginLevel, "prev_margin_level", IDS_COL_PREV_MARGIN_LEVEL, 1, 2, 16},
    {kStatusColMarginLevel, "margin_level", IDS_COL_NEW_MARGIN_LEVEL, 1, 2, 16},
};

const COLUMN_DEF kOrderColumns[] = {
    {0, "", 0, 1, 1, 5},
    {1, "create_time", 4223, 1, 7, 13},
    {2, "client_code", IDS_CLIENT_CODE, 1, 6, 18},
    {3, "firmid", IDS_COL_FIRM, 1, 6, 18},
    {4, "sec_code", 4047, 1, 6, 16},
    {5, "sec_short_name", 4048, 1, 6, 20},
    {6, "class_code", 4049, 1, 6, 16},
    {7, "class_name", 4050, 1, 6, 30},
    {8, "trdaccid", 4051, 1, 6, 16},
    {9, "qty", 4052, 1, 2, 16},
    {10, "price", 4053, 1, 2, 16},
    {11, "discont", 4204, 1, 2, 16},
    {12, "volume", 4220, 1, 2, 16},
    {13, "side", 4054, 1, 6, 10},
    {14, "reporate", 4055, 1, 2, 16},
    {15, "refundrate", 4056, 1, 2, 16},
    {16, "settlecode", 4057, 1, 6, 8},
    {17, "repoterm", 4058, 1, 2, 16},
    {18, "donor_code", 4059, 1, 6, 18},
    {19, "partner_code", 4060, 1, 6, 18},
    {20, "partner_name", 4061, 1, 6, 20},
    {21, "ordernum", 4221, 1, 10, 16},
    {22, "status", 4062, 1, 6, 32},
    {23, "identifier", IDS_COL_IDENTIFIER, 0, 1, 16},
    {24, "comission", 4315, 1, 2, 16},
    {25, "sent_time", 4441, 1, 7, 13},
    {26, "balance", 4145, 1, 2, 16},
};

template <size_t N>
void FillColumns(COLUMN_MAP& map, const COLUMN_DEF (&defs)[N]) {
    // The caption text lives for one pass of the loop. A second entry with the same id would
    // replace the first in the map.
    for (const COLUMN_DEF& d : defs) {
        const std::string caption = d.captionId ? LoadResString(d.captionId) : std::string();
        map[d.id] = TABLE_COLUMN(d.id, d.key, 0, caption.c_str(), d.initial, d.type, d.width);
    }
}

// In the spot view this decides whether a value stands under the funds level columns or the margin
// level columns.
bool IsFundsClient(int clientType) { return clientType == 4 || clientType == 5; }

bool IsNoValue(double value) { return DoubleEqual(value, kStatusValueNone) || CFrontClient::IsInfiniteValue(value); }

// The slot takes the bits of the double, not a rounded number: 1.0 is stored as
// 0x3FF0000000000000. Whoever reads a level column's value has to copy the bits back; date, time
// and identifier are stored as plain integers.
void PutDouble(int64_t* value, double number) { memcpy(value, &number, sizeof number); }

void FormatLevel(char* text, int size, double number, bool plain) {
    CVemoPluginModule::FormatDouble(text, static_cast<size_t>(size), number, 2, true, !plain);
}

}  // namespace

// The maps are static, so the returned pointer stays valid for later windows, and the captions are
// loaded once, on the first request for each type. An unknown window type gives null.
const COLUMN_MAP* BuildJournalColumns(int windowType) {
    static COLUMN_MAP statusColumns;
    static COLUMN_MAP orderColumns;
    switch (windowType) {
        case kTableStatusChanges:
            if (statusColumns.empty()) FillColumns(statusColumns, kStatusColumns);
            return &statusColumns;
        case kTablePositionOrders:
            if (orderColumns.empty()) FillColumns(orderColumns, kOrderColumns);
            return &orderColumns;
        default: return nullptr;
    }
}

// ----- the status changes window -------------------------------------------------------------------

CVantrel_StatusChangesTbl::CVantrel_StatusChangesTbl(const COLUMN_MAP* columns, const char* title,
                                                     STATUS_CHANGE_LIST* list)
    : CBaseWnd(columns, title, LoadResString(IDS_STATUS_TABLE_CREATE).c_str(), IDD_EDIT_TABLE, EditTableDlgProc,
               kTableStatusChanges, kGroupStatusChanges),
      m_list(list) {}

CVantrel_StatusChangesTbl::~CVantrel_StatusChangesTbl() = default;

bool CVantrel_StatusChangesTbl::LoadState(void* state) {
    if (!CBaseWnd::LoadState(state)) return false;
    // In a desktop saved under a lower version the columns after id 0 were numbered one lower, so
    // a saved 3 becomes 4. The shift needs the layout the base class has just loaded; without one,
    // the columns already carry current ids and would be moved wrongly.
    if (g_savedDesktopVersion < kSavedDesktopVersion && m_view && m_view->IsLayoutLoaded()) {
        for (VISIBLE_COLUMN& column : m_view->VisibleColumns()) {
            if (column.id != 0) ++column.id;
        }
    }
    return true;
}

bool CVantrel_StatusChangesTbl::IsCommandEnabled(int commandId) {
    // The context menu asks this too, so its item is greyed while the list is missing or empty.
    if (commandId == ID_CMD_CLEAR_STATUS_CHANGES) return m_list && !m_list->empty();
    return CBaseWnd::IsCommandEnabled(commandId);
}

void CVantrel_StatusChangesTbl::OnContextMenu(HMENU menu, int column, int row) {
    if (!menu) return;
    AppendMenuItem(menu, ID_CMD_CLEAR_STATUS_CHANGES, false, LoadResString(IDS_CLEAR).c_str(),
                   IsCommandEnabled(ID_CMD_CLEAR_STATUS_CHANGES), false, MF_STRING);
    CBaseWnd::OnContextMenu(menu, column, row);
}

int CVantrel_StatusChangesTbl::OnWindowCommand(int commandId, int notifyCode, HWND control) {
    if (commandId == ID_CMD_CLEAR_STATUS_CHANGES) {
        ClearStatusChanges();
        return 1;
    }
    return CBaseWnd::OnWindowCommand(commandId, notifyCode, control);
}

bool CVantrel_StatusChangesTbl::FillRows() {
    if (!m_list) return true;
    // The loop variable must stay a reference: its address becomes the row, and a copy's address
    // would be dead after the pass.
    for (CVantrel_StatusChange& change : *m_list) OnRowChanged(kGroupStatusChanges, &change);
    return true;
}

int CVantrel_StatusChangesTbl::CompareRows(void* rowA, void* rowB) {
    // A null row cannot be asked for its number, so the addresses are compared instead, with null
    // counting as 0.
    if (!rowA || !rowB) {
        return CompareUInt64(nullptr, reinterpret_cast<uintptr_t>(rowA), reinterpret_cast<uintptr_t>(rowB));
    }
    // Orders by sequence number: 7 against 9 gives -2, which puts the first row ahead.
    return static_cast<CVantrel_StatusChange*>(rowA)->sequenceNumber -
           static_cast<CVantrel_StatusChange*>(rowB)->sequenceNumber;
}

// Fills the display text and, for dates, times, numbers and levels, the raw value. The position
// counts visible columns and is translated to a column id, so rearranged columns still find their
// case. False means unusable arguments; a cell with nothing to show returns true with empty text.
bool CVantrel_StatusChangesTbl::GetCellText(int, int position, void* row, char* text, int size, int mode,
                                            int64_t* value) {
    if (!row || !value || !m_view || !text || size <= 0) return false;
    const std::vector<VISIBLE_COLUMN>& visible = m_view->VisibleColumns();
    if (position < 0 || position >= static_cast<int>(visible.size())) return false;
    const CVantrel_StatusChange& c = *static_cast<const CVantrel_StatusChange*>(row);
    const bool plain = mode != 0;
    const bool funds = IsFundsClient(c.clientType);
    const bool spotView = c.view == CVantrel_StatusChange::kSpotView;
    const bool previousPresent = !IsNoValue(c.previousValue);
    const bool newPresent = !CFrontClient::IsInfiniteValue(c.newValue);
    auto copy = [&](const std::string& s) { CopyTextToBuffer(text, static_cast<size_t>(size), s.c_str()); };
    text[0] = '\0';
    switch (visible[static_cast<size_t>(position)].id) {
        case kStatusColNumber: break;
        case kStatusColDate:
            // A date of -1 means none: the text stays empty while the value still receives -1. The
            // time below works the same way.
            if (c.date != -1) copy(FormatDate(c.date));
            *value = c.date;
            break;
        case kStatusColTime:
            if (c.time != -1) copy(FormatTime(c.time));
            *value = c.time;
            break;
        case kStatusColClient: {
            // The lookup may give null, which must not reach the std::string that copy takes.
            const char* name = CFrontClient::ClientCodeToFio(c.clientCode);
            copy(name ? name : "");
            break;
        }
        case kStatusColFirm: copy(c.firmCode); break;
        // The previous side shows what the journal holds, as the new side does: an entry's previous level
        // is its previous status also where it came without a value, and the derivatives view's previous
        // funds level stands under the column of its new one.
        case kStatusColPrevStatus:
            copy(spotView ? MarginStatusText(c.previousLevel) : FundsStatusText(c.previousLevel));
            break;
        case kStatusColPrevLevel:
            // This test is the exact opposite of the one in the margin level columns, so a level's
            // text appears in one of the two. A spot entry of client type 4 shows here, one of
            // type 1 there. The raw value is written in both cases.
            if ((!spotView || funds) && previousPresent) FormatLevel(text, size, c.previousValue, plain);
            PutDouble(value, previousPresent ? c.previousValue : kStatusValueNone);
            break;
        // The same level number has a different text in each view, so the view picks the table.
        case kStatusColStatus: copy(spotView ? MarginStatusText(c.newLevel) : FundsStatusText(c.newLevel)); break;
        case kStatusColLevel:
            if ((!spotView || funds) && newPresent) FormatLevel(text, size, c.newValue, plain);
            PutDouble(value, newPresent ? c.newValue : kStatusValueNone);
            break;
        case kStatusColIdentifier: {
            // The longest 64-bit number has 19 digits; a sign, six one-character separators and
            // the end mark make 27, within the 32.
            char number[32];
            copy(FormatInt64(number, sizeof number, c.sequenceNumber, !plain));
            *value = c.sequenceNumber;
            break;
        }
        case kStatusColClientType:
            // The view is asked first: outside the spot view the type is F whatever the client
            // type, while in it type 4 gives D and type 1 gives M.
            copy(LoadResString(!spotView ? IDS_MARGIN_TYPE_F : funds ? IDS_MARGIN_TYPE_D : IDS_MARGIN_TYPE_M));
            break;
        case kStatusColPrevMarginLevel:
            if (spotView && !funds && previousPresent) FormatLevel(text, size, c.previousValue, plain);
            PutDouble(value, previousPresent ? c.previousValue : kStatusValueNone);
            break;
        case kStatusColMarginLevel:
            if (spotView && !funds && newPresent) FormatLevel(text, size, c.newValue, plain);
            PutDouble(value, newPresent ? c.newValue : kStatusValueNone);
            break;
        default: break;
    }
    return true;
}
