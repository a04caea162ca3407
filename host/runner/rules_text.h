// Readers of the module's lists and texts that the rules share (rules.cpp).
#pragma once

#include <string>
#include <vector>

// Russian captions and words of the module's lists and notices that the rules read.
#define RU_CLIENT_CODE "\xD0\x9A\xD0\xBE\xD0\xB4 \xD0\xBA\xD0\xBB\xD0\xB8\xD0\xB5\xD0\xBD\xD1\x82\xD0\xB0"  // "Код клиента"
#define RU_SEC_CODE \
    "\xD0\x9A\xD0\xBE\xD0\xB4 \xD0\xB8\xD0\xBD\xD1\x81\xD1\x82\xD1\x80\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD0\xB0"  // "Код инструмента"
#define RU_CLASS_CODE "\xD0\x9A\xD0\xBE\xD0\xB4 \xD0\xBA\xD0\xBB\xD0\xB0\xD1\x81\xD1\x81\xD0\xB0"  // "Код класса"
#define RU_QTY "\xD0\x9A\xD0\xBE\xD0\xBB-\xD0\xB2\xD0\xBE"                                      // "Кол-во"
#define RU_ACCOUNT "\xD0\xA1\xD1\x87\xD0\xB5\xD1\x82"                                     // "Счет"
#define RU_SIDE "\xD0\x9D\xD0\xB0\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2\xD0\xBB\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xB5"  // "Направление"
#define RU_OPERATION "\xD0\x9E\xD0\xBF\xD0\xB5\xD1\x80\xD0\xB0\xD1\x86\xD0\xB8\xD1\x8F"  // "Операция"
#define RU_VOLUME "\xD0\x9E\xD0\xB1\xD1\x8A\xD0\xB5\xD0\xBC"                           // "Объем"
#define RU_SELL "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB4\xD0\xB0\xD0\xB6\xD0\xB0"              // "Продажа"
#define RU_UNALLOWABLE_SHORT \
    "\xD0\x9D\xD0\xB5\xD0\xB4\xD0\xBE\xD0\xBF\xD1\x83\xD1\x81\xD1\x82\xD0\xB8\xD0\xBC\xD0\xB0\xD1\x8F \xD0\xBA\xD0\xBE\xD1\x80\xD0\xBE\xD1\x82\xD0\xBA\xD0\xB0\xD1\x8F " \
    "\xD0\xBF\xD0\xBE\xD0\xB7\xD0\xB8\xD1\x86\xD0\xB8\xD1\x8F"  // "Недопустимая короткая позиция"

namespace runner {

// A text of the module written here in UTF-8, in the terminal's code page as its windows show it.
std::string Ansi(const char* utf8);
// The cells of a list line as ListLines writes it, each trimmed.
std::vector<std::string> Cells(const std::string& line);
// The column of a header by its caption in either language; -1 when the list has none.
int ColumnOf(const std::vector<std::string>& header, const char* russian, const char* english);
std::string Cell(const std::vector<std::string>& cells, int column);
// A number as the module's lists show it: a decimal comma, groups of thousands apart; false when the cell
// holds none.
bool Number(const std::string& cell, double* value);

}  // namespace runner
