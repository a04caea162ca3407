// The text of an INI file held in memory between the file's encoding and the module's code page: the
// values as the platform's profile reads hand them out.
#include "framework/support/ini_text.h"

#include <algorithm>
#include <cstring>
#include <string>

// Converts text between the file's bytes, the wide form used for parsing and the code page, and
// shapes a value as a profile read returns it. Entry drops a matching pair of quotes and cuts to
// size - 1 characters, so size must be at least 1. Wide and Narrow copy pure ASCII directly and
// otherwise ask the platform for the length before converting.
std::string IniFileInMemory::Text::Entry(const std::string& value, size_t size) {
    const bool quoted =
        value.size() > 1 && (value[0] == '\'' || value[0] == '"') && value.back() == value[0];
    const std::string rest = quoted ? value.substr(1) : value;
    std::string answer = rest.substr(0, size - 1);
    // With "abc" in quotes, rest is abc and the closing quote, 4 characters: size 10 drops that
    // quote and gives abc, while size 3 has already cut to ab.
    if (quoted && size >= rest.size() && !answer.empty()) answer.pop_back();
    return answer;
}

std::wstring IniFileInMemory::Text::Wide(const char* text) {
    if (!text || !*text) return std::wstring();
    const int length = static_cast<int>(strlen(text));
    if (std::all_of(text, text + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::wstring(text, text + length);
    }
    const int size = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    std::wstring wide(size > 0 ? size : 0, L'\0');
    if (size > 0) MultiByteToWideChar(CP_ACP, 0, text, length, &wide[0], size);
    return wide;
}

std::string IniFileInMemory::Text::Narrow(const std::wstring& wide, UINT codePage) {
    if (wide.empty()) return std::string();
    if (std::all_of(wide.begin(), wide.end(), [](wchar_t c) { return c < 0x80; })) {
        return std::string(wide.begin(), wide.end());
    }
    const int length = static_cast<int>(wide.size());
    const int size = WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? size : 0, '\0');
    if (size > 0) WideCharToMultiByte(codePage, 0, wide.data(), length, &text[0], size, nullptr, nullptr);
    return text;
}

// A character the code page lacks comes back from Narrow as a substitute, so the round trip
// differs and the answer is false.
bool IniFileInMemory::Text::Carried(const std::wstring& wide) {
    return std::all_of(wide.begin(), wide.end(), [](wchar_t c) { return c < 0x80; }) ||
           Wide(Narrow(wide).c_str()) == wide;
}

std::string IniFileInMemory::Text::Encoded(const std::wstring& wide) const {
    return m_form == Form::kCodePage ? Narrow(wide) : EncodedText(wide, m_form, false);
}
