// Values of the module's main section "Vantrel2" in their text forms, as the settings' section records
// read and write them; `file` is the settings file.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "records/leverage_filter.h"

namespace main_section {

bool ReadFlag(const char* file, const char* key, int defaultValue);
int ReadInt(const char* file, const char* key, int defaultValue);
std::string ReadText(const char* file, const char* key, const char* defaultValue = "");
// A number kept as text whose empty value means something of its own: `fallback` when the text is
// empty, and also, said as `fallbackText`, when it does not start with a number; of a number followed by
// other text the number is read and the rest said.
double ReadTextNumber(const char* file, const char* key, const char* missingText, double fallback,
                      const char* fallbackText);
double ReadDouble(const char* file, const char* key, double defaultValue, int precision);
// Without a length limit, trimmed.
std::string ReadLongText(const char* file, const char* key);

void WriteText(const char* file, const char* key, const std::string& value);
void WriteFlag(const char* file, const char* key, bool value);
void WriteInt(const char* file, const char* key, int value);
void WriteDouble(const char* file, const char* key, double value, int precision);

std::string Join(const std::vector<std::string>& items, const char* separator);
std::string Join(const std::set<std::string>& items, const char* separator);
// The stem with the index appended ("RepoRate" 1 is "RepoRate1").
std::string Indexed(const char* stem, int index);

// A fault of the settings file said to the user in the message window, under "Margin Call".
void ShowNotice(const std::string& text);
// A list value split at `separator`, its items trimmed.
std::vector<std::string> SplitAll(const std::string& text, char separator);
// Client or security codes of a companion section's value, at most 12 characters each; a value with a
// longer one is refused whole (false, no codes).
bool SplitCodes(const std::string& value, std::vector<std::string>& codes);
// Keeps the first occurrence of every code, in the order of the list.
void RemoveDuplicateCodes(std::vector<std::string>& codes);
// A code into its fixed buffer, cut to fit.
void CopyCode(char* target, size_t size, const std::string& text);
// A leverage filter from a long key, split at "," with '.' as the decimal point; items the parser
// refuses are dropped, and the log keeps what was lost.
void ReadLeverageFilter(const char* file, const char* key, CVantrel_LeverageFilter& filter);

}  // namespace main_section
