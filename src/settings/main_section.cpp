/*
 * Binds the INI helpers to the one section kMainSection, so that callers name only the settings
 * file and the key. Flags, numbers and short texts pass straight through to those helpers, while
 * list values take a longer path: ReadLongText fetches the whole text, SplitAll cuts it into
 * items, and the code and filter functions work on the result. Nothing is kept between calls, so
 * the functions can be called in whatever order suits the caller.
 */
#include "settings/main_section.h"

#include <algorithm>
#include <utility>

#include "framework/host/plugin_module.h"
#include "framework/host/text_utils.h"
#include "framework/support/ini_file.h"
#include "framework/support/logger.h"
#include "framework/host/module_identity.h"
#include "framework/support/notices.h"
#include "settings/ini_formats.h"

namespace main_section {

bool ReadFlag(const char* file, const char* key, int defaultValue) {
    return ReadIniFlag(kMainSection, key, defaultValue, file);
}
int ReadInt(const char* file, const char* key, int defaultValue) { return ReadIniInt(kMainSection, key, defaultValue, file); }
std::string ReadText(const char* file, const char* key, const char* defaultValue) {
    return ReadIniText(kMainSection, key, defaultValue, file);
}
double ReadTextNumber(const char* file, const char* key, const char* missingText, double fallback,
                      const char* fallbackText) {
    // missingText goes through the same steps as a stored value, so an empty missingText makes an
    // absent key end in fallback.
    const std::string text = ReadText(file, key, missingText);
    if (text.empty()) return fallback;
    return TakeIniNumberText(kMainSection, key, text, fallback, fallbackText ? fallbackText : "");
}
double ReadDouble(const char* file, const char* key, double defaultValue, int precision) {
    return ReadIniDouble(kMainSection, key, defaultValue, precision, file);
}
std::string ReadLongText(const char* file, const char* key) {
    std::vector<char> buffer;
    GetIniString(file, kMainSection, key, buffer);
    // The buffer is taken as a zero-terminated string, so the text ends at the first zero
    // character. An empty vector is handled apart because its data() may be null, which
    // std::string must not be given.
    std::string text = buffer.empty() ? std::string() : std::string(buffer.data());
    TrimString(text, true, true);
    return text;
}

void WriteText(const char* file, const char* key, const std::string& value) {
    WriteIniText(kMainSection, key, value, file);
}
void WriteFlag(const char* file, const char* key, bool value) { WriteIniFlag(kMainSection, key, value, file); }
void WriteInt(const char* file, const char* key, int value) { WriteIniInt(kMainSection, key, value, file); }
void WriteDouble(const char* file, const char* key, double value, int precision) {
    WriteIniDouble(kMainSection, key, value, precision, file);
}

std::string Join(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (const std::string& item : items) {
        // The test looks at the text built so far, not at the position: {"A", "", "B"} with ","
        // gives "A,,B", while {"", "A"} gives "A", because nothing had been written yet.
        if (!text.empty()) text += separator;
        text += item;
    }
    return text;
}
// Items come out in the set's sorted order, so equal sets give equal text.
std::string Join(const std::set<std::string>& items, const char* separator) {
    return Join(std::vector<std::string>(items.begin(), items.end()), separator);
}
std::string Indexed(const char* stem, int index) { return MakeIndexedKey(stem, index); }

void ShowNotice(const std::string& text) {
    PostNotice(text.c_str(), kNoticeError, kNoticeFlagSet, kModuleCaption, "Margin Call", false);
}

std::vector<std::string> SplitAll(const std::string& text, char separator) {
    std::vector<std::string> items;
    SplitStringToList(&items, text.c_str(), -1, separator, true);
    return items;
}

bool SplitCodes(const std::string& value, std::vector<std::string>& codes) {
    // Whatever codes held before is replaced, also when the value is then refused.
    codes = SplitAll(value, ',');
    for (const std::string& code : codes) {
        // A code of 12 characters passes and one of 13 refuses the whole list. Clearing ends the
        // validity of the loop's iterators, so the return has to follow at once.
        if (code.size() > 12) {
            codes.clear();
            return false;
        }
    }
    return true;
}

void RemoveDuplicateCodes(std::vector<std::string>& codes) {
    std::vector<std::string> unique;
    unique.reserve(codes.size());
    for (std::string& code : codes) {
        // The search runs over unique, never over the moved-from strings in codes. For {"A", "B",
        // "A"} the second "A" is found, stays behind in codes and goes away with the swap.
        if (std::find(unique.begin(), unique.end(), code) == unique.end()) unique.push_back(std::move(code));
    }
    codes.swap(unique);
}

void CopyCode(char* target, size_t size, const std::string& text) { CopyTextToBuffer(target, size, text.c_str()); }

void ReadLeverageFilter(const char* file, const char* key, CVantrel_LeverageFilter& filter) {
    const std::string text = ReadLongText(file, key);
    // An absent or blank key leaves the filter as the caller passed it, without parsing or
    // logging.
    if (!text.empty() && !ParseLeverageFilter(filter, SplitAll(text, ','), '.'))
        LogWrite(1, "ReadLeverageFilter", __LINE__, "%s: invalid items dropped from '%s'", key, text.c_str());
}

}  // namespace main_section
