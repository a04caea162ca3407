#include "settings/template_body.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <cstring>
#include <string>
#include <vector>

#include "framework/host/module_identity.h"
#include "framework/host/front_client.h"
#include "framework/host/resources.h"
#include "framework/support/logger.h"
#include "framework/host/text_utils.h"
#include "framework/support/notices.h"
#include "framework/support/text_encoding.h"
#include "resources/resource.h"

namespace {

constexpr size_t kTemplateBodyNoticeSize = 257;

void TemplateBodyShowNotice(const char* text) {
    PostNotice(text, kNoticeError, kNoticeFlagSet, kModuleCaption, "Margin Call", false);
}

// The error text is taken before the file is closed, which may change the thread's last error.
void ShowReadError(const std::string& format, const std::string& fileName, const std::string& errorText) {
    char notice[kTemplateBodyNoticeSize] = {};
    snprintf(notice, sizeof notice, format.c_str(), fileName.c_str(), errorText.c_str());
    TemplateBodyShowNotice(notice);
}

// The file's bytes; false when it cannot be read (said unless quiet), is empty, or is too large (said
// unless quiet). Read as bytes: no byte ends the file early, and line ends are turned into line feeds
// later.
bool ReadFileContent(const std::string& fileName, bool quiet, std::string& content) {
    FILE* file = fopen(fileName.c_str(), "rb");
    if (!file) {
        if (!quiet) ShowReadError(LoadResString(IDS_FILE_OPEN_ERROR), fileName, LastErrorText(true));
        return false;
    }
    // Sizes are 64-bit: a 32-bit one would read a file of 4 GiB and more as its first bytes only.
    if (_fseeki64(file, 0, SEEK_END) != 0) {
        const std::string error = LastErrorText(true);
        fclose(file);
        if (!quiet) ShowReadError("error call fseek(pFile, 0, SEEK_END) for\n\"%s\"\n(\"%s\")", fileName, error);
        return false;
    }
    const int64_t size = _ftelli64(file);
    if (size <= 0) {
        fclose(file);
        return false;
    }
    if (size > kMaxTemplateBodyBytes) {
        fclose(file);
        if (!quiet) {
            TemplateBodyShowNotice(FormatResText(IDS_TEMPLATE_TOO_LARGE, fileName.c_str(), std::to_string(size).c_str(),
                                     std::to_string(kMaxTemplateBodyBytes).c_str())
                           .c_str());
        }
        return false;
    }
    if (_fseeki64(file, 0, SEEK_SET) != 0) {
        const std::string error = LastErrorText(true);
        fclose(file);
        if (!quiet) ShowReadError("error call fseek(pFile, 0, SEEK_SET) for\n\"%s\"\n(\"%s\")", fileName, error);
        return false;
    }

    // The host's memory serves the read; without a host (or when it refuses) a buffer of our own does.
    const uint32_t bufferSize = static_cast<uint32_t>(size) + 1;
    char* buffer = static_cast<char*>(CFrontClient::Alloc(bufferSize));
    std::vector<char> ownBuffer;
    if (!buffer) {
        try {
            ownBuffer.resize(bufferSize);
        } catch (const std::bad_alloc&) {
            fclose(file);
            return false;
        }
        buffer = ownBuffer.data();
    }
    memset(buffer, 0, bufferSize);
    const size_t read = fread(buffer, 1, static_cast<size_t>(size), file);
    fclose(file);
    content.assign(buffer, read);
    if (ownBuffer.empty()) CFrontClient::Free(buffer);
    return true;
}

// A file an editor saved in UTF-8 or UTF-16, with its mark or without, is read in that encoding; the
// notice's text is the code page's, as every other text of the notice is. False, said unless quiet, when
// the content is not in the encoding it looks to be in.
bool ToCodePage(std::string& content, const std::string& fileName, bool quiet) {
    const TEXT_FORM form = UserTextFormOf(content);
    if (form == TEXT_FORM::kCodePage) return true;
    bool whole = true;
    const std::wstring wide = DecodedText(content, form, &whole);
    if (!whole) {
        if (!quiet) {
            TemplateBodyShowNotice(FormatResText(IDS_TEMPLATE_NOT_IN_ENCODING, fileName.c_str(), TextFormName(form),
                                                 TextFormName(form))
                                       .c_str());
        }
        return false;
    }
    size_t lacking = 0;
    content = TextInCodePage(wide, &lacking);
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
    const size_t end = content.find_first_of(std::string("\0\x1A", 2));
    if (end == std::string::npos) return;
    const bool more = content.find_first_not_of(std::string(" \t\r\n\0\x1A", 7), end) != std::string::npos;
    const int line = static_cast<int>(std::count(content.begin(), content.begin() + end, '\n')) + 1;
    char code[3] = {};
    snprintf(code, sizeof code, "%02X", static_cast<unsigned char>(content[end]));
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

std::string ReadTemplateBody(const std::string& fileName, bool quiet) {
    if (fileName.empty()) return {};
    std::string content;
    if (!ReadFileContent(fileName, quiet, content) || !ToCodePage(content, fileName, quiet)) return {};
    CutAtTextEnd(content, fileName, quiet);
    return ReadableLines(content, fileName);
}
