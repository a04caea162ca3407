// The queued database records and the values of their statements.
#include "delivery/db_records.h"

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

// Turns a record's fields into typed values for binding and prepares the names a statement needs.
// The DB_VALUE factories set a type, a null flag and the member that holds the value; NumberOrNull
// builds on the rounding and clamping of Number. QuoteSqlIdentifier checks a name before it is
// quoted, since a name cannot be bound like a value.
const char* const kOptionalColumns[kOptionalColumnCount] = {"MCSubType", "CorrMargin", "RCV1",     "RCV2",
                                                            "VarMargin", "FutMrkAssets", "CbplUsed", "CbplUsedForPos"};

namespace {

constexpr double kDbLimit = 1e14;

bool IsNotSet(double x) { return DoubleEqual(x, kDbValueNotSet); }

}  // namespace

// Null names become empty texts. The date is the current one, while the time is the caller's.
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
    // Cleared first, so that a refused name leaves an empty result. With " as the quote, the name
    // a"b comes out as "a""b".
    quoted.clear();
    if (!name || !name[0]) return false;
    const bool plainOnly = quote == ' ' || quote == '\0';
    std::string text = plainOnly ? "" : std::string(1, quote);
    for (const char* p = name; *p; ++p) {
        // isalnum takes the unsigned value; a negative char would be outside its range.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) return false;
        if (plainOnly && !isalnum(c) && c != '_') return false;
        text += *p;
        if (*p == quote) text += quote;
    }
    quoted = plainOnly ? text : text + quote;
    return true;
}

// A NaN fails both comparisons and comes back unchanged, so Number tests for it before clamping.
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
        // With 2 decimals, 12.3456 becomes 12.35. Clamped to 1e14, the number has at most 15
        // digits before the point, so 64 bytes are enough for up to 46 decimals.
        snprintf(text, sizeof text, "%.*f", decimals, ClampDbValue(x));
        value.number = strtod(text, nullptr);
    }
    return value;
}

DB_VALUE DB_VALUE::NumberOrNull(double x, int decimals) {
    DB_VALUE value = Number(x, decimals);
    // The test is on x itself, as Number has already clamped 1e50 to 1e14.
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
    // Zero padding keeps the width fixed: a time of 93015 gives "09:30:15".
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", when.wYear, when.wMonth, when.wDay, when.wHour,
             when.wMinute, when.wSecond);
    DB_VALUE value;
    value.type = Type::Timestamp;
    value.text = text;
    return value;
}

// n counts from 0, the names from 1 with the first left bare: 0 gives MsgText, 1 gives MsgText2, 4
// gives MsgText5.
std::string MsgTextColumnName(size_t n) {
    if (n == 0) return "MsgText";
    char text[32];
    snprintf(text, sizeof text, "MsgText%llu", static_cast<unsigned long long>(n + 1));
    return text;
}
