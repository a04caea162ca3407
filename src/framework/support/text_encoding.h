// Text files as users' editors leave them: in the module's code page, or in UTF-8 or UTF-16 (little or
// big end first) with the encoding's mark at the start. The mark alone tells the encoding; a file
// without one is in the code page.
#pragma once

#include <string>

enum class TEXT_FORM { kCodePage, kUtf8, kUtf16Le, kUtf16Be };

// The encoding that the file's first bytes mark.
TEXT_FORM TextFormOf(const std::string& bytes);

// The encoding's name as a user knows it ("UTF-8", "UTF-16"); empty for the code page.
const char* TextFormName(TEXT_FORM form);

// The characters of the file's bytes after the mark. A sequence the encoding does not allow (a broken
// UTF-8 sequence, an odd last byte or a lone surrogate of UTF-16) is read as the platform reads it, and
// `whole`, when given, says whether there was none.
std::wstring DecodedText(const std::string& bytes, TEXT_FORM form, bool* whole = nullptr);

// The text in the encoding, after its mark when `mark` is set.
std::string EncodedText(const std::wstring& wide, TEXT_FORM form, bool mark);

// The text in the module's code page; a character the code page lacks becomes "?", and `lacking`, when
// given, counts them.
std::string TextInCodePage(const std::wstring& wide, size_t* lacking = nullptr);
