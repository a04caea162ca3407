/*
 * Ties a host list control to a set of currency records. Setup hands the list its columns, a
 * cell-text callback and a row comparer; filling then inserts one row per record, with the
 * record's address as the row data. Both callbacks cast that address back and read the record
 * itself, so the records must stay in place while their rows are shown, and a changed set needs a
 * new fill.
 */
#include "pickers/currency_records_list.h"

#include <cstdio>
#include <string>

#include "framework/support/settings.h"
#include "framework/ui/host_list.h"
#include "resources/resource.h"

namespace {

constexpr unsigned long long kShownInstruments = 5;

const LIST_COLUMN_DESC kCurrencyRecordsListColumns[] = {
    {0, 0, 0, 5, 1},
    {0, 1, IDS_FX_COL_CURRENCY, 15, 6},
    {0, 2, IDS_FX_COL_INSTRUMENTS, 52, 6},
};
constexpr int kCurrencyRecordsListColumnCount = sizeof kCurrencyRecordsListColumns / sizeof kCurrencyRecordsListColumns[0];

}  // namespace

// Returns 0 only without a usable buffer. Column 0, an unknown column or a missing record gives an
// empty text and still 1.
int CurrencyListCellText(void*, int, void* rowData, int column, char* text, int size, void*) {
    if (!text || size <= 0) return 0;
    text[0] = '\0';
    if (column < 1 || column >= kCurrencyRecordsListColumnCount || !rowData) return 1;
    const auto& record = *static_cast<const CURRENCY_RECORD*>(rowData);
    std::string cell;
    if (kCurrencyRecordsListColumns[column].columnData == 1) {
        cell = record.GetCode();
    } else {
        const char separator = CSettings::GetListSeparator();
        // The separator is zero until the settings are read, hence the semicolon.
        const std::string joint = std::string(1, separator ? separator : ';') + " ";
        cell = JoinStrings(record.codes, joint.c_str(), true, kShownInstruments);
    }
    snprintf(text, static_cast<size_t>(size), "%s", cell.c_str());
    return 1;
}

int CompareCurrencyRows(void*, void* a, void* b, LPARAM, LPARAM) {
    if (a == b) return 0;
    if (!a) return 1;
    if (!b) return -1;
    const auto& ra = *static_cast<const CURRENCY_RECORD*>(a);
    const auto& rb = *static_cast<const CURRENCY_RECORD*>(b);
    const CurrencyRecordLess less;
    if (less(ra, rb)) return -1;
    return less(rb, ra) ? 1 : 0;
}

bool SetupCurrencyRecordsList(HWND list, int instrumentsCaptionId) {
    LIST_COLUMN_DESC columns[kCurrencyRecordsListColumnCount];
    // The caption is changed in a copy, since the constant table serves every caller.
    for (int i = 0; i < kCurrencyRecordsListColumnCount; ++i) columns[i] = kCurrencyRecordsListColumns[i];
    columns[2].captionId = instrumentsCaptionId;
    return SetupList(list, CurrencyListCellText, columns, kCurrencyRecordsListColumnCount, CompareCurrencyRows, nullptr);
}

void FillCurrencyRecordsList(HWND list, const CURRENCY_RECORD_SET& records) {
    if (!list) return;
    const int rows = GetNRows(list);
    if (rows > 1) DelLines(list, 1, rows - 1);
    for (const CURRENCY_RECORD& record : records) InsLineWithData(list, const_cast<CURRENCY_RECORD*>(&record));
    ScrollIn(list, 1);
}
