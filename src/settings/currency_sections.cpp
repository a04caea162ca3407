#include "settings/currency_sections.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/host/text_utils.h"
#include "framework/support/ini_file.h"
#include "settings/ini_formats.h"

namespace {

constexpr size_t kMaxRecordCodeLength = 512;

// The value of a currency record in its section. The reader drops one leading ",", so a record whose
// first code is empty gets one more in front; the plain join would lose the empty code and with it
// the place of every other code.
std::string CurrencyRecordValue(const CURRENCY_RECORD& record) {
    if (record.codes.empty() || !record.codes.front().empty()) return JoinStringsAll(record.codes, ",", false);
    std::string value = ",";
    bool first = true;
    for (const std::string& code : record.codes) {
        if (!first) value += ',';
        value += code;
        first = false;
    }
    return value;
}

}  // namespace

void LoadCurrencyRecordsSection(int kind, const char* file, const char* section, const char* defaultText,
                                CURRENCY_RECORD_SET& records) {
    records.clear();
    std::vector<char> entries;
    if (IniSectionExists(file, section)) {
        GetIniSection(file, section, entries);
        if (entries.size() < 2) entries.assign(2, '\0');
    } else {
        const std::string text = defaultText ? defaultText : "";
        entries.assign(text.begin(), text.end());
        entries.push_back('\0');
        entries.push_back('\0');
    }
    ParseCurrencyRecords(kind, entries.data(), records);
}

void ParseCurrencyRecords(int kind, const char* entries, CURRENCY_RECORD_SET& records) {
    if (!entries) return;
    for (const char* entry = entries; *entry; entry += strlen(entry) + 1) {
        const char* equals = strchr(entry, '=');
        if (!equals) continue;

        std::string code(entry, std::min(static_cast<size_t>(equals - entry), kMaxRecordCodeLength));
        TrimString(code, true, true);
        std::string value = equals + 1;
        // The splitter drops a trailing empty item; the extra comma keeps an empty last code.
        if (!value.empty() && value.back() == ',') value += ',';
        std::vector<std::string> items;
        SplitStringToList(&items, value.c_str(), 0, ',', false);

        std::list<std::string> codes;
        if (kind == kFxRolloverMarketSlot) {
            if (items.size() == 4) {
                codes.assign(items.begin(), items.end());
            } else if (items.size() == 2) {
                codes = {items[0], std::string(), items[1], std::string()};
            } else {
                continue;
            }
        } else {
            codes.assign(items.begin(), items.end());
        }
        CURRENCY_RECORD record(kind, code.c_str());
        record.SetCodes(codes);
        records.insert(record);  // of two codes that differ in case only, the first stays
    }
}

void SaveCurrencyRecordsSection(const char* file, const char* section, const CURRENCY_RECORD_SET& records) {
    if (!file || !*file || !section || !*section) return;
    std::map<std::string, std::string> lines;
    for (const CURRENCY_RECORD& record : records) lines[record.code] = CurrencyRecordValue(record);
    WriteMapToIniSection(lines, file, section);
}

