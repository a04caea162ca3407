// The queued database records: how the two enqueue operations fill them from a client's margin row,
// and the INSERT statements made of them.
#include "delivery/db_client.h"

#include <sqlext.h>

#include <cctype>
#include <charconv>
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

const char* const kOptionalColumns[kOptionalColumnCount] = {"MCSubType", "CorrMargin", "RCV1",     "RCV2",
                                                            "VarMargin", "FutMrkAssets", "CbplUsed", "CbplUsedForPos"};

namespace {

constexpr double kNotSet = 1e50;
constexpr double kDbLimit = 1e14;

bool IsNotSet(double x) { return DoubleEqual(x, kNotSet); }

// A text cut to the room of a fixed field.
std::string Cut(const std::string& text, size_t length) { return text.size() > length ? text.substr(0, length) : text; }

}  // namespace

MCALL_DB_ITEM::MCALL_DB_ITEM(int itemKind, const char* tableName, int time, const char* firmCode,
                             const char* clientCode)
    : ItemKind(itemKind), TDate(0), Time(time) {
    CopyTextToBuffer(TableName, sizeof TableName, tableName ? tableName : "");
    CopyTextToBuffer(FirmCode, sizeof FirmCode, firmCode ? firmCode : "");
    CopyTextToBuffer(ClientCode, sizeof ClientCode, clientCode ? clientCode : "");
    GetCurrentDateTime(&TDate, nullptr);
}

// ----- text functions ---------------------------------------------------------------------------

bool QuoteSqlIdentifier(const char* name, std::string& quoted, char quote) {
    quoted.clear();
    if (!name || !name[0]) return false;
    const bool plainOnly = quote == ' ' || quote == '\0';
    std::string text = plainOnly ? "" : std::string(1, quote);
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) return false;
        if (plainOnly && !isalnum(c) && c != '_') return false;
        text += *p;
        if (*p == quote) text += quote;
    }
    quoted = plainOnly ? text : text + quote;
    return true;
}

double ClampDbValue(double x) {
    if (x > kDbLimit) return kDbLimit;
    if (x < -kDbLimit) return -kDbLimit;
    return x;
}

DB_VALUE DB_VALUE::Integer(int x) {
    DB_VALUE value;
    value.integer = x;
    return value;
}

DB_VALUE DB_VALUE::BigInteger(int64_t x) {
    DB_VALUE value;
    value.type = Type::BigInteger;
    value.bigInteger = x;
    return value;
}

DB_VALUE DB_VALUE::Null(Type type) {
    DB_VALUE value;
    value.type = type;
    value.null = true;
    return value;
}

DB_VALUE DB_VALUE::Number(double x, int decimals) {
    DB_VALUE value;
    value.type = Type::Number;
    value.null = std::isnan(x);
    if (!value.null) {
        // The value the literal of the column's decimals reads as.
        char text[64];
        snprintf(text, sizeof text, "%.*f", decimals, ClampDbValue(x));
        value.number = strtod(text, nullptr);
    }
    return value;
}

DB_VALUE DB_VALUE::NumberOrNull(double x, int decimals) {
    DB_VALUE value = Number(x, decimals);
    value.null = value.null || IsNotSet(x);
    return value;
}

DB_VALUE DB_VALUE::Text(const char* text) {
    DB_VALUE value;
    value.type = Type::Text;
    value.text = text ? text : "";
    return value;
}

DB_VALUE DB_VALUE::Text(const std::optional<std::string>& text) {
    DB_VALUE value = Text(text ? text->c_str() : "");
    value.null = !text;
    return value;
}

DB_VALUE DB_VALUE::Timestamp(int date, int time) {
    SYSTEMTIME when = {};
    DateTimeToSystemTimeFields(&date, &time, &when);
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", when.wYear, when.wMonth, when.wDay, when.wHour,
             when.wMinute, when.wSecond);
    DB_VALUE value;
    value.type = Type::Timestamp;
    value.text = text;
    return value;
}

std::string MsgTextColumnName(size_t n) {
    if (n == 0) return "MsgText";
    char text[32];
    snprintf(text, sizeof text, "MsgText%llu", static_cast<unsigned long long>(n + 1));
    return text;
}

// ----- filling the records ----------------------------------------------------------------------

bool CVantrel_DBClient::EnqueueMarginCall(int kind, int subType, const char* text, const char* subject,
                                          const char* emails, const CVantrel_DBRowValues& row, int time) {
    if (!text || !subject) return false;
    const std::string firm = row.GetFirmCode();
    MCALL_DB_ITEM item(0, CVantrel_NoticeChannels::GetDBTableName(0), time, firm.c_str(), row.GetClientCode().c_str());
    item.Margin = 0;
    item.MinMargin = 0;
    auto fillAsPortfolioValuation = [&] {
        item.Equity = row.GetSpotAssets();
        item.Margin = row.GetSpotStartMargin();
        item.MinMargin = row.GetSpotMinMargin();
    };
    switch (kind) {
    case MCALL_PORTFOLIO_VALUATION:
        fillAsPortfolioValuation();
        break;
    case MCALL_MARGIN_LEVEL: {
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
    case MCALL_NEGATIVE_FUNDS:
        item.Margin = row.GetValue(28);
        break;
    case MCALL_FUNDS_ADEQUACY:
        item.MCLevel = CVantrel_MarginCallKinds::GetSFRLevel(row.GetDerivativesLevel(
            0, CVantrel_Settings::IsSendEnabled(firm.c_str(), MCALL_FUNDS_ADEQUACY, 0, nullptr)));
        item.Margin = row.GetValue(18);
        break;
    case MCALL_FUNDS_ADEQUACY_OPEN:
        item.MCLevel = CVantrel_MarginCallKinds::GetSFRLevelFp(row.GetDerivativesLevel(
            1, CVantrel_Settings::IsSendEnabled(firm.c_str(), MCALL_FUNDS_ADEQUACY_OPEN, 0, nullptr)));
        item.Margin = row.GetValue(19);
        break;
    case MCALL_COLLATERAL_RATIO: {
        const double value = row.GetValue(20);
        const bool below = DoubleLess(value, CVantrel_MarginCallKinds::GetCLGOLevel());
        item.MCLevel = below ? 0.0 : 1.0;
        item.Margin = below ? value : row.GetSumValue();
        break;
    }
    case MCALL_PLANNED_COLLATERAL_RATIO:
        item.MCLevel = CVantrel_MarginCallKinds::GetECLGOLevel();
        item.Margin = row.GetValue(21);
        break;
    case MCALL_COMPOSITE_CRITERION:
        item.RiskParam = CVantrel_MarginCallKinds::GetCompCriterionRiskParam(row.GetRowKind());
        if (item.RiskParam == 31) {
            fillAsPortfolioValuation();
        } else {
            item.MCLevel = CVantrel_MarginCallKinds::GetCompCriterionRiskParamVal(row.GetRowKind());
            item.Margin = row.GetValue(item.RiskParam);
        }
        break;
    case MCALL_RISK_PARAM:
        item.MCLevel = CVantrel_MarginCallKinds::GetUPLevel();
        item.Margin = row.GetValue(CVantrel_MarginCallKinds::GetUPParam());
        break;
    case MCALL_GROSS_LIMIT:
        item.MCLevel = row.GetGrossLimitOfClient();
        item.Margin = row.GetValue(32);
        break;
    default:  // kinds 1 and 3 write no values
        break;
    }
    const int marketType = row.GetMarketType();
    const int clientType = row.GetClientType();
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
    item.MCType = m_dbTypeOfKind ? m_dbTypeOfKind(kind) : -1;
    item.SubType = subType;
    item.CorrMargin = row.GetSpotLevel0Limit();

    // The text goes to the database as it is: it is bound as a parameter, so its quotes stay single.
    // It is kept whole, the last piece taking the rest: the statement cuts it to the columns the table
    // has when it is written, and says so.
    std::string rest = text;
    for (size_t n = 0; n < kMsgTextColumnCount && !rest.empty(); ++n) {
        int size = GetMsgTextSize(MsgTextColumnName(n));
        if (size <= 0 || n + 1 == kMsgTextColumnCount) size = static_cast<int>(rest.size());
        item.MsgTexts.push_back(rest.substr(0, static_cast<size_t>(size)));
        rest.erase(0, static_cast<size_t>(size));
    }
    CopyTextToBuffer(item.SubjText, sizeof item.SubjText, subject);
    CopyTextToBuffer(item.EMails, sizeof item.EMails, emails ? emails : "");
    AddToQueue(std::move(item), "Margin Call");
    return true;
}

bool CVantrel_DBClient::EnqueuePortfolioLog(const CVantrel_DBRowValues& row, int time) {
    MCALL_DB_ITEM item(1, CVantrel_NoticeChannels::GetDBTableName(1), time, row.GetFirmCode().c_str(),
                       row.GetClientCode().c_str());
    item.RecordType = 1;
    const int marketType = row.GetMarketType();
    const int clientType = row.GetClientType();
    const bool spot = marketType == 0 || marketType == 1;
    if (marketType == 1) item.FuturesCode = Cut(row.GetLinkedCode(), 12);
    if (spot) {
        char kind[32];
        snprintf(kind, sizeof kind, "T%ld", static_cast<long>(row.GetKind()));
        item.LimitKind = Cut(kind, 4);
    }
    int marginTypeId = 0;
    if (spot) {
        static const int kByClientType[] = {0, IDS_MARGIN_TYPE_ML, IDS_MARGIN_TYPE_MP, IDS_MARGIN_TYPE_MOP,
                                            IDS_MARGIN_TYPE_MD, IDS_MARGIN_TYPE_MD_PLUS};
        if (clientType >= 1 && clientType <= 5) marginTypeId = kByClientType[clientType];
    } else if (marketType == 2) {
        marginTypeId = IDS_MARGIN_TYPE_F;
    }
    if (marginTypeId) CopyTextToBuffer(item.MarginType, sizeof item.MarginType, LoadResString(marginTypeId).c_str());
    item.Equity = row.GetSpotAssets();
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

bool CVantrel_DBConnection::BuildInsert(const char* tableName, const DB_COLUMN_VALUES& columnValues,
                                        std::string& statement, std::vector<DB_VALUE>& values) {
    values.clear();
    std::string table;
    if (!Quote(tableName, table)) return false;
    const DB_TABLE_INFO& info = TableInfo(tableName);
    if (info.found) Quote(info.name.c_str(), table);
    std::string columns;
    std::string markers;
    for (const auto& columnValue : columnValues) {
        columns += (columns.empty() ? "" : ",") + ColumnName(info, columnValue.first.c_str());
        markers += markers.empty() ? "?" : ",?";
        values.push_back(columnValue.second);
    }
    statement = "INSERT INTO " + table + " (" + columns + ") VALUES(" + markers + ")";
    return true;
}

void CVantrel_DBConnection::MarginCallColumns(const MCALL_DB_ITEM& item, DB_COLUMN_VALUES& columns) {
    const int kind = item.MCKind;
    const bool withEquity = kind == MCALL_PORTFOLIO_VALUATION || kind == MCALL_MARGIN_LEVEL ||
                            (kind == MCALL_COMPOSITE_CRITERION && item.RiskParam == 31);
    // Clamped like every other number column: a level or value beyond the columns' room would make a
    // value of twenty digits and more that fails the insert, and the record would be lost.
    const bool levels = kind == MCALL_MARGIN_LEVEL;
    const DB_VALUE noNumber = DB_VALUE::Null(DB_VALUE::Type::Number);
    columns = {{"MCType", DB_VALUE::Integer(item.MCType)},
               {"TDate", DB_VALUE::Integer(item.TDate)},
               {"MCTime", DB_VALUE::Integer(item.Time)},
               {"MCLevel", DB_VALUE::Number(item.MCLevel, 2)},
               {"Equity", withEquity ? DB_VALUE::Number(item.Equity, 2) : noNumber},
               {"Margin", DB_VALUE::Number(item.Margin, 2)},
               {"MinMargin", withEquity ? DB_VALUE::Number(item.MinMargin, 2) : noNumber},
               {"LimitMargin", levels ? DB_VALUE::Number(item.LimitMargin, 2) : noNumber},
               {"TargetMargin", levels ? DB_VALUE::Number(item.TargetMargin, 2) : noNumber},
               {"DepoValue", levels ? DB_VALUE::Number(item.DepoValue, 2) : noNumber},
               {"MoneyValue", levels ? DB_VALUE::Number(item.MoneyValue, 2) : noNumber},
               {"CCode", DB_VALUE::Text(item.ClientCode)},
               {"FirmID", DB_VALUE::Text(item.FirmCode)}};
    const DB_TABLE_INFO& info = TableInfo(item.TableName);
    // The text in pieces of the columns the table has now, whatever they were when it was queued.
    std::string rest;
    for (const std::string& piece : item.MsgTexts) rest += piece;
    const size_t length = rest.size();
    int room = 0;
    for (size_t n = 0; n < kMsgTextColumnCount && !rest.empty(); ++n) {
        const std::string column = MsgTextColumnName(n);
        const DB_TABLE_INFO::COLUMN* found = info.Find(column.c_str());
        const int size = found && found->size > 0 ? found->size : kDefaultMsgTextSize;
        room += size;
        columns.emplace_back(column, DB_VALUE::Text(rest.substr(0, static_cast<size_t>(size)).c_str()));
        rest.erase(0, static_cast<size_t>(size));
    }
    m_textCut = rest.empty() ? TEXT_CUT() : TEXT_CUT{length, room};
    columns.emplace_back("SubjText", DB_VALUE::Text(item.SubjText));
    columns.emplace_back("EMails", DB_VALUE::Text(item.EMails));
    // The sub-type, a whole number, of kinds 0 and 2 only; the correction margin of kind 0 only.
    const bool withSubType = kind == MCALL_PORTFOLIO_VALUATION || kind == MCALL_MARGIN_LEVEL;
    const DB_VALUE optionalValues[kOptionalColumnCount] = {
        withSubType ? DB_VALUE::Integer(item.SubType) : DB_VALUE::Null(DB_VALUE::Type::Integer),
        DB_VALUE::NumberOrNull(kind == MCALL_PORTFOLIO_VALUATION ? item.CorrMargin : kNotSet, 2),
        DB_VALUE::NumberOrNull(item.Rcv1, 2),
        DB_VALUE::NumberOrNull(item.Rcv2, 2),
        DB_VALUE::NumberOrNull(item.VarMargin, 4),
        DB_VALUE::NumberOrNull(item.FutMrkAssets, 4),
        DB_VALUE::NumberOrNull(item.CbplUsed, 4),
        DB_VALUE::NumberOrNull(item.CbplUsedForPos, 4)};
    for (int i = 0; i < kOptionalColumnCount; ++i) {
        // A table the catalog shows has the columns it shows; of one it does not show, the connection's
        // probe answers.
        const bool present = info.found ? info.Find(kOptionalColumns[i]) != nullptr : m_optional[i];
        if (present) columns.emplace_back(kOptionalColumns[i], optionalValues[i]);
    }
}

void CVantrel_DBConnection::PortfolioLogColumns(const MCALL_DB_ITEM& item, DB_COLUMN_VALUES& columns) {
    columns = {{"TDate", DB_VALUE::Integer(item.TDate)},
               {"TimeStamp", DB_VALUE::Timestamp(item.TDate, item.Time)},
               {"RecordType", DB_VALUE::Integer(item.RecordType)},
               {"ClientCode", DB_VALUE::Text(item.ClientCode)},
               {"FirmID", DB_VALUE::Text(item.FirmCode)},
               {"FuturesCode", DB_VALUE::Text(item.FuturesCode)},
               {"LimitKind", DB_VALUE::Text(item.LimitKind)},
               {"MarginType", DB_VALUE::Text(item.MarginType)},
               {"Assets", DB_VALUE::Number(item.Equity, 4)}};
    const std::pair<const char*, double> numbers[] = {
        {"Margin", item.Margin},         {"InitMargin", item.InitMargin},   {"MinMargin", item.MinMargin},
        {"CorrMargin", item.CorrMargin}, {"VarMargin", item.VarMargin},     {"RCV1", item.Rcv1},
        {"RCV2", item.Rcv2},             {"FutRateAssetOpen", item.FutRateAssetOpen},
        {"FutMrkAssets", item.FutMrkAssets}, {"CbplUsed", item.CbplUsed}, {"CbplUsedForPos", item.CbplUsedForPos}};
    for (const auto& number : numbers) columns.emplace_back(number.first, DB_VALUE::NumberOrNull(number.second, 4));
}

bool CVantrel_DBConnection::BuildMarginCallStatement(const MCALL_DB_ITEM& item, std::string& statement,
                                                     std::vector<DB_VALUE>& values) {
    DB_COLUMN_VALUES columns;
    MarginCallColumns(item, columns);
    return BuildInsert(item.TableName, columns, statement, values);
}

bool CVantrel_DBConnection::BuildPortfolioLogStatement(const MCALL_DB_ITEM& item, std::string& statement,
                                                       std::vector<DB_VALUE>& values) {
    DB_COLUMN_VALUES columns;
    PortfolioLogColumns(item, columns);
    return BuildInsert(item.TableName, columns, statement, values);
}

bool CVantrel_DBConnection::BuildRecordSearch(const MCALL_DB_ITEM& item, std::string& statement,
                                              std::vector<DB_VALUE>& values) {
    values.clear();
    // Every column the record's statement writes, with the value it writes: a row that differs from
    // the record in any of them (another text of the same client, second and kind) is not its row.
    DB_COLUMN_VALUES columns;
    if (item.ItemKind == 0) {
        MarginCallColumns(item, columns);
    } else {
        PortfolioLogColumns(item, columns);
    }
    std::string table;
    if (!Quote(item.TableName, table)) return false;
    const DB_TABLE_INFO& info = TableInfo(item.TableName);
    if (info.found) Quote(info.name.c_str(), table);
    std::string where;
    for (const auto& column : columns) {
        where += (where.empty() ? "" : " AND ") + ColumnName(info, column.first.c_str());
        // A NULL equals nothing, itself neither.
        if (column.second.null) {
            where += " IS NULL";
        } else {
            where += "=?";
            values.push_back(column.second);
        }
    }
    statement = "SELECT COUNT(*) FROM " + table + " WHERE " + where;
    return true;
}

std::string RecordSearchKey(const std::string& statement, const std::vector<DB_VALUE>& values) {
    std::string key = statement;
    char number[64];
    for (const DB_VALUE& value : values) {
        key += '\x1f';
        key += static_cast<char>('0' + static_cast<int>(value.type));
        switch (value.type) {
        case DB_VALUE::Type::Integer:
            key += std::to_string(value.integer);
            break;
        case DB_VALUE::Type::BigInteger:
            key += std::to_string(value.bigInteger);
            break;
        case DB_VALUE::Type::Number:
            snprintf(number, sizeof number, "%.17g", value.number);
            key += number;
            break;
        default:
            key += value.text;
        }
    }
    return key;
}

// ----- the keeping file -------------------------------------------------------------------------

namespace {

// A record's line; an earlier version's lines carry the first tag, and no commit of theirs was ever noted.
constexpr char kKeptTag[] = "VDB2";
constexpr char kUnnotedKeptTag[] = "VDB1";
constexpr char kNoteTag[] = "VDBC";

// Tabs, line ends and backslashes escaped: one record, one line. Appended to `line`, the runs between
// them whole: each notice the writer cannot write at once is made into a line on its enqueue.
void AppendEscaped(std::string& line, const char* text, size_t length) {
    size_t run = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c != '\\' && c != '\t' && c != '\n' && c != '\r') continue;
        line.append(text + run, i - run);
        line += '\\';
        line += c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\';
        run = i + 1;
    }
    line.append(text + run, length - run);
}

void AppendEscaped(std::string& line, const char* text) { AppendEscaped(line, text, strlen(text)); }

bool Unescape(const std::string& text, std::string& plain) {
    plain.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            plain += text[i];
            continue;
        }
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

// A text that reads back as the same number; an older keeping file's 17 digits read as well. Most of a
// record's numbers are not set (1e50), whole, or of a few decimals (money, levels): those are written from
// their digits, which costs a notice far less than the search for the shortest form that the others take.
void AppendNumber(std::string& line, double x) {
    char text[64];
    if (x == 1e50) {
        line += "1e+50";
        return;
    }
    static const double kScales[] = {1, 10, 100, 1000, 10000};
    for (int decimals = 0; std::fabs(x) < 1e14 && decimals < 5; ++decimals) {
        // The decimal digits·10^-decimals read back as the double nearest to them, which is the division's
        // correctly rounded result: x itself when it equals that.
        const double digits = std::round(x * kScales[decimals]);
        if (digits / kScales[decimals] != x || (x == 0 && std::signbit(x))) continue;
        const long long whole = static_cast<long long>(std::fabs(digits));
        if (x < 0) line += '-';
        char* end = std::to_chars(text, text + sizeof text, whole).ptr;
        const int length = static_cast<int>(end - text);
        if (decimals == 0) {
            line.append(text, end);
            return;
        }
        // The digits with the point before the last `decimals` of them, zeros leading where they are fewer.
        if (length <= decimals) {
            line += "0.";
            line.append(static_cast<size_t>(decimals - length), '0');
            line.append(text, end);
        } else {
            line.append(text, text + (length - decimals));
            line += '.';
            line.append(text + (length - decimals), end);
        }
        return;
    }
    line.append(text, std::to_chars(text, text + sizeof text, x).ptr);
}

void AppendInt(std::string& line, int x) {
    char text[16];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, x);
    line.append(text, written.ptr);
}

bool ParseNumber(const std::string& text, double& x) {
    if (text.empty()) return false;
    char* end = nullptr;
    x = strtod(text.c_str(), &end);
    return end && *end == '\0';
}

bool ParseInt(const std::string& text, int& x) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long long value = strtoll(text.c_str(), &end, 10);
    if (!end || *end != '\0' || value < INT_MIN || value > INT_MAX) return false;
    x = static_cast<int>(value);
    return true;
}

// A text into a fixed field: false when it does not fit, for a line that is no record of ours.
template <size_t N>
bool SetField(char (&field)[N], const std::string& text) {
    if (text.size() >= N || text.find('\0') != std::string::npos) return false;
    CopyTextToBuffer(field, N, text.c_str());
    return true;
}

constexpr size_t kKeptNumbers = 17;
constexpr size_t kKeptInts = 7;

}  // namespace

// The tag, the database's state and reason, the table, the numbers, the codes and texts, and the
// message-text pieces, tab-separated.
// Made as each notice of a pass is kept, so written field by field into one text.
std::string FormatKeptRecord(const MCALL_DB_ITEM& item, const char* sqlState, const char* reason) {
    std::string line;
    line.reserve(320);
    line += kKeptTag;
    for (const char* text : {sqlState ? sqlState : "", reason ? reason : "", static_cast<const char*>(item.TableName)}) {
        line += '\t';
        AppendEscaped(line, text);
    }
    for (int value : {item.ItemKind, item.TDate, item.Time, item.RiskParam, item.MCKind, item.SubType, item.RecordType}) {
        line += '\t';
        AppendInt(line, value);
    }
    for (double value : {item.Equity, item.Margin, item.MinMargin, item.CorrMargin, item.Rcv1, item.Rcv2, item.VarMargin,
                         item.FutMrkAssets, item.CbplUsed, item.CbplUsedForPos, item.MCLevel, item.LimitMargin,
                         item.TargetMargin, item.DepoValue, item.MoneyValue, item.InitMargin, item.FutRateAssetOpen,
                         }) {
        line += '\t';
        AppendNumber(line, value);
    }
    for (const char* text : {item.ClientCode, item.FirmCode, item.SubjText, item.EMails, item.MarginType}) {
        line += '\t';
        AppendEscaped(line, text);
    }
    for (const std::optional<std::string>* text : {&item.FuturesCode, &item.LimitKind}) {
        line += '\t';
        line += *text ? '1' : '0';
        if (*text) AppendEscaped(line, (*text)->data(), (*text)->size());
    }
    for (const std::string& piece : item.MsgTexts) {
        line += '\t';
        AppendEscaped(line, piece.data(), piece.size());
    }
    line += '\n';
    return line;
}

bool ParseKeptRecord(const std::string& text, KEPT_RECORD& kept) {
    std::string line = text;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    for (size_t begin = 0;;) {
        const size_t tab = line.find('\t', begin);
        fields.push_back(line.substr(begin, tab == std::string::npos ? std::string::npos : tab - begin));
        if (tab == std::string::npos) break;
        begin = tab + 1;
    }
    const size_t fixed = 4 + kKeptInts + kKeptNumbers + 7;
    if (fields.size() < fixed || fields.size() > fixed + kMsgTextColumnCount ||
        (fields[0] != kKeptTag && fields[0] != kUnnotedKeptTag)) {
        return false;
    }
    KEPT_RECORD record;
    record.noted = fields[0] == kKeptTag;
    MCALL_DB_ITEM& item = record.item;
    std::string plain;
    size_t next = 1;
    auto text_ = [&](std::string& out) { return Unescape(fields[next++], out); };
    if (!text_(record.sqlState) || !text_(record.reason) || !text_(plain) || !SetField(item.TableName, plain)) {
        return false;
    }
    for (int* value : {&item.ItemKind, &item.TDate, &item.Time, &item.RiskParam, &item.MCKind, &item.SubType,
                       &item.RecordType}) {
        if (!ParseInt(fields[next++], *value)) return false;
    }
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
        item.MsgTexts.push_back(plain);
    }
    kept = std::move(record);
    return true;
}

// The tag, the note's number, the table's largest Id before the commit (empty when not known), and the
// records' hashes, in hexadecimal, tab-separated.
std::string FormatKeptNote(const KEPT_NOTE& note) {
    char number[24];
    std::string line = kNoteTag;
    line += '\t';
    line.append(number, std::to_chars(number, number + sizeof number, note.id, 16).ptr);
    line += '\t';
    if (note.largestId) line.append(number, std::to_chars(number, number + sizeof number, *note.largestId).ptr);
    line += '\t';
    for (size_t i = 0; i < note.records.size(); ++i) {
        if (i) line += ',';
        line.append(number, std::to_chars(number, number + sizeof number, note.records[i], 16).ptr);
    }
    line += '\n';
    return line;
}

bool ParseKeptNote(const std::string& text, KEPT_NOTE& note) {
    std::string_view line = text;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view tag = std::string_view(kNoteTag);
    if (line.size() < tag.size() + 1 || line.substr(0, tag.size()) != tag || line[tag.size()] != '\t') return false;
    line.remove_prefix(tag.size() + 1);
    auto field = [&line](std::string_view& out, char end) {
        const size_t at = line.find(end);
        if (at == std::string_view::npos && end != '\0') return false;
        out = line.substr(0, at);
        line.remove_prefix(at == std::string_view::npos ? line.size() : at + 1);
        return true;
    };
    auto whole = [](std::string_view digits, auto& value, int base) {
        const std::from_chars_result read = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
        return !digits.empty() && read.ec == std::errc() && read.ptr == digits.data() + digits.size();
    };
    KEPT_NOTE read;
    std::string_view id, largest, records;
    if (!field(id, '\t') || !field(largest, '\t') || !field(records, '\0') || !whole(id, read.id, 16)) return false;
    if (!largest.empty()) {
        int64_t value = 0;
        if (!whole(largest, value, 10)) return false;
        read.largestId = value;
    }
    for (;;) {
        const size_t comma = records.find(',');
        uint64_t hash = 0;
        if (!whole(records.substr(0, comma), hash, 16)) return false;
        read.records.push_back(hash);
        if (comma == std::string_view::npos) break;
        records.remove_prefix(comma + 1);
    }
    note = std::move(read);
    return true;
}

// Eight bytes at a time: a note names hundreds of records, each on the writer's thread before its commit.
uint64_t KeptLineHash(std::string_view line) {
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ line.size();
    size_t at = 0;
    for (; at + 8 <= line.size(); at += 8) {
        uint64_t word = 0;
        memcpy(&word, line.data() + at, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    uint64_t rest = 0;
    memcpy(&rest, line.data() + at, line.size() - at);
    hash = (hash ^ rest) * 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 29;
    hash *= 0xFF51AFD7ED558CCDull;
    return hash ^ (hash >> 32);
}
