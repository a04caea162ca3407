// Message templates: a template file's whole content becomes the body of a notice.
#pragma once

#include <cstdint>
#include <string>

// The largest template a notice takes: its body goes whole into an e-mail, a UID file and the manual
// sending's window, and is read again at every reload. A larger file is refused.
constexpr int64_t kMaxTemplateBodyBytes = 1 << 20;

// The file's text in the module's code page, read through the reader of the files users hand the module
// (user_file.h), which waits for a file another program holds: in UTF-8 or UTF-16 when the file is in that
// encoding, with its mark or without (a character the code page lacks becomes "?", which is said), else as
// the code page's bytes. The text ends at a zero byte or the end-of-file character 0x1A (a text after it
// is said). CR LF line ends become line feeds and any other carriage return a blank; a line holding
// another control character but tab is left out (its number logged), the others stay. Empty for an empty
// name, an empty file, a file larger than kMaxTemplateBodyBytes, a file whose text is not in the encoding
// its mark names, and any failure, which is shown in the host's message window unless quiet. A quiet
// reading (a reading again in the background) tries a file another program holds once, without waiting
// for it. `result`, when given, tells a file that could not be read at all (not there, held past the
// wait), whose template is to be read again at its next use; what is said of one held says what is used
// until then: the text read before when `kept` (there is one), else nothing (no notice goes by it).
struct TEMPLATE_FILE_READ {
    bool read = true;
    bool held = false;  // held by another program past the reader's wait: the text read before stays
};
std::string ReadTemplateBody(const std::string& fileName, bool quiet, TEMPLATE_FILE_READ* result = nullptr,
                             bool kept = false);
