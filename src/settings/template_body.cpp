#include "settings/template_body.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <cstring>
#include <string>
#include <vector>

#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "framework/support/logger.h"
#include "framework/host/text_utils.h"
#include "framework/support/notices.h"
#include "framework/support/text_encoding.h"
#include "framework/support/user_file.h"
#include "resources/resource.h"

namespace {

constexpr size_t kTemplateBodyNoticeSize = 257;

void TemplateBodyShowNotice(const char* text) {
    PostNotice(text, kNoticeError, kNoticeFlagSet, kModuleCaption, "Margin Call", false);
}

// The file's bytes, through the reader of the files users hand the module, which waits for a file that
// another program holds; false when it could not be read (said unless quiet, with what is used instead:
// the text read before when `kept` and another program holds it, else no notice goes by it; and `read`
// false: it is read again at its next use), is empty, or is too large (said unless quiet).
bool ReadFileContent(const std::string& fileName, bool quiet, bool kept, USER_FILE& file, bool& read) {
    // A quiet reading, in the background, does not wait for a file another program holds.
    file = ReadUserFile(fileName, kMaxTemplateBodyBytes, nullptr, !quiet);
    read = file.Read() || file.error == ERROR_FILE_TOO_LARGE;
    if (file.error == ERROR_FILE_TOO_LARGE) {
        if (!quiet) {
            TemplateBodyShowNotice(FormatResText(IDS_TEMPLATE_TOO_LARGE, fileName.c_str(),
                                                 std::to_string(file.size).c_str(),
                                                 std::to_string(kMaxTemplateBodyBytes).c_str())
                                       .c_str());
        }
        return false;
    }
    if (!file.Read()) {
        if (!quiet) {
            char notice[kTemplateBodyNoticeSize] = {};
            snprintf(notice, sizeof notice, LoadResString(IDS_FILE_OPEN_ERROR).c_str(), fileName.c_str(),
                     UserFileErrorText(file.error).c_str());
            const std::string instead =
                LoadResString(kept && file.Held() ? IDS_USER_FILE_KEEPS_BEFORE : IDS_USER_FILE_NOTICES_WAIT);
            TemplateBodyShowNotice((std::string(notice) + "\n" + instead).c_str());
        }
        return false;
    }
    return !file.bytes.empty();
}

// A file an editor saved in UTF-8 or UTF-16, with its mark or without, is read in that encoding; the
// notice's text is the code page's, as every other text of the notice is. False, said unless quiet, when
// the content is not in the encoding it looks to be in.
bool ToCodePage(const USER_FILE& file, std::string& content, const std::string& fileName, bool quiet) {
    const TEXT_FORM form = file.form;
    bool whole = true;
    size_t lacking = 0;
    content = UserFileText(file, &whole, &lacking);
    if (!whole) {
        if (!quiet) {
            TemplateBodyShowNotice(FormatResText(IDS_TEMPLATE_NOT_IN_ENCODING, fileName.c_str(), TextFormName(form),
                                                 TextFormName(form))
                                       .c_str());
        }
        return false;
    }
    if (lacking > 0 && !quiet) {
        TemplateBodyShowNotice(FormatResText(IDS_TEMPLATE_CHARS_LACKING, fileName.c_str(),
                                             std::to_string(lacking).c_str(), std::to_string(GetACP()).c_str())
                                   .c_str());
    }
    return true;
}

// A text file ends at a zero byte or at the old end-of-file character: what stands before it is the
// template's text; anything after it but blanks and line ends is said, as it is not sent.
void CutAtTextEnd(std::string& content, const std::string& fileName, bool quiet) {
    char ended = 0;
    bool more = false;
    const size_t end = UserTextEnd(content, &ended, &more);
    if (end == std::string::npos) return;
    const int line = static_cast<int>(std::count(content.begin(), content.begin() + end, '\n')) + 1;
    char code[3] = {};
    snprintf(code, sizeof code, "%02X", static_cast<unsigned char>(ended));
    LogWrite(1, "ReadTemplateBody", __LINE__, "%s: the text ends at the character 0x%s in line %d%s",
             fileName.c_str(), code, line, more ? "; the text after it is left out" : "");
    if (more && !quiet) {
        TemplateBodyShowNotice(
            FormatResText(IDS_TEMPLATE_TEXT_ENDS, fileName.c_str(), code, std::to_string(line).c_str()).c_str());
    }
    content.resize(end);
}

// Line by line: CR LF becomes LF and a stray CR a blank; a line holding another control character is
// left out alone, with its number in the log.
std::string ReadableLines(std::string& content, const std::string& fileName) {
    std::string text;
    text.reserve(content.size());
    char* const data = &content[0];
    const size_t length = content.size();
    int lineNumber = 0;
    for (size_t start = 0; start < length;) {
        const char* end = static_cast<const char*>(memchr(data + start, '\n', length - start));
        const size_t stop = end ? static_cast<size_t>(end - data) : length;
        size_t lineLength = stop - start;
        if (end && lineLength > 0 && data[stop - 1] == '\r') --lineLength;
        for (size_t i = start; i < start + lineLength; ++i) {
            if (data[i] == '\r') data[i] = ' ';
        }
        ++lineNumber;
        const int bad = FindControlCharacter(data + start, lineLength);
        if (bad >= 0) {
            LogWrite(1, "ReadTemplateBody", __LINE__,
                     "%s: line %d holds the character 0x%02X and is left out", fileName.c_str(), lineNumber, bad);
        } else {
            text.append(data + start, lineLength);
            if (end) text += '\n';
        }
        start = stop + 1;
    }
    return text;
}

}  // namespace

std::string ReadTemplateBody(const std::string& fileName, bool quiet, TEMPLATE_FILE_READ* result, bool kept) {
    if (result) *result = TEMPLATE_FILE_READ();
    if (fileName.empty()) return {};
    USER_FILE file;
    bool opened = true;
    std::string content;
    const bool taken =
        ReadFileContent(fileName, quiet, kept, file, opened) && ToCodePage(file, content, fileName, quiet);
    if (result) {
        result->read = opened;
        result->held = file.Held();
    }
    if (!taken) return {};
    CutAtTextEnd(content, fileName, quiet);
    return ReadableLines(content, fileName);
}
