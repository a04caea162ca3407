#include "settings/main_section.h"

#include "framework/host/text_utils.h"
#include "framework/support/ini_file.h"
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
    const std::string text = ReadText(file, key, missingText);
    double value = fallback;
    if (!text.empty() && !ReadsAsIniNumber(text.c_str(), &value)) {
        NoteUnreadableIniValue(kMainSection, key, text, kIniNumber, fallbackText);
        value = fallback;
    }
    return value;
}
double ReadDouble(const char* file, const char* key, double defaultValue, int precision) {
    return ReadIniDouble(kMainSection, key, defaultValue, precision, file);
}
std::string ReadLongText(const char* file, const char* key) {
    std::vector<char> buffer;
    GetIniString(file, kMainSection, key, buffer);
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
        if (!text.empty()) text += separator;
        text += item;
    }
    return text;
}
std::string Join(const std::set<std::string>& items, const char* separator) {
    return Join(std::vector<std::string>(items.begin(), items.end()), separator);
}
std::string Indexed(const char* stem, int index) { return MakeIndexedKey(stem, index); }

}  // namespace main_section
