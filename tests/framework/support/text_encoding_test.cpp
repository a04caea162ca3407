// Text files as users' editors leave them: which encoding a file's bytes are read in, with the mark and
// without it, and the text they give in the code page.
#include <gtest/gtest.h>

#include <string>

#include "framework/support/text_encoding.h"

namespace {

using namespace std::string_literals;

// "Счёт €" in code page 1251.
const std::string kAccount = "\xD1\xF7\xB8\xF2 \x88";

// A user's file is read in UTF-8 or UTF-16 without the encoding's mark when its bytes say so, into the
// same code-page text as with the mark; the settings file's reader goes by the mark alone, as the
// platform does.
TEST(TextEncoding, AUserFileIsReadInTheEncodingItsBytesAreIn) {
    const struct {
        const char* name;
        std::string bytes;
        TEXT_FORM form;  // of a user's file
        TEXT_FORM marked;  // by its mark alone
        std::string text;  // in the code page
    } cases[] = {
        {"plain ASCII", "Dear %CLIENT%\r\n", TEXT_FORM::kCodePage, TEXT_FORM::kCodePage, "Dear %CLIENT%\r\n"},
        {"code page", kAccount + "\r\n%cc", TEXT_FORM::kCodePage, TEXT_FORM::kCodePage, kAccount + "\r\n%cc"},
        {"code page, a sentence", "\xD3\xE2\xE0\xE6\xE0\xE5\xEC\xFB\xE9 \xEA\xEB\xE8\xE5\xED\xF2!",
         TEXT_FORM::kCodePage, TEXT_FORM::kCodePage, "\xD3\xE2\xE0\xE6\xE0\xE5\xEC\xFB\xE9 \xEA\xEB\xE8\xE5\xED\xF2!"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF\xD0\xA1\xD1\x87\xD1\x91\xD1\x82 \xE2\x82\xAC\r\n%cc", TEXT_FORM::kUtf8,
         TEXT_FORM::kUtf8, kAccount + "\r\n%cc"},
        {"UTF-8 without a mark", "\xD0\xA1\xD1\x87\xD1\x91\xD1\x82 \xE2\x82\xAC\r\n%cc", TEXT_FORM::kUtf8,
         TEXT_FORM::kCodePage, kAccount + "\r\n%cc"},
        {"UTF-8 without a mark, a character the code page lacks", "ok \xE2\x9C\x93", TEXT_FORM::kUtf8,
         TEXT_FORM::kCodePage, "ok ?"},
        {"UTF-16 LE with its mark", "\xFF\xFE\x21\x04\x47\x04\x51\x04\x42\x04 \0\xAC\x20\r\0\n\0%\0c\0c\0"s,
         TEXT_FORM::kUtf16Le, TEXT_FORM::kUtf16Le, kAccount + "\r\n%cc"},
        {"UTF-16 LE without a mark", "\x21\x04\x47\x04\x51\x04\x42\x04 \0\xAC\x20\r\0\n\0%\0c\0c\0"s,
         TEXT_FORM::kUtf16Le, TEXT_FORM::kCodePage, kAccount + "\r\n%cc"},
        {"UTF-16 BE without a mark", "\x04\x21\x04\x47\x04\x51\x04\x42\0 \x20\xAC\0\r\0\n\0%\0c\0c"s,
         TEXT_FORM::kUtf16Be, TEXT_FORM::kCodePage, kAccount + "\r\n%cc"},
        {"UTF-16 LE without a mark, one character in ten the code page lacks",
         "D\0e\0a\0r\0 \0c\0l\0i\0e\0n\0t\0 \0\x13\x27"s, TEXT_FORM::kUtf16Le, TEXT_FORM::kCodePage,
         "Dear client ?"},
        // A code-page text with a zero byte reads in UTF-16 as characters of other scripts or as zeros.
        {"code page with a zero byte", "Margin\0 call %cc"s, TEXT_FORM::kCodePage, TEXT_FORM::kCodePage,
         "Margin\0 call %cc"s},
        {"code page with zero bytes at its end", kAccount + "\0\0\0\0"s, TEXT_FORM::kCodePage, TEXT_FORM::kCodePage,
         kAccount + "\0\0\0\0"s},
        {"UTF-16 LE without a mark holding a zero character", "a\0\0\0b\0"s, TEXT_FORM::kCodePage,
         TEXT_FORM::kCodePage, "a\0\0\0b\0"s},
        {"UTF-16 without a mark of an odd length", "a\0b\0c"s, TEXT_FORM::kCodePage, TEXT_FORM::kCodePage,
         "a\0b\0c"s},
        {"broken UTF-8 without a mark", "\xD0\xA1\xD1", TEXT_FORM::kCodePage, TEXT_FORM::kCodePage,
         "\xD0\xA1\xD1"},
        {"empty", "", TEXT_FORM::kCodePage, TEXT_FORM::kCodePage, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UserTextFormOf(c.bytes), c.form);
        EXPECT_EQ(TextFormOf(c.bytes), c.marked);
        bool whole = false;
        const std::wstring wide = DecodedText(c.bytes, UserTextFormOf(c.bytes), &whole);
        EXPECT_TRUE(whole);
        EXPECT_EQ(TextInCodePage(wide), c.text);
    }
}

}  // namespace
