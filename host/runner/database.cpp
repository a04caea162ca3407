// The database of the module's records: an SQLite file behind the data source the settings name.
#include "runner.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "hostsim.h"
#include "platform/vovuv.h"

namespace runner {

bool PrepareDatabase(const std::string& dsn, const std::string& table, const std::string& marginCallTable) {
    if (!test_support::WriteSqliteDataSource(dsn, "vantrel.db")) return false;
    test_support::OdbcConnection db(dsn);
    return db.Exec("CREATE TABLE " + table +
                   " (TDate,TimeStamp,RecordType,ClientCode,FirmID,FuturesCode,LimitKind,MarginType,Assets,Margin,"
                   "InitMargin,MinMargin,CorrMargin,VarMargin,RCV1,RCV2,FutRateAssetOpen,FutMrkAssets,CbplUsed,"
                   "CbplUsedForPos)") &&
           db.Exec("CREATE TABLE " + marginCallTable +
                   " (MCType,TDate,MCTime,MCLevel,Equity,Margin,MinMargin,LimitMargin,TargetMargin,DepoValue,"
                   "MoneyValue,CCode,FirmID,SubjText,EMails,MCSubType,CorrMargin,RCV1,RCV2,VarMargin,FutMrkAssets,"
                   "CbplUsed,CbplUsedForPos,MsgText,MsgText2,MsgText3,MsgText4,MsgText5)");
}

namespace {

// The SQLite driver hands text back in UTF-8; the report takes the module's ANSI texts.
std::string Utf8ToAnsi(const std::string& text) {
    const int wide = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (wide <= 0) return text;
    std::wstring buffer(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &buffer[0], wide);
    const int ansi = WideCharToMultiByte(1251, 0, buffer.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (ansi <= 0) return text;
    std::string result(static_cast<size_t>(ansi), '\0');
    WideCharToMultiByte(1251, 0, buffer.c_str(), -1, &result[0], ansi, nullptr, nullptr);
    result.resize(static_cast<size_t>(ansi) - 1);
    return result;
}

// The rows of the query, cells joined by " | "; waits up to five seconds for `expected` rows, as the
// module's database writer works on its own thread.
std::vector<std::string> SelectLines(const std::string& dsn, const std::string& sql, size_t expected) {
    std::vector<std::string> rows;
    test_support::OdbcConnection db(dsn);
    if (!db.IsOpen()) return rows;
    const DWORD start = GetTickCount();
    do {
        rows.clear();
        for (const std::vector<std::string>& values : db.SelectValues(sql)) {
            std::string line;
            for (size_t column = 0; column < values.size(); ++column) line += (column ? " | " : "") + values[column];
            rows.push_back(Utf8ToAnsi(line));
        }
        if (rows.size() < expected) Sleep(50);
    } while (rows.size() < expected && GetTickCount() - start < 5000);
    return rows;
}

}  // namespace

std::vector<std::string> DatabaseRows(const std::string& dsn, const std::string& table, size_t expected) {
    return SelectLines(dsn,
                       "SELECT TDate, TimeStamp, ClientCode, FirmID, LimitKind, Assets, InitMargin, MinMargin FROM " +
                           table + " ORDER BY rowid",
                       expected);
}

std::vector<std::string> MarginCallRows(const std::string& dsn, const std::string& table, size_t expected) {
    return SelectLines(dsn, "SELECT TDate, MCTime, MCType, CCode, FirmID, SubjText FROM " + table + " ORDER BY rowid",
                       expected);
}

}  // namespace runner
