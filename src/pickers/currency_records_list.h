// The list of currency records that the settings pages show (the FX market's closing instruments and
// the FX rollover's pairs): its columns, cell texts and row order, and its filling from a record set.
#pragma once

#include <windows.h>

#include "records/currency_record.h"

// The instruments column's caption differs between the closing records and the rollover pairs.
bool SetupCurrencyRecordsList(HWND list, int instrumentsCaptionId);
// All data rows go, then one row per record in set order, each with the record as its row data.
void FillCurrencyRecordsList(HWND list, const CURRENCY_RECORD_SET& records);
// Column 1 the code; column 2 the instrument codes joined by the regional list separator and a blank,
// at most five of them, then the separator and "...".
int CurrencyListCellText(void* context, int line, void* rowData, int column, char* text, int size, void* value);
// The same record 0; a missing one after the other; else by code, letter case ignored.
int CompareCurrencyRows(void* context, void* a, void* b, LPARAM, LPARAM);
