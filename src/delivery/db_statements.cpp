// The records' statements: the INSERT of each record, spelled as the table's catalog spells its names, the
// search for a record's row, and the row a statement writes as a number.
#include "delivery/db_connection.h"

#include <cstdio>

#include "settings/mcall_kind.h"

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
    // The record the kind's notices keep in a row tells which values were filled (the queue's filling):
    // the equity with the portfolio's level and the margin level, and the margin's levels with the latter.
    const MCALL_KIND_FACTS* facts = MarginCallKindFacts(item.MCKind);
    const MCALL_MEMORY memory = facts ? facts->memory : MCALL_MEMORY::kShortPositions;
    const bool withEquity = memory == MCALL_MEMORY::kSpotLevel || memory == MCALL_MEMORY::kSpotMarginLevel ||
                            (memory == MCALL_MEMORY::kCompositeCriterion && item.RiskParam == 31);
    // Clamped like every other number column: a level or value beyond the columns' room would make a
    // value of twenty digits and more that fails the insert, and the record would be lost.
    const bool levels = memory == MCALL_MEMORY::kSpotMarginLevel;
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
    // The sub-type, a whole number, of the portfolio's level and the margin level only; the correction
    // margin of the portfolio's level only.
    const bool spotLevel = memory == MCALL_MEMORY::kSpotLevel;
    const bool withSubType = spotLevel || memory == MCALL_MEMORY::kSpotMarginLevel;
    const DB_VALUE optionalValues[kOptionalColumnCount] = {
        withSubType ? DB_VALUE::Integer(item.SubType) : DB_VALUE::Null(DB_VALUE::Type::Integer),
        DB_VALUE::NumberOrNull(spotLevel ? item.CorrMargin : kDbValueNotSet, 2),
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


uint64_t HashRow(const std::string& statement, const std::vector<DB_VALUE>& values) {
    uint64_t hash = 14695981039346656037ull;
    auto add = [&hash](const void* bytes, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            hash ^= static_cast<const unsigned char*>(bytes)[i];
            hash *= 1099511628211ull;
        }
    };
    add(statement.data(), statement.size());
    for (const DB_VALUE& value : values) {
        const char head[2] = {static_cast<char>(value.type), static_cast<char>(value.null)};
        add(head, sizeof head);
        if (value.null) continue;
        switch (value.type) {
        case DB_VALUE::Type::Integer:
            add(&value.integer, sizeof value.integer);
            break;
        case DB_VALUE::Type::BigInteger:
            add(&value.bigInteger, sizeof value.bigInteger);
            break;
        case DB_VALUE::Type::Number:
            add(&value.number, sizeof value.number);
            break;
        default: {
            const size_t size = value.text.size();
            add(&size, sizeof size);
            add(value.text.data(), size);
        }
        }
    }
    return hash;
}


bool CVantrel_DBConnection::RowKey(const MCALL_DB_ITEM& item, uint64_t& key) {
    std::string text;
    std::vector<DB_VALUE> values;
    const bool built = item.ItemKind == 0 ? BuildMarginCallStatement(item, text, values)
                                          : BuildPortfolioLogStatement(item, text, values);
    key = built ? HashRow(text, values) : 0;
    return built;
}

