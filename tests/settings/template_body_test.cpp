// A message template's file: how its text comes out of the file's bytes, and what is said of a file that
// cannot be read or used whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host_test.h"
#include "settings/template_body.h"
#include "temp_folder.h"

namespace {

// A template is read as bytes. A text file ends at a zero byte or at the old end-of-file character: the
// template's text is what stands before it, and a text after it, which is not sent, is said with the
// file's name and the line. Another control character spoils its own line only, which is left out.
class TemplateBodyTest : public HostTest {
protected:
    void PrepareTest() override { UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US); }
    std::string Read(const std::string& bytes) {
        return ReadTemplateBody(folder.NewFile("body", ".txt", bytes), false);
    }
    // The file of these bytes reads as `text`; the message window says `said` of it after its name, or
    // nothing when it is null. A quiet reload reads the same and says nothing.
    void ExpectRead(const std::string& bytes, const std::string& text, const char* said) {
        const std::string path = folder.NewFile("body", ".txt", bytes);
        const size_t shown = sim.MessageWindow().size();
        EXPECT_EQ(ReadTemplateBody(path, false), text);
        ASSERT_EQ(sim.MessageWindow().size(), shown + (said ? 1 : 0));
        if (said) {
            const HostMessageLine& line = sim.MessageWindow().back();
            EXPECT_EQ(line.text.rfind("Template file\n\"" + path + "\"\n", 0), 0u) << line.text;
            EXPECT_NE(line.text.find(said), std::string::npos) << line.text;
            EXPECT_EQ(line.label, "Margin Call");
        }
        EXPECT_EQ(ReadTemplateBody(path, true), text);
        EXPECT_EQ(sim.MessageWindow().size(), shown + (said ? 1 : 0));
    }
    TempFolder folder;
};

TEST_F(TemplateBodyTest, TheTextEndsWhereATextFileEnds) {
    using namespace std::string_literals;
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
        const char* said;
    } cases[] = {
        {"a zero byte inside a line", "Dear %CLIENT%,\nfunds\0low\nregards\n"s, "Dear %CLIENT%,\nfunds",
         "\"\nholds the character 0x00 in line 2, where a text file ends"},
        {"a zero byte in the first line", "Margin\0 call %cc"s, "Margin", "0x00 in line 1,"},
        {"the end-of-file character", "first\r\nsecond\x1A tail\r\nthird\r\n", "first\nsecond", "0x1A in line 2,"},
        {"the end-of-file character at the end", "first\r\nlast\r\n\x1A", "first\nlast\n", nullptr},
        {"zero bytes after the text", "first\r\nlast\0\0\0\r\n\0\0"s, "first\nlast", nullptr},
        {"a stray CR and a tab", "a\tb\r\nstray\rcr\n", "a\tb\nstray cr\n", nullptr},
        {"another control character", "a\n\x01\nb", "a\nb", nullptr},
        {"an escape sequence", "\x1B[31m\nlast line without end", "last line without end", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRead(c.bytes, c.text, c.said);
    }
}

// A template saved in UTF-8 or UTF-16, with its mark or without, is read in that encoding into the code
// page, the same words as the code page's own bytes give. A text that is not in the encoding its mark
// names is refused and said with the file's name; a character the code page lacks is sent as "?" and said.
TEST_F(TemplateBodyTest, ATemplateIsReadInItsEncodingWithOrWithoutItsMark) {
    using namespace std::string_literals;
    // "Счёт €" in code page 1251.
    const std::string account = "\xD1\xF7\xB8\xF2 \x88";
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
        const char* said;  // what the message window shows besides the file's name; null: nothing
    } cases[] = {
        {"code page", account + "\r\n%cc", account + "\n%cc", nullptr},
        {"UTF-8 without a mark", "\xD0\xA1\xD1\x87\xD1\x91\xD1\x82 \xE2\x82\xAC\r\n%cc", account + "\n%cc", nullptr},
        {"UTF-8 without a mark with characters the code page lacks", "ok \xE2\x9C\x93 \xD0\xA1", "ok ? \xD1", "(1)"},
        {"UTF-16 LE without a mark", "\x21\x04\x47\x04\x51\x04\x42\x04 \0\xAC\x20\r\0\n\0%\0c\0c\0"s, account + "\n%cc",
         nullptr},
        {"UTF-16 BE without a mark", "\x04\x21\x04\x47\x04\x51\x04\x42\0 \x20\xAC\0\r\0\n\0%\0c\0c"s, account + "\n%cc",
         nullptr},
        {"UTF-8", "\xEF\xBB\xBF\xD0\xA1\xD1\x87\xD1\x91\xD1\x82 \xE2\x82\xAC\r\n%cc", account + "\n%cc", nullptr},
        {"UTF-16 LE", "\xFF\xFE\x21\x04\x47\x04\x51\x04\x42\x04 \0\xAC\x20\r\0\n\0%\0c\0c\0"s, account + "\n%cc",
         nullptr},
        {"UTF-16 BE", "\xFE\xFF\x04\x21\x04\x47\x04\x51\x04\x42\0 \x20\xAC\0\r\0\n\0%\0c\0c"s, account + "\n%cc",
         nullptr},
        {"UTF-16 with a control character", "\xFF\xFE" "a\0\n\0b\0\x01\0\n\0c\0"s, "a\nc", nullptr},
        {"UTF-8 with characters the code page lacks", "\xEF\xBB\xBFok \xE2\x9C\x93 \xF0\x9F\x98\x80", "ok ? ?",
         "(2)"},
        {"broken UTF-8", "\xEF\xBB\xBF\xD0\xA1\xD1", "", "UTF-8"},
        {"UTF-16 of an odd length", "\xFF\xFE\x21\x04\x47", "", "UTF-16"},
        {"UTF-16 with a lone surrogate", "\xFF\xFE\x3D\xD8" "a\0"s, "", "UTF-16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRead(c.bytes, c.text, c.said);
    }
}

TEST_F(TemplateBodyTest, MutatedTemplatesKeepTheirIntactLines) {
    std::vector<std::string> lines;
    for (int i = 0; i < 12; ++i) lines.push_back("line " + std::to_string(i) + " of %CLIENT%\t%FIRM%");
    std::mt19937 random(4120);
    for (int round = 0; round < 300; ++round) {
        const size_t spoiled = random() % lines.size();
        std::string bytes, expected;
        bool ended = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string line = lines[i];
            if (i == spoiled) {
                char c;
                do c = static_cast<char>(random() % 32); while (c == '\t' || c == '\n' || c == '\r');
                const size_t at = random() % (line.size() + 1);
                line.insert(at, 1, c);
                // A zero byte or the end-of-file character ends the text; another spoils its line only.
                ended = c == '\0' || c == '\x1A';
                if (ended) expected += line.substr(0, at);
            } else if (!ended) {
                expected += line + "\n";
            }
            bytes += line + (round % 2 ? "\r\n" : "\n");
        }
        ASSERT_EQ(Read(bytes), expected) << round;
    }
}

// A template larger than a notice holds is refused and said, whatever its size: past 4 GiB a size taken
// in 32 bits would read the file as its first bytes. The files are sparse: their size costs no disk.
TEST_F(TemplateBodyTest, ATemplateLargerThanANoticeHoldsIsRefusedAndSaid) {
    const struct {
        const char* name;
        int64_t size;
        bool read;
    } cases[] = {
        {"as large as a notice holds", kMaxTemplateBodyBytes, true},
        {"a byte larger", kMaxTemplateBodyBytes + 1, false},
        {"4 GiB and 100 bytes", (int64_t(1) << 32) + 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A line of text, then zero bytes up to the size, where the text ends.
        const std::string path = folder.NewFile("body", ".txt", "Demand\r\n");
        HANDLE file =
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        LARGE_INTEGER end;
        end.QuadPart = c.size;
        ASSERT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(file));
        CloseHandle(file);
        const size_t messages = sim.MessageWindow().size();
        EXPECT_EQ(ReadTemplateBody(path, false), c.read ? "Demand\n" : "");
        if (c.read) {
            EXPECT_EQ(sim.MessageWindow().size(), messages);
        } else {
            ASSERT_EQ(sim.MessageWindow().size(), messages + 1);
            const std::string& text = sim.MessageWindow().back().text;
            EXPECT_NE(text.find(path), std::string::npos) << text;
            EXPECT_NE(text.find("is " + std::to_string(c.size) + " bytes long"), std::string::npos) << text;
            // A quiet reload says nothing, and refuses all the same.
            EXPECT_EQ(ReadTemplateBody(path, true), "");
            EXPECT_EQ(sim.MessageWindow().size(), messages + 1);
        }
        DeleteFileA(path.c_str());
    }
}

}  // namespace
