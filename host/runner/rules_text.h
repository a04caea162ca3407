// Readers of the module's lists and texts that the rules share (rules.cpp).
#pragma once

#include <string>
#include <vector>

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
