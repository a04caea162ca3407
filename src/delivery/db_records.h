// The records the database writer queues and what goes into a statement of one: the margin-call or
// portfolio-log record (MCALL_DB_ITEM), a snapshot taken when it is queued; one value of a statement
// (DB_VALUE), always bound, never written into the statement's text; the quoting of names; the columns
// whose presence or size the table decides. The statements themselves are the connection's
// (db_statements.cpp), which knows the table's catalog.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The writer's two tables; each has a queue of its own, so that one table failing holds back only its
// own records.
constexpr int kDBMarginCallTable = 0;
constexpr int kDBPortfolioLogTable = 1;
constexpr int kDBTableCount = 2;
constexpr int kMsgTextColumnCount = 5;
constexpr int kDefaultMsgTextSize = 255;
// The column that numbers a table's rows in the order they went in, where the administrator gave it one:
// what a commit without an answer can have added is told by it from the rows that were there before. An
// Id that does not grow can only have a record written twice, never lost.
constexpr char kDBIdColumn[] = "Id";

// One queued record, a snapshot taken when it is queued. Not-set values are 1e50.
struct MCALL_DB_ITEM {
    // The table name is kept as configured (cut to 34 characters) and quoted when a statement is made.
    MCALL_DB_ITEM(int itemKind, const char* tableName, int time, const char* firmCode, const char* clientCode);

    int ItemKind;
    char TableName[35];
    int TDate;
    int Time;
    char ClientCode[13];
    char FirmCode[13];
    double Equity = 0;
    double Margin = 1e50;
    double MinMargin = 1e50;
    double CorrMargin = 1e50;
    double Rcv1 = 1e50;
    double Rcv2 = 1e50;
    double VarMargin = 1e50;
    double FutMrkAssets = 1e50;
    double CbplUsed = 1e50;
    double CbplUsedForPos = 1e50;
    int RiskParam = 0;
    double MCLevel = 0;
    double LimitMargin = 0;
    double TargetMargin = 0;
    double DepoValue = 0;
    double MoneyValue = 0;
    // The message text whole, in pieces of the message-text columns known when it was queued (quotes
    // are not doubled); the statement splits it again by the columns the table has.
    std::vector<std::string> MsgTexts;
    char SubjText[257] = {};
    char EMails[257] = {};
    int MCKind = 0;
    // The kind's number in the table's MCType column (-1: none). The margin calls know their kinds' numbers:
    // the writer's owner hands in how a kind maps to its number (MARGIN_CALL_DB_TYPE), and the writer sets
    // it on each margin-call record it makes or reads back from the keeping file, which keeps the kind only.
    int MCType = -1;
    int SubType = 0;
    int RecordType = 0;
    std::optional<std::string> FuturesCode;
    std::optional<std::string> LimitKind;
    char MarginType[5] = {};
    double InitMargin = 1e50;
    double FutRateAssetOpen = 1e50;
};

// One value of a statement. Every value is bound as a parameter, never written into the statement's
// text, so no code or text of a record can change what the statement means; a NULL keeps its type, which
// a server checks against the column as it checks a value.
struct DB_VALUE {
    enum class Type { Integer, Number, Text, Timestamp, BigInteger };
    Type type = Type::Integer;
    bool null = false;
    int integer = 0;
    int64_t bigInteger = 0;
    // Rounded to the column's decimals, as the literal of the same decimals reads.
    double number = 0;
    // A text in the module's code page; it goes as wide characters, so that the database gets the same
    // characters whatever encoding its connection uses. A timestamp's is "yyyy-mm-dd hh:mm:ss".
    std::string text;

    static DB_VALUE Null(Type type);
    static DB_VALUE Integer(int x);
    static DB_VALUE BigInteger(int64_t x);
    // A NaN is no number: NULL. Beyond the columns' room the value is clamped.
    static DB_VALUE Number(double x, int decimals);
    // As Number, and NULL for a value that is not set (1e50) too.
    static DB_VALUE NumberOrNull(double x, int decimals);
    static DB_VALUE Text(const char* text);
    // NULL without a text.
    static DB_VALUE Text(const std::optional<std::string>& text);
    // From yyyymmdd and hhmmss.
    static DB_VALUE Timestamp(int date, int time);
};

// The columns of an INSERT with their values, in the statement's order.
using DB_COLUMN_VALUES = std::vector<std::pair<std::string, DB_VALUE>>;

// The name quoted with the driver's identifier quote (the quote inside doubled); false for an empty
// name or one holding control characters, which no table of ours has and which would let the name end
// the statement. A driver without quoting (a blank quote) takes plain names only: letters, digits, "_".
bool QuoteSqlIdentifier(const char* name, std::string& quoted, char quote);

// The state of a value cut to its column; a record kept with it is in its table already, cut, and waits
// in the file for the administrator rather than be written again.
constexpr char kCutSqlState[] = "01004";
// A value not set (1e50) in a record's numbers.
constexpr double kDbValueNotSet = 1e50;
double ClampDbValue(double x);
// A search's statement and values as one text: records whose searches are alike are alike in every
// column their statements write.
std::string RecordSearchKey(const std::string& statement, const std::vector<DB_VALUE>& values);
std::string MsgTextColumnName(size_t n);

// The eight optional columns of the margin-call table, in the order of the statement.
constexpr int kOptionalColumnCount = 8;
extern const char* const kOptionalColumns[kOptionalColumnCount];

using MSG_TEXT_SIZES = std::map<std::string, int>;

// The row a statement writes, as a number: statements alike in their text and every value (a NULL told
// from every value) write equal rows.
uint64_t HashRow(const std::string& statement, const std::vector<DB_VALUE>& values);
