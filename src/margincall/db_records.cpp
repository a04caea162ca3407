// The queued database records: how the two enqueue operations fill them from a client's margin row,
// and the INSERT statements made of them.
#include "margincall/db_client.h"

#include <sqlext.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/support/dates.h"
#include "framework/support/numbers.h"
#include "framework/support/settings.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

// Turns a client's margin row into a queued record, a record into its INSERT statement, and a
// record into a line of text and back. The enqueue methods choose by margin-call kind, market type
// and client type which values to take, and the builders must use the same rules to decide what is
// written and what is NULL. The value 1e50 marks a number as not set throughout. Message texts of
// margin calls become bound parameters, while the other values are written as literals, clamped or
// with their quotes doubled. The line format depends on one fixed order of fields shared by its
// writer and its reader.
const char* const kOptionalColumns[kOptionalColumnCount] = {"MCSubType", "CorrMargin", "RCV1",     "RCV2",
                                                            "VarMargin", "FutMrkAssets", "CbplUsed", "CbplUsedForPos"};

namespace {

constexpr double kNotSet = 1e50;
// The largest magnitude sent to a number column; with two decimals that is 15 digits before the
// point.
constexpr double kDbLimit = 1e14;

bool IsNotSet(double x) { return DoubleEqual(x, kNotSet); }

std::string Fixed(double x, int decimals) {
    char text[64];
    // Expects a value already clamped: 1e14 with four decimals takes 20 characters, while an
    // unclamped 1e300 would not fit the buffer.
    snprintf(text, sizeof text, "%.*f", decimals, x);
    return text;
}

// A number column's literal: clamped to the room of the columns. A NaN is no number at all; written as
// "nan" it would fail the statement and lose the record, so it goes as NULL.
std::string DbNumber(double x, int decimals) { return std::isnan(x) ? "NULL" : Fixed(ClampDbValue(x), decimals); }

// A text cut to the room of a fixed field.
std::string Cut(const std::string& text, size_t length) { return text.size() > length ? text.substr(0, length) : text; }

}  // namespace

MCALL_DB_ITEM::MCALL_DB_ITEM(int itemKind, const char* tableName, int time, const char* firmCode,
                             const char* clientCode)
    : ItemKind(itemKind), TDate(0), Time(time) {
    CopyTextToBuffer(TableName, sizeof TableName, tableName ? tableName : "");
    CopyTextToBuffer(FirmCode, sizeof FirmCode, firmCode ? firmCode : "");
    CopyTextToBuffer(ClientCode, sizeof ClientCode, clientCode ? clientCode : "");
    // The date is that of the record's creation, while the time is the caller's. A record written
    // hours later, after a lost connection, keeps both.
    GetCurrentDateTime(&TDate, nullptr);
}

// ----- text functions ---------------------------------------------------------------------------

std::string SqlQuote(const char* text) {
    std::string quoted;
    for (const char* p = text ? text : ""; *p; ++p) {
        quoted += *p;
        // Doubles each single quote, so O'Neil becomes O''Neil and cannot end the literal. The
        // enclosing quotes are the caller's to add; null gives an empty text.
        if (*p == '\'') quoted += '\'';
    }
    return quoted;
}

bool QuoteSqlIdentifier(const char* name, std::string& quoted, char quote) {
    // Cleared first, so a refused name leaves an empty result and not the previous one.
    quoted.clear();
    if (!name || !name[0]) return false;
    // A space or a zero as quote character stands for no quoting at all; then only letters, digits
    // and underscores can be accepted, since nothing would protect other characters.
    const bool plainOnly = quote == ' ' || quote == '\0';
    std::string text = plainOnly ? "" : std::string(1, quote);
    for (const char* p = name; *p; ++p) {
        // Made unsigned because isalnum is undefined for negative values, which characters above
        // 0x7F have where char is signed.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) return false;
        if (plainOnly && !isalnum(c) && c != '_') return false;
        text += *p;
        // A quote character inside the name is doubled: with the double quote, a"b becomes "a""b".
        if (*p == quote) text += quote;
    }
    quoted = plainOnly ? text : text + quote;
    return true;
}

double ClampDbValue(double x) {
    // A NaN fails both comparisons and comes back unchanged, so callers test for it themselves.
    // Infinities become the limits.
    if (x > kDbLimit) return kDbLimit;
    if (x < -kDbLimit) return -kDbLimit;
    return x;
}

std::string NumberOrNull(double x, int decimals) {
    // The test must come before the clamp, which would turn the mark 1e50 into 1e14 and store it
    // as if it were a real amount.
    if (IsNotSet(x) || std::isnan(x)) return "NULL";
    char text[64];
    FormatDoubleFixed(ClampDbValue(x), static_cast<uint16_t>(decimals), text, sizeof text);
    return text;
}

std::string QuotedOrNull(const std::optional<std::string>& text) {
    // A missing text becomes NULL, while an empty one becomes '' and stays distinguishable in the
    // table.
    if (!text) return "NULL";
    return "'" + SqlQuote(text->c_str()) + "'";
}

std::string MsgTextColumnName(size_t n) {
    // The first column has no number and the second has 2: n of 0, 1, 2 gives MsgText, MsgText2,
    // MsgText3. There is no MsgText1.
    if (n == 0) return "MsgText";
    char text[32];
    snprintf(text, sizeof text, "MsgText%llu", static_cast<unsigned long long>(n + 1));
    return text;
}

std::string OptionalColumnText(const char* name, bool present) { return present ? std::string(",") + name : std::string(); }

std::string OptionalValueText(bool present, double x, int decimals) {
    // Nothing at all for an absent column, as opposed to NULL for a present one without a value.
    // It must be given the same `present` as OptionalColumnText, or columns and values no longer
    // line up.
    if (!present) return std::string();
    if (IsNotSet(x)) return ",NULL";
    return "," + DbNumber(x, decimals);
}

int MarginCallKindToDbType(int kind) {
    // Indexed by the margin-call kind: 0 gives 8, 2 gives 0, 6 gives 9. Kinds 1 and 3, and those
    // outside 0 to 11, give -1.
    static const int kTypes[] = {8, -1, 0, -1, 1, 2, 9, 3, 4, 5, 6, 11};
    return kind >= 0 && kind < 12 ? kTypes[kind] : -1;
}

// ----- filling the records ----------------------------------------------------------------------

bool CVantrel_DBClient::EnqueueMarginCall(int kind, int subType, const char* text, const char* subject,
                                          const char* emails, const CVantrel_DBRowValues& row, int time) {
    // Refused before anything is queued. The e-mails may be null and are then stored as an empty
    // text.
    if (!text || !subject) return false;
    const std::string firm = row.GetFirmCode();
    MCALL_DB_ITEM item(0, CVantrel_Settings::GetDBTableName(0), time, firm.c_str(), row.GetClientCode().c_str());
    // Margin is written for each kind without a test for the not-set mark, so kinds that assign
    // nothing below must carry a plain 0.
    item.Margin = 0;
    item.MinMargin = 0;
    // Shared by kind 0 and by kind 9 with risk parameter 31, the same cases in which
    // BuildMarginCallStatement writes Equity and MinMargin.
    auto fillAsPortfolioValuation = [&] {
        item.Equity = row.GetSpotAssets();
        item.Margin = row.GetSpotStartMargin();
        item.MinMargin = row.GetSpotMinMargin();
    };
    switch (kind) {
    case 0:
        fillAsPortfolioValuation();
        break;
    case 2: {
        // Decides between two sets of levels, and all three below must come from the same set. The
        // setting alone is not enough; the row must carry the flag as well.
        const bool qualified = CSettings::GetUseQualClients() && row.GetHostParam36Flag();
        item.Equity = row.GetSpotAssets();
        item.Margin = row.GetSpotMargin();
        item.MinMargin = qualified ? CSettings::GetQualClosingMarginLevel() : CSettings::GetClosingMarginLevel();
        item.LimitMargin =
            qualified ? CSettings::GetQualRestrictionMarginLevel() : CSettings::GetRestrictionMarginLevel();
        item.TargetMargin = qualified ? CSettings::GetQualDemandMarginLevel() : CSettings::GetDemandMarginLevel();
        item.DepoValue = row.GetSpotValue6() + row.GetSpotValue5();
        item.MoneyValue = row.GetSpotValue43() + row.GetSpotValue44();
        break;
    }
    case 4:
        item.Margin = row.GetValue(28);
        break;
    case 5:
        item.MCLevel = CVantrel_Settings::GetSFRLevel(
            row.GetDerivativesLevel(0, CVantrel_Settings::IsSendEnabled(firm.c_str(), 5, 0, nullptr)));
        item.Margin = row.GetValue(18);
        break;
    case 6:
        item.MCLevel = CVantrel_Settings::GetSFRLevelFp(
            row.GetDerivativesLevel(1, CVantrel_Settings::IsSendEnabled(firm.c_str(), 6, 0, nullptr)));
        item.Margin = row.GetValue(19);
        break;
    case 7: {
        const double value = row.GetValue(20);
        // MCLevel records which side of the level the value was on. With a level of 1.0, a value
        // of 0.8 stores 0 and 0.8 itself, while 1.2 stores 1 and the row's sum in place of the
        // value.
        const bool below = DoubleLess(value, CVantrel_Settings::GetCLGOLevel());
        item.MCLevel = below ? 0.0 : 1.0;
        item.Margin = below ? value : row.GetSumValue();
        break;
    }
    case 8:
        item.MCLevel = CVantrel_Settings::GetECLGOLevel();
        item.Margin = row.GetValue(21);
        break;
    case 9:
        // Kept in the record because the statement is built later, on the worker, and needs it to
        // know whether Equity was filled.
        item.RiskParam = CVantrel_Settings::GetCompCriterionRiskParam(row.GetRowKind());
        if (item.RiskParam == 31) {
            fillAsPortfolioValuation();
        } else {
            item.MCLevel = CVantrel_Settings::GetCompCriterionRiskParamVal(row.GetRowKind());
            item.Margin = row.GetValue(item.RiskParam);
        }
        break;
    case 10:
        item.MCLevel = CVantrel_Settings::GetUPLevel();
        item.Margin = row.GetValue(CVantrel_Settings::GetUPParam());
        break;
    case 11:
        item.MCLevel = row.GetGrossLimitOfClient();
        item.Margin = row.GetValue(32);
        break;
    default:  // kinds 1 and 3 write no values
        break;
    }
    const int marketType = row.GetMarketType();
    const int clientType = row.GetClientType();
    // Both conditions must hold; for other clients the two values stay as the record was
    // constructed.
    if ((marketType == 0 || marketType == 1) && (clientType == 4 || clientType == 5)) {
        item.Rcv1 = row.GetSpotNcr1();
        item.Rcv2 = row.GetSpotNcr2();
    }
    if (marketType == 1 || marketType == 2) {
        item.VarMargin = row.GetValue(10);
        item.FutMrkAssets = row.GetValue(15);
        item.CbplUsed = row.GetValue(6);
        item.CbplUsedForPos = row.GetValue(25);
    }
    item.MCKind = kind;
    item.SubType = subType;
    item.CorrMargin = row.GetSpotLevel0Limit();

    // The text goes to the database as it is: it is bound as a parameter, so its quotes stay single.
    std::string rest = text;
    for (size_t n = 0; n < kMsgTextColumnCount && !rest.empty(); ++n) {
        // The width comes from the last probe, or is the default before one. The call takes the
        // queue's lock itself, so this method must not hold it.
        int size = GetMsgTextSize(MsgTextColumnName(n));
        if (size <= 0) size = kDefaultMsgTextSize;
        // With columns of 255, a text of 600 characters gives pieces of 255, 255 and 90. An empty
        // text gives none, and the statement then names no message-text column.
        item.MsgTexts.push_back(rest.substr(0, static_cast<size_t>(size)));
        rest.erase(0, static_cast<size_t>(size));
    }
    CopyTextToBuffer(item.SubjText, sizeof item.SubjText, subject);
    CopyTextToBuffer(item.EMails, sizeof item.EMails, emails ? emails : "");
    // The record is moved into the queue here and must not be read afterwards.
    AddToQueue(std::move(item), "Margin Call");
    return true;
}

bool CVantrel_DBClient::EnqueuePortfolioLog(const CVantrel_DBRowValues& row, int time) {
    MCALL_DB_ITEM item(1, CVantrel_Settings::GetDBTableName(1), time, row.GetFirmCode().c_str(),
                       row.GetClientCode().c_str());
    item.RecordType = 1;
    const int marketType = row.GetMarketType();
    const int clientType = row.GetClientType();
    // Market type 1 counts as spot here and as futures below, so it fills both groups of values;
    // type 0 fills the first only and type 2 the second only.
    const bool spot = marketType == 0 || marketType == 1;
    if (marketType == 1) item.FuturesCode = Cut(row.GetLinkedCode(), 12);
    if (spot) {
        char kind[32];
        // A kind of 2 gives "T2"; the field keeps four characters, the T and three digits.
        snprintf(kind, sizeof kind, "T%ld", static_cast<long>(row.GetKind()));
        item.LimitKind = Cut(kind, 4);
    }
    int marginTypeId = 0;
    if (spot) {
        static const int kByClientType[] = {0, IDS_MARGIN_TYPE_ML, IDS_MARGIN_TYPE_MP, IDS_MARGIN_TYPE_MOP,
                                            IDS_MARGIN_TYPE_MD, IDS_MARGIN_TYPE_MD_PLUS};
        // The range test guards the table's index. Client type 0, or one above 5, leaves the id at
        // 0, and no margin type is set.
        if (clientType >= 1 && clientType <= 5) marginTypeId = kByClientType[clientType];
    } else if (marketType == 2) {
        marginTypeId = IDS_MARGIN_TYPE_F;
    }
    if (marginTypeId) CopyTextToBuffer(item.MarginType, sizeof item.MarginType, LoadResString(marginTypeId).c_str());
    item.Equity = row.GetSpotAssets();
    // Client types 0 to 3 get the single margin, types 4 and 5 the initial and minimum margins
    // instead. What is left unset goes out as NULL through NumberOrNull.
    if (spot && clientType >= 0 && clientType <= 3) item.Margin = row.GetSpotMargin();
    if (spot && (clientType == 4 || clientType == 5)) {
        item.InitMargin = row.GetSpotStartMargin();
        item.MinMargin = row.GetSpotMinMargin();
        item.CorrMargin = row.GetSpotLevel0Limit();
        item.Rcv1 = row.GetSpotNcr1();
        item.Rcv2 = row.GetSpotNcr2();
    }
    if (marketType == 1 || marketType == 2) {
        item.VarMargin = row.GetValue(10);
        item.FutRateAssetOpen = row.GetValue(19);
        item.FutMrkAssets = row.GetValue(15);
        item.CbplUsed = row.GetValue(6);
        item.CbplUsedForPos = row.GetValue(25);
    }
    AddToQueue(std::move(item), LoadResString(IDS_CLOSING).c_str());
    return true;
}

// ----- the statements ---------------------------------------------------------------------------

bool CVantrel_DBConnection::BuildMarginCallStatement(const MCALL_DB_ITEM& item, std::string& statement) {
    std::string table;
    // A name that cannot be quoted fails the build, which PrepareInsert turns into an SQL state of
    // its own before any statement is allocated.
    if (!Quote(item.TableName, table)) return false;
    const DB_TABLE_INFO& info = TableInfo(item.TableName);
    if (info.found) Quote(info.name.c_str(), table);
    auto column = [&](const char* name) { return ColumnName(info, name); };
    const int kind = item.MCKind;
    // NULL for the other kinds, so that the 0 they carry in MinMargin is not mistaken for a
    // measured value.
    const bool withEquity = kind == 0 || kind == 2 || (kind == 9 && item.RiskParam == 31);
    const std::string equity = withEquity ? DbNumber(item.Equity, 2) : "NULL";
    const std::string minMargin = withEquity ? DbNumber(item.MinMargin, 2) : "NULL";
    // Clamped like every other number column: a level or value beyond the columns' room would make a
    // literal of twenty digits and more that fails the insert, and the record would be lost.
    const bool levels = kind == 2;
    const std::string limitMargin = levels ? DbNumber(item.LimitMargin, 2) : "NULL";
    const std::string targetMargin = levels ? DbNumber(item.TargetMargin, 2) : "NULL";
    const std::string depoValue = levels ? DbNumber(item.DepoValue, 2) : "NULL";
    const std::string moneyValue = levels ? DbNumber(item.MoneyValue, 2) : "NULL";

    // One index runs through this array, kDecimals, kOptionalColumns and m_optional, so a new
    // column must go to the same place in all four. A value that does not apply to the kind is
    // passed as not set and becomes NULL.
    const double optionalValues[kOptionalColumnCount] = {
        kind == 0 || kind == 2 ? static_cast<double>(item.SubType) : kNotSet,
        kind == 0 ? item.CorrMargin : kNotSet,
        item.Rcv1,
        item.Rcv2,
        item.VarMargin,
        item.FutMrkAssets,
        item.CbplUsed,
        item.CbplUsedForPos};
    static const int kDecimals[kOptionalColumnCount] = {0, 2, 2, 2, 4, 4, 4, 4};
    std::string optionalColumns;
    std::string optionalText;
    for (int i = 0; i < kOptionalColumnCount; ++i) {
        // A table the catalog shows has the columns it shows; of one it does not show, the connection's
        // probe answers.
        const bool present = info.found ? info.Find(kOptionalColumns[i]) != nullptr : m_optional[i];
        optionalColumns += OptionalColumnText(column(kOptionalColumns[i]).c_str(), present);
        optionalText += OptionalValueText(present, optionalValues[i], kDecimals[i]);
    }
    std::string textColumns;
    std::string textValues;
    for (size_t n = 0; n < item.MsgTexts.size(); ++n) {
        textColumns += "," + column(MsgTextColumnName(n).c_str());
        // One question mark for each piece; the two for subject and e-mails follow in the
        // statement below. InsertMarginCall must bind exactly as many.
        textValues += ",?";
    }
    char head[512];
    // The numbers are at most 19 characters each after the clamp, so the eight of them and the
    // three integers stay well within the buffer.
    snprintf(head, sizeof head, "VALUES(%d,%ld,%ld,%s,%s,%s,%s,%s,%s,%s,%s,", MarginCallKindToDbType(kind),
             static_cast<long>(item.TDate), static_cast<long>(item.Time), DbNumber(item.MCLevel, 2).c_str(),
             equity.c_str(), DbNumber(item.Margin, 2).c_str(), minMargin.c_str(), limitMargin.c_str(),
             targetMargin.c_str(), depoValue.c_str(), moneyValue.c_str());
    std::string columns;
    // These thirteen names must stay in the order of the values: eleven in `head`, then the client
    // and firm codes. Swapping two would store values in the wrong columns without an error where
    // the types agree.
    for (const char* name : {"MCType", "TDate", "MCTime", "MCLevel", "Equity", "Margin", "MinMargin", "LimitMargin",
                             "TargetMargin", "DepoValue", "MoneyValue", "CCode", "FirmID"}) {
        columns += (columns.empty() ? "" : ",") + column(name);
    }
    // Columns and values follow one order: fixed, message texts, subject, e-mails, optional. The
    // optional parts bring their own leading commas, so they can be empty.
    statement = "INSERT INTO " + table + " (" + columns + textColumns + "," + column("SubjText") + "," +
                column("EMails") + optionalColumns + ")" + head + "'" + SqlQuote(item.ClientCode) + "','" +
                SqlQuote(item.FirmCode) + "'" + textValues + ",?,?" + optionalText + ");";
    return true;
}

bool CVantrel_DBConnection::BuildPortfolioLogStatement(const MCALL_DB_ITEM& item, std::string& statement) {
    std::string table;
    if (!Quote(item.TableName, table)) return false;
    const DB_TABLE_INFO& info = TableInfo(item.TableName);
    if (info.found) Quote(info.name.c_str(), table);
    SYSTEMTIME when = {};
    // The time stamp is made from the record's own date and time, not from the moment of writing.
    DateTimeToSystemTimeFields(&item.TDate, &item.Time, &when);
    char values[256];
    // The {ts '...'} form is ODBC's escape for a time stamp, which the driver puts into the
    // database's own syntax.
    snprintf(values, sizeof values, "VALUES(%d,{ts '%04d-%02d-%02d %02d:%02d:%02d'},%d,", item.TDate, when.wYear,
             when.wMonth, when.wDay, when.wHour, when.wMinute, when.wSecond, item.RecordType);
    std::string columns;
    // Twenty names: the first nine match the values up to Equity, which goes into Assets, and the
    // other eleven match the loop below, entry by entry.
    for (const char* name : {"TDate", "TimeStamp", "RecordType", "ClientCode", "FirmID", "FuturesCode", "LimitKind",
                             "MarginType", "Assets", "Margin", "InitMargin", "MinMargin", "CorrMargin", "VarMargin",
                             "RCV1", "RCV2", "FutRateAssetOpen", "FutMrkAssets", "CbplUsed", "CbplUsedForPos"}) {
        columns += (columns.empty() ? "" : ",") + ColumnName(info, name);
    }
    statement = "INSERT INTO " + table + " (" + columns + ") " + values + "'" + SqlQuote(item.ClientCode) + "','" +
                SqlQuote(item.FirmCode) + "'," + QuotedOrNull(item.FuturesCode) + "," + QuotedOrNull(item.LimitKind) +
                ",'" + SqlQuote(item.MarginType) + "'," + DbNumber(item.Equity, 4);
    for (double value : {item.Margin, item.InitMargin, item.MinMargin, item.CorrMargin, item.VarMargin, item.Rcv1,
                         item.Rcv2, item.FutRateAssetOpen, item.FutMrkAssets, item.CbplUsed, item.CbplUsedForPos}) {
        statement += "," + NumberOrNull(value, 4);
    }
    statement += ")";
    return true;
}

// ----- the keeping file -------------------------------------------------------------------------

namespace {

// The first field of each line. ParseKeptRecord refuses a line that begins otherwise, so a change
// of the field layout calls for a different tag.
constexpr char kKeptTag[] = "VDB1";

// Tabs, line ends and backslashes escaped: one record, one line.
std::string Escape(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        // The backslash itself must be escaped too; otherwise a text holding a backslash and a t
        // would come back as a tab.
        case '\\': escaped += "\\\\"; break;
        case '\t': escaped += "\\t"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

bool Unescape(const std::string& text, std::string& plain) {
    plain.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            plain += text[i];
            continue;
        }
        // A backslash at the end has nothing to escape, and like an unknown escape it fails the
        // whole text, since Escape never writes either.
        if (++i == text.size()) return false;
        switch (text[i]) {
        case '\\': plain += '\\'; break;
        case 't': plain += '\t'; break;
        case 'n': plain += '\n'; break;
        case 'r': plain += '\r'; break;
        default: return false;
        }
    }
    return true;
}

std::string Number(double x) {
    char text[64];
    // Seventeen significant digits bring a double back unchanged, so the not-set mark 1e50 is
    // still recognised after reading.
    snprintf(text, sizeof text, "%.17g", x);
    return text;
}

bool ParseNumber(const std::string& text, double& x) {
    if (text.empty()) return false;
    char* end = nullptr;
    x = strtod(text.c_str(), &end);
    // The whole field must be used up: "12x" is refused, not read as 12.
    return end && *end == '\0';
}

bool ParseInt(const std::string& text, int& x) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long long value = strtoll(text.c_str(), &end, 10);
    // Text beyond the range of long long is clamped by strtoll to its limits, which lie outside
    // int, so the range test refuses that as well.
    if (!end || *end != '\0' || value < INT_MIN || value > INT_MAX) return false;
    x = static_cast<int>(value);
    return true;
}

// A text into a fixed field: false when it does not fit, for a line that is no record of ours.
template <size_t N>
bool SetField(char (&field)[N], const std::string& text) {
    // A text of exactly N characters is refused, as the field also needs its closing zero. An
    // embedded zero would silently shorten the text.
    if (text.size() >= N || text.find('\0') != std::string::npos) return false;
    CopyTextToBuffer(field, N, text.c_str());
    return true;
}

// These two counts must match the lists in both FormatKeptRecord and ParseKeptRecord; the smallest
// accepted number of fields is computed from them.
constexpr size_t kKeptNumbers = 17;
constexpr size_t kKeptInts = 7;

}  // namespace

// The tag, the database's state and reason, the table, the numbers, the codes and texts, and the
// message-text pieces, tab-separated.
std::string FormatKeptRecord(const MCALL_DB_ITEM& item, const char* sqlState, const char* reason) {
    std::vector<std::string> fields = {kKeptTag, Escape(sqlState ? sqlState : ""), Escape(reason ? reason : ""),
                                       Escape(item.TableName)};
    for (int value : {item.ItemKind, item.TDate, item.Time, item.RiskParam, item.MCKind, item.SubType, item.RecordType}) {
        fields.push_back(std::to_string(value));
    }
    for (double value : {item.Equity, item.Margin, item.MinMargin, item.CorrMargin, item.Rcv1, item.Rcv2, item.VarMargin,
                         item.FutMrkAssets, item.CbplUsed, item.CbplUsedForPos, item.MCLevel, item.LimitMargin,
                         item.TargetMargin, item.DepoValue, item.MoneyValue, item.InitMargin, item.FutRateAssetOpen,
                         }) {
        fields.push_back(Number(value));
    }
    fields.push_back(Escape(item.ClientCode));
    fields.push_back(Escape(item.FirmCode));
    fields.push_back(Escape(item.SubjText));
    fields.push_back(Escape(item.EMails));
    fields.push_back(Escape(item.MarginType));
    // The leading digit keeps a missing text apart from an empty one: "0" is missing, "1" alone is
    // empty, and "1ABC" is ABC.
    fields.push_back(item.FuturesCode ? "1" + Escape(*item.FuturesCode) : "0");
    fields.push_back(item.LimitKind ? "1" + Escape(*item.LimitKind) : "0");
    for (const std::string& piece : item.MsgTexts) fields.push_back(Escape(piece));
    std::string line;
    for (const std::string& field : fields) line += (line.empty() ? "" : "\t") + field;
    return line + "\n";
}

bool ParseKeptRecord(const std::string& text, KEPT_RECORD& kept) {
    std::string line = text;
    // Only a carriage return is removed; the line is expected without its newline.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    for (size_t begin = 0;;) {
        const size_t tab = line.find('\t', begin);
        // Empty fields are kept, since the position alone says what a field is. Two tabs in a row
        // give an empty text.
        fields.push_back(line.substr(begin, tab == std::string::npos ? std::string::npos : tab - begin));
        if (tab == std::string::npos) break;
        begin = tab + 1;
    }
    const size_t fixed = 4 + kKeptInts + kKeptNumbers + 7;
    // Four leading fields, 7 integers, 17 numbers and 7 texts make 35; what follows, up to the
    // number of message-text columns, are the pieces. With this checked, the indexed reads below
    // stay within the vector.
    if (fields.size() < fixed || fields.size() > fixed + kMsgTextColumnCount || fields[0] != kKeptTag) return false;
    // Filled apart from the caller's record, which is thus untouched when any field is refused.
    KEPT_RECORD record;
    MCALL_DB_ITEM& item = record.item;
    std::string plain;
    size_t next = 1;
    // Each call moves on by one field, so the order of the reads below is the file's format and
    // must follow FormatKeptRecord.
    auto text_ = [&](std::string& out) { return Unescape(fields[next++], out); };
    if (!text_(record.sqlState) || !text_(record.reason) || !text_(plain) || !SetField(item.TableName, plain)) {
        return false;
    }
    for (int* value : {&item.ItemKind, &item.TDate, &item.Time, &item.RiskParam, &item.MCKind, &item.SubType,
                       &item.RecordType}) {
        if (!ParseInt(fields[next++], *value)) return false;
    }
    // Other kinds are refused, because the insert is chosen by this value and anything but 0 would
    // go out as a portfolio log.
    if (item.ItemKind != 0 && item.ItemKind != 1) return false;
    for (double* value : {&item.Equity, &item.Margin, &item.MinMargin, &item.CorrMargin, &item.Rcv1, &item.Rcv2,
                          &item.VarMargin, &item.FutMrkAssets, &item.CbplUsed, &item.CbplUsedForPos, &item.MCLevel,
                          &item.LimitMargin, &item.TargetMargin, &item.DepoValue, &item.MoneyValue, &item.InitMargin,
                          &item.FutRateAssetOpen}) {
        if (!ParseNumber(fields[next++], *value)) return false;
    }
    if (!text_(plain) || !SetField(item.ClientCode, plain)) return false;
    if (!text_(plain) || !SetField(item.FirmCode, plain)) return false;
    if (!text_(plain) || !SetField(item.SubjText, plain)) return false;
    if (!text_(plain) || !SetField(item.EMails, plain)) return false;
    if (!text_(plain) || !SetField(item.MarginType, plain)) return false;
    for (std::optional<std::string>* optional : {&item.FuturesCode, &item.LimitKind}) {
        const std::string& field = fields[next++];
        if (field == "0") {
            optional->reset();
        } else if (!field.empty() && field[0] == '1' && Unescape(field.substr(1), plain)) {
            *optional = plain;
        } else {
            return false;
        }
    }
    while (next < fields.size()) {
        if (!text_(plain)) return false;
        // Pieces are taken as they stand and not cut again, even if the columns now have other
        // sizes.
        item.MsgTexts.push_back(plain);
    }
    kept = std::move(record);
    return true;
}
