// Text files as users' editors leave them: in the module's code page, or in UTF-8 or UTF-16 (little or
// big end first), with the encoding's mark at the start or, as editors save them today, without it.
#pragma once

#include <string>

enum class TEXT_FORM { kCodePage, kUtf8, kUtf16Le, kUtf16Be };

// The encoding that the file's first bytes mark.
TEXT_FORM TextFormOf(const std::string& bytes);

// The encoding of a text file a user hands over (a message template, a pair file): the one its mark
// names; without a mark, UTF-8 when the bytes are UTF-8 and not plain ASCII (what editors write today; a
// code-page text with letters past ASCII is practically never valid UTF-8), UTF-16 when they hold zero
// bytes and read in UTF-16 of one byte order as a text of the code page's characters but for a few (a
// code-page text with a stray zero byte reads as none), else the code page.
TEXT_FORM UserTextFormOf(const std::string& bytes);

// The encoding's name as a user knows it ("UTF-8", "UTF-16"); empty for the code page.
const char* TextFormName(TEXT_FORM form);

// The characters of the file's bytes, after the mark when they start with it. A sequence the encoding
// does not allow (a broken UTF-8 sequence, an odd last byte or a lone surrogate of UTF-16) is read as the
// platform reads it, and `whole`, when given, says whether there was none.
std::wstring DecodedText(const std::string& bytes, TEXT_FORM form, bool* whole = nullptr);

// The text in the encoding, after its mark when `mark` is set.
std::string EncodedText(const std::wstring& wide, TEXT_FORM form, bool mark);

// The text in the module's code page; a character the code page lacks becomes "?", and `lacking`, when
// given, counts them.
std::string TextInCodePage(const std::wstring& wide, size_t* lacking = nullptr);
