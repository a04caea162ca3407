// The reader of the files users hand the module: whole, tried again while another program holds a file,
// in the encoding its bytes are in.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "framework/support/user_file.h"
#include "held_files.h"
#include "temp_folder.h"

namespace {

using namespace std::string_literals;

class UserFileTest : public testing::Test {
protected:
    TempFolder folder;
};

// A file is read whole, in the encoding its mark names or, without a mark, its bytes are in: UTF-8 that is
// more than ASCII, UTF-16 of either byte order, else the code page, byte for byte.
TEST_F(UserFileTest, AFileIsReadWholeInTheEncodingItsBytesAreIn) {
    // "К001" in the code page, and in the other encodings.
    const std::string code = "\xCA" "001";
    const struct {
        const char* name;
        std::string bytes;
        TEXT_FORM form;
        std::string text;  // in the code page
        bool whole;
        size_t lacking;
    } cases[] = {
        {"code page", code + "=1\r\n", TEXT_FORM::kCodePage, code + "=1\r\n", true, 0},
        {"ASCII", "C002=1\r\n", TEXT_FORM::kCodePage, "C002=1\r\n", true, 0},
        {"a zero byte in the code page", "C002=1\0" "2\r\n"s, TEXT_FORM::kCodePage, "C002=1\0" "2\r\n"s, true, 0},
        {"UTF-8 without a mark", "\xD0\x9A" "001=1", TEXT_FORM::kUtf8, code + "=1", true, 0},
        {"UTF-8 with its mark", "\xEF\xBB\xBF\xD0\x9A" "001=1", TEXT_FORM::kUtf8, code + "=1", true, 0},
        {"UTF-16 without a mark", "\x1A\x04" "0\0" "0\0" "1\0"s, TEXT_FORM::kUtf16Le, code, true, 0},
        {"UTF-16 with the high byte first without a mark", "\x04\x1A\0" "0\0" "0\0" "1"s, TEXT_FORM::kUtf16Be, code,
         true, 0},
        {"UTF-16 with its mark", "\xFF\xFE\x1A\x04" "0\0" "0\0" "1\0"s, TEXT_FORM::kUtf16Le, code, true, 0},
        {"UTF-8 with a character the code page lacks", "\xEF\xBB\xBF" "a\xE2\x9C\x93", TEXT_FORM::kUtf8, "a?", true, 1},
        {"broken UTF-8 with its mark", "\xEF\xBB\xBF" "a\xD0", TEXT_FORM::kUtf8, "a", false, 0},
        {"empty", "", TEXT_FORM::kCodePage, "", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.NewFile("user", ".txt", c.bytes);
        const USER_FILE file = ReadUserFile(path);
        ASSERT_TRUE(file.Read()) << file.error;
        EXPECT_EQ(file.bytes, c.bytes);
        EXPECT_EQ(file.size, static_cast<int64_t>(c.bytes.size()));
        EXPECT_EQ(file.form, c.form);
        bool whole = !c.whole;
        size_t lacking = 99;
        EXPECT_EQ(UserFileText(file, &whole, &lacking).substr(0, c.whole ? std::string::npos : 1), c.text);
        EXPECT_EQ(whole, c.whole);
        if (c.whole) {
            EXPECT_EQ(lacking, c.lacking);
        }
    }
}

// A file another program holds without letting it be read is tried again every half second for 9.5 seconds:
// one let go within them is read, one held longer is not, and says so; the tries end early once the reader
// is no longer wanted.
TEST_F(UserFileTest, AHeldFileIsTriedAgainForNineAndAHalfSeconds) {
    for (const double seconds : {0.5, 4.0, 9.0, 9.5, 12.0}) {
        SCOPED_TRACE(seconds);
        const std::string path = folder.NewFile("held", ".txt", "C002=1");
        HeldFiles held;
        held.Hold(path, seconds);
        const USER_FILE file = ReadUserFile(path);
        if (seconds <= 9.5) {
            EXPECT_TRUE(file.Read()) << file.error;
            EXPECT_EQ(file.bytes, "C002=1");
            EXPECT_EQ(held.Waited(), seconds);
        } else {
            EXPECT_TRUE(file.Held()) << file.error;
            EXPECT_FALSE(file.Read());
            EXPECT_TRUE(file.bytes.empty());
            EXPECT_EQ(held.Waited(), 9.5);
            // Let go, it is read at the next try.
            held.ReleaseAll();
            EXPECT_EQ(ReadUserFile(path).bytes, "C002=1");
        }
    }
    const std::string path = folder.NewFile("held", ".txt", "C002=1");
    HeldFiles held;
    held.Hold(path);
    int asked = 0;
    const USER_FILE file = ReadUserFile(path, kLargestUserFile, [&] { return ++asked == 3; });
    EXPECT_TRUE(file.Held());
    EXPECT_EQ(held.Waited(), 1.0);
}

// The wait is a real one: a file that another thread holds for half a second is read once it lets go.
TEST_F(UserFileTest, AFileHeldForHalfASecondIsReadOnceLetGo) {
    const std::string path = folder.NewFile("held", ".txt", "C002=1");
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    std::thread holder([handle] {
        Sleep(500);
        CloseHandle(handle);
    });
    const DWORD start = GetTickCount();
    const USER_FILE file = ReadUserFile(path);
    const DWORD took = GetTickCount() - start;
    holder.join();
    EXPECT_TRUE(file.Read()) << file.error;
    EXPECT_EQ(file.bytes, "C002=1");
    EXPECT_GE(took, 400u);
    EXPECT_LT(took, 5000u);
}

// A file or folder that is not there, and a file larger than its reader takes, which is not read at all.
TEST_F(UserFileTest, AMissingFileAndOneTooLargeAreNotRead) {
    const USER_FILE missing = ReadUserFile(folder.File("missing.txt"));
    EXPECT_TRUE(missing.Missing());
    EXPECT_EQ(missing.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(ReadUserFile(folder.File("gone\\missing.txt")).Missing());
    EXPECT_TRUE(ReadUserFile("").Missing());
    const std::string path = folder.NewFile("large", ".txt", std::string(100, 'x'));
    const USER_FILE large = ReadUserFile(path, 99);
    EXPECT_EQ(large.error, static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
    EXPECT_EQ(large.size, 100);
    EXPECT_TRUE(large.bytes.empty());
    EXPECT_TRUE(ReadUserFile(path, 100).Read());
}

// A text file's text ends at a zero byte or the end-of-file character; what follows it matters only when
// it is more than blanks, line ends and such characters.
TEST(UserTextEnd, AtAZeroByteOrTheEndOfFileCharacter) {
    const struct {
        std::string text;
        size_t end;
        char ended;
        bool more;
    } cases[] = {
        {"C002=1", std::string::npos, '\0', false},
        {"C002=1\0"s, 6, '\0', false},
        {"C002=1\x1A \t\r\n\0"s, 6, '\x1A', false},
        {"C002=1\0" "2"s, 6, '\0', true},
        {"C002\x1A" "=1", 4, '\x1A', true},
    };
    for (const auto& c : cases) {
        char ended = 'x';
        bool more = !c.more;
        EXPECT_EQ(UserTextEnd(c.text, &ended, &more), c.end) << c.text;
        EXPECT_EQ(ended, c.ended) << c.text;
        EXPECT_EQ(more, c.more) << c.text;
    }
}

}  // namespace
