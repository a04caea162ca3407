// INI file functions on real files in a folder of the test's own, and the long-value readers of the
// themed-controls stand-in that they rely on.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "framework/support/ini_file.h"
#include "platform/vazozu.h"
#include "temp_folder.h"

namespace {

class IniFileTest : public testing::Test {
protected:
    std::string Write(const std::string& content, const std::string& name = "test.ini") {
        const std::string path = folder.File(name);
        WriteFileBytes(path, content);
        return path;
    }

    TempFolder folder;
};

std::string ListText(const std::vector<char>& buffer, DWORD length) { return std::string(buffer.data(), length); }

// A text as a file in UTF-16 (little-endian unless `bigEndian`) or UTF-8, with the encoding's mark unless
// `mark` is false.
std::string Utf16(const std::wstring& text, bool mark = true, bool bigEndian = false) {
    std::string bytes = !mark ? "" : bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (wchar_t c : text) {
        const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}
std::string Utf8(const std::wstring& text, bool mark = true) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
    return (mark ? "\xEF\xBB\xBF" : "") + bytes;
}
// A text with a zero character for each '@'.
template <class Text>
Text Zeros(Text text) {
    for (auto& c : text) {
        if (c == '@') c = '\0';
    }
    return text;
}

// ----- sections -----------------------------------------------------------------------------------

struct EnsureCase {
    std::string content;
    const char* section;
    std::string expected;
};

class EnsureSection : public IniFileTest, public testing::WithParamInterface<EnsureCase> {};

// On the file, and on its text held in memory and then stored, alike; in the file's own encoding, where
// the platform finds the header and puts keys under it.
TEST_P(EnsureSection, AppendsAHeaderOnlyWhenTheSectionIsMissing) {
    const EnsureCase c = GetParam();
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held in memory" : "on the file");
        const std::string file = folder.NewFile("ensure", ".ini", c.content);
        if (held) {
            IniFileInMemory text(file.c_str());
            EXPECT_TRUE(EnsureIniSection(file.c_str(), c.section));
            EXPECT_TRUE(IniSectionExists(file.c_str(), c.section));
            EXPECT_EQ(text.Store(), 0u);
        } else {
            EXPECT_TRUE(EnsureIniSection(file.c_str(), c.section));
        }
        EXPECT_EQ(ReadFileBytes(file), c.expected);
        EXPECT_TRUE(IniSectionExists(file.c_str(), c.section));
        // The header that was added takes keys like any other.
        EXPECT_TRUE(WritePrivateProfileStringA(c.section, "added", "1", file.c_str()));
        EXPECT_EQ(GetPrivateProfileIntA(c.section, "added", 0, file.c_str()), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, EnsureSection,
    testing::ValuesIn(std::vector<EnsureSection::ParamType>{
        EnsureCase{"[Old]\r\na=1\r\n", "New", "[Old]\r\na=1\r\n\r\n[New]"},
        EnsureCase{"[Old]\r\na=1", "New", "[Old]\r\na=1\r\n\r\n[New]"},
        EnsureCase{"", "New", "[New]"},
        EnsureCase{"[Old]\r\na=1\r\n", "old", "[Old]\r\na=1\r\n"},
        EnsureCase{"[Клиенты]\r\n", "КЛИЕНТЫ", "[Клиенты]\r\n"},
        EnsureCase{"[USD,EUR]\r\n", "USD,EUR", "[USD,EUR]\r\n"},
        EnsureCase{"[USD,EUR]\r\n", "USD", "[USD,EUR]\r\n\r\n[USD]"},
        EnsureCase{Utf16(L"[Old]\r\na=\u4E2D\r\n"), "New", Utf16(L"[Old]\r\na=\u4E2D\r\n\r\n[New]")},
        EnsureCase{Utf16(L"[Old]\r\na=1", true, true), "New", Utf16(L"[Old]\r\na=1\r\n\r\n[New]", true, true)},
        EnsureCase{Utf16(L""), "New", Utf16(L"[New]")},
        EnsureCase{Utf8(L"[Old]\r\na=J\u00FCrgen"), "New", Utf8(L"[Old]\r\na=J\u00FCrgen\r\n\r\n[New]")}}));

TEST_F(IniFileTest, SectionCannotBeAddedWithoutAFileOrAName) {
    const std::string missing = folder.File("missing.ini");
    EXPECT_FALSE(EnsureIniSection(missing.c_str(), "New"));
    EXPECT_FALSE(FileExists(missing));
    const std::string file = Write("a=1\r\n");
    EXPECT_FALSE(EnsureIniSection(file.c_str(), ""));
    EXPECT_FALSE(EnsureIniSection(file.c_str(), nullptr));
    EXPECT_FALSE(EnsureIniSection(nullptr, "New"));
    EXPECT_EQ(ReadFileBytes(file), "a=1\r\n");
}

TEST_F(IniFileTest, SectionNamesInFileOrder) {
    const std::string file = Write("[B]\r\nx=1\r\n[a]\r\n[Счета]\r\n");
    std::vector<char> names;
    ASSERT_TRUE(ReadIniSectionNames(file.c_str(), names));
    EXPECT_EQ(std::string(names.data(), names.size()), std::string("B\0a\0Счета\0\0", 11));
    for (const char* name : {"", static_cast<const char*>(nullptr)}) {
        EXPECT_FALSE(ReadIniSectionNames(name, names));
        ASSERT_FALSE(names.empty());
        EXPECT_STREQ(names.data(), "");
    }
    EXPECT_FALSE(IniSectionExists(file.c_str(), "C"));
    EXPECT_FALSE(IniSectionExists(folder.File("missing.ini").c_str(), "B"));
}

TEST_F(IniFileTest, LongListOfSectionNamesIsReadWhole) {
    std::string content;
    const int count = 12000;  // about 130,000 characters of names
    for (int i = 0; i < count; ++i) content += "[Section" + std::to_string(100000 + i) + "]\r\n";
    const std::string file = Write(content);
    std::vector<char> names;
    ASSERT_TRUE(ReadIniSectionNames(file.c_str(), names));
    EXPECT_EQ(names.size(), count * 14u + 1);
    EXPECT_TRUE(IniSectionExists(file.c_str(), "section111999"));
}

// ----- values and whole sections ------------------------------------------------------------------

TEST_F(IniFileTest, ValueOfAnyLength) {
    const std::string value(5000, 'v');
    const std::string file = Write("[S]\r\nshort=abc\r\nlong=" + value + "\r\nempty=\r\n");
    std::vector<char> buffer;
    EXPECT_EQ(GetIniString(file.c_str(), "S", "long", buffer), 5000u);
    EXPECT_EQ(std::string(buffer.data()), value);
    EXPECT_EQ(GetIniString(file.c_str(), "S", "short", buffer), 3u);
    EXPECT_STREQ(buffer.data(), "abc");

    struct Missing {
        const char* file;
        const char* section;
        const char* key;
    };
    const std::string missingFile = folder.File("missing.ini");
    for (const Missing& m : {Missing{file.c_str(), "S", "empty"}, Missing{file.c_str(), "S", "none"},
                             Missing{file.c_str(), "T", "long"}, Missing{missingFile.c_str(), "S", "long"},
                             Missing{file.c_str(), "", "long"}, Missing{file.c_str(), "S", nullptr},
                             Missing{nullptr, "S", "long"}}) {
        buffer.assign(3, 'x');
        EXPECT_EQ(GetIniString(m.file, m.section, m.key, buffer), 0u)
            << (m.section ? m.section : "(null)") << " " << (m.key ? m.key : "(null)");
        // Still an empty text to a caller that reads the buffer whatever the answer.
        ASSERT_FALSE(buffer.empty());
        EXPECT_STREQ(buffer.data(), "");
    }
}

TEST_F(IniFileTest, WholeSectionOfAnyLength) {
    std::string content = "[Small]\r\na=1\r\nb = two\r\n[Big]\r\n";
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string line = "key" + std::to_string(i) + "=" + std::string(50, 'x');
        content += line + "\r\n";
        expected += line + '\0';
    }
    const std::string file = Write(content);
    std::vector<char> buffer;
    DWORD length = GetIniSection(file.c_str(), "Big", buffer);
    EXPECT_GT(length, 100000u);
    EXPECT_EQ(ListText(buffer, length), expected);

    length = GetIniSection(file.c_str(), "small", buffer);
    EXPECT_EQ(ListText(buffer, length), std::string("a=1\0b=two\0", 10));
    const std::string missingFile = folder.File("missing.ini");
    for (const char* section : {"None", "", static_cast<const char*>(nullptr)}) {
        for (const char* name : {file.c_str(), missingFile.c_str(), static_cast<const char*>(nullptr)}) {
            buffer.assign(3, 'x');
            EXPECT_EQ(GetIniSection(name, section, buffer), 0u) << (section ? section : "(null)");
            // An empty list: its first string is already the empty one that ends it.
            ASSERT_FALSE(buffer.empty());
            EXPECT_STREQ(buffer.data(), "");
        }
    }
}

// The growing reads rely on the readers' signs of a cut answer.
TEST_F(IniFileTest, LongReadersMarkACutAnswer) {
    const std::string file = Write("[S]\r\nk=abcdef\r\nm=1\r\n");
    char value[4] = {'?', '?', '?', '?'};
    EXPECT_EQ(YGetPrivateProfileString(file.c_str(), "S", "k", "", value, sizeof value), 3u);
    EXPECT_STREQ(value, "abc");
    EXPECT_EQ(YGetPrivateProfileString(file.c_str(), "S", "x", "dflt", value, sizeof value), 3u);
    EXPECT_STREQ(value, "dfl");

    char section[8];
    memset(section, '?', sizeof section);
    EXPECT_EQ(YGetPrivateProfileSection(file.c_str(), "S", section, sizeof section), 6u);
    EXPECT_EQ(std::string(section, 8), std::string("k=abcd\0\0", 8));
    char whole[16];
    EXPECT_EQ(YGetPrivateProfileSection(file.c_str(), "S", whole, sizeof whole), 13u);
    EXPECT_EQ(std::string(whole, 14), std::string("k=abcdef\0m=1\0\0", 14));
}

// ----- doubles ------------------------------------------------------------------------------------

struct DoubleCase {
    const char* stored;  // null: no key
    double defaultValue;
    double expected;
};

class IniDoubles : public IniFileTest, public testing::WithParamInterface<DoubleCase> {};

TEST_P(IniDoubles, ReadWithAPointAsDecimalSeparator) {
    const DoubleCase c = GetParam();
    const std::string file = Write(c.stored ? std::string("[S]\r\nv=") + c.stored + "\r\n" : "[S]\r\n");
    EXPECT_DOUBLE_EQ(ReadIniDouble("S", "v", c.defaultValue, 2, file.c_str()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Values, IniDoubles,
                         // A value that does not start with a finite number with '.' takes the default; one
                         // written with a comma reads as its whole part only.
                         testing::Values(DoubleCase{nullptr, 1.5, 1.5}, DoubleCase{nullptr, -1.239, -1.24},
                                         DoubleCase{"37.5", 50, 37.5}, DoubleCase{"12,75", 50, 12},
                                         DoubleCase{"", 50, 0}, DoubleCase{"abc", 50, 50},
                                         DoubleCase{"1e50", 0, 1e50}, DoubleCase{"nan", 50, 50},
                                         DoubleCase{" -2.5 ", 50, -2.5}, DoubleCase{"inf", 50, 50}));

// Flags and integers are read as the platform's integer read takes them, numbers as the C library's
// conversion takes the start of their text. With a check of its thread alive, a value of which only the
// start was read is noted with what was read, and a value that does not start with a number of its kind
// is noted with the default it took, each once per key; a missing or empty key and a value read whole are
// not noted. Without a check the reads are the same.
TEST_F(IniFileTest, NumbersAreReadAsThePlatformReadsThemAndWhatWasLeftIsNoted) {
    const struct {
        const char* value;  // null: no key
        IniValueKind kind;  // read with the default 1 (a flag), 5 (an integer) or 5.00 (a number)
        double read;
        const char* noted;  // "": nothing
    } cases[] = {
        {"587 ; submission port", kIniInteger, 587, "in part: 587"},
        {"1 ; bcc", kIniFlag, 1, "in part: 1"},
        {"0x12C", kIniInteger, 300, ""},
        {"0X12C", kIniInteger, 0, "in part: 0"},
        {"0x", kIniInteger, 0, "in part: 0"},
        {"1.0", kIniFlag, 1, "in part: 1"},
        {"0.9", kIniFlag, 0, "in part: 0"},
        {" -7 ", kIniInteger, -7, ""},
        {"\t 0o17", kIniInteger, 15, ""},
        {"+0b101", kIniInteger, 5, ""},
        {"12abc", kIniInteger, 12, "in part: 12"},
        {"587\xA0", kIniInteger, 587, "in part: 587"},
        {"4294967295", kIniInteger, -1, ""},  // as the platform keeps a 32-bit value
        {"-2147483648", kIniInteger, INT_MIN, ""},
        {"yes", kIniFlag, 1, "not read: 1"},
        {"\xA0" "5", kIniInteger, 5, "not read: 5"},
        {"99999999999", kIniInteger, 5, "not read: 5"},
        {"-2147483649", kIniInteger, 5, "not read: 5"},
        {"-", kIniInteger, 5, "not read: 5"},
        {"", kIniInteger, 5, ""},
        {nullptr, kIniFlag, 1, ""},
        {"5000,50", kIniNumber, 5000, "in part: 5000"},
        {"0.002%", kIniNumber, 0.002, "in part: 0.002"},
        {"1.5\xA0", kIniNumber, 1.5, "in part: 1.5"},
        {" -2.5 ", kIniNumber, -2.5, ""},
        {"nan", kIniNumber, 5, "not read: 5.00"},
        {"inf", kIniNumber, 5, "not read: 5.00"},
        {"abc", kIniNumber, 5, "not read: 5.00"},
        {"", kIniNumber, 0, ""},
        {nullptr, kIniNumber, 5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(no key)");
        const std::string file = folder.NewFile("numbers", ".ini", c.value ? std::string("[S]\r\nv=") + c.value + "\r\n" : "[S]\r\n");
        auto read = [&] {
            switch (c.kind) {
                case kIniFlag: return ReadIniFlag("S", "v", 1, file.c_str()) ? 1.0 : 0.0;
                case kIniInteger: return static_cast<double>(ReadIniInt("S", "v", 5, file.c_str()));
                default: return ReadIniDouble("S", "v", 5, 2, file.c_str());
            }
        };
        EXPECT_EQ(read(), c.read);
        IniReadCheck check;
        for (int i = 0; i < 2; ++i) EXPECT_EQ(read(), c.read);
        std::string noted;
        for (const IniReadCheck::Unreadable& u : check.Found()) {
            EXPECT_EQ(u.section + "/" + u.key + "=" + u.value + " " + std::to_string(u.kind),
                      "S/v=" + std::string(c.value ? c.value : "") + " " + std::to_string(c.kind));
            noted += (u.inPart ? "in part: " : "not read: ") + u.taken;
        }
        EXPECT_EQ(noted, c.noted);
        // What the module reads of a value that starts with a number, the platform's readers read too.
        if (c.value && strncmp(c.noted, "not", 3) != 0 && *c.value) {
            char text[64] = {};
            GetPrivateProfileStringA("S", "v", "", text, sizeof text, file.c_str());
            const double platform = c.kind == kIniNumber ? atof(text)
                                  : static_cast<int>(GetPrivateProfileIntA("S", "v", 5, file.c_str()));
            EXPECT_EQ(c.kind == kIniFlag ? platform != 0 : platform, c.read);
        }
    }
}

// A double reads back as the value written: with its decimals when they hold it and the text fits a
// field, else in the shortest exponent form that holds it.
TEST_F(IniFileTest, DoublesReadBackAsTheValueWritten) {
    struct Case {
        double value;
        int precision;
        const char* text;
    } cases[] = {
        {1.5, 2, "1.50"},     {37.25, 0, "37.25"},  {3.14159, 2, "3.14159"},  {0.1, 4, "0.1000"},
        {1e50, 2, "100000000000000007629769841091887003294964970946560.00"},  {1e64, 2, "1e+64"},   {1e308, 2, "1e+308"},     {-1e308, 0, "-1e+308"},
        {5e-324, 2, "4.94065645841247e-324"},         {1.0 / 3, 2, "0.3333333333333333"},
        {123456.789, 6, "123456.789000"},              {-0.0, 2, "-0.00"},
    };
    for (const Case& c : cases) {
        const std::string file = folder.NewFile("doubles", ".ini", "");
        EXPECT_TRUE(WriteIniDouble("S", "v", c.value, c.precision, file.c_str()));
        char text[128] = {};
        GetPrivateProfileStringA("S", "v", "", text, sizeof text, file.c_str());
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(ReadIniDouble("S", "v", 7, c.precision, file.c_str()), c.value) << c.text;
        EXPECT_EQ(FormatIniDouble(c.value, c.precision), c.text);
    }
    EXPECT_FALSE(WriteIniDouble("S", nullptr, 1, 2, folder.File("x.ini").c_str()));
}

// Values written before in the long fixed form (1e308 with two decimals is 312 characters) are read
// whole, so they no longer drift on every load and save.
TEST_F(IniFileTest, LongDoublesOfEarlierFilesAreReadWhole) {
    char longText[400];
    snprintf(longText, sizeof longText, "%.2f", 1e308);
    ASSERT_GT(strlen(longText), 300u);
    const std::string file = folder.NewFile("old", ".ini", std::string("[S]\r\nv=") + longText + "\r\nw=1e64\r\n");
    EXPECT_EQ(ReadIniDouble("S", "v", 0, 2, file.c_str()), 1e308);
    EXPECT_EQ(ReadIniDouble("S", "w", 0, 2, file.c_str()), 1e64);
}

// Values damaged at random, one key at a time: no crash, no hang, and every other value reads back
// as written.
TEST_F(IniFileTest, MutatedDoublesKeepTheOtherValues) {
    const double values[] = {1e308, -0.1, 3.14159, 1e64, 42, 5e-324};
    std::mt19937 random(4123);
    for (int round = 0; round < 100; ++round) {
        const size_t spoiled = random() % 6;
        std::string content = "[S]\r\n";
        for (size_t i = 0; i < 6; ++i) {
            std::string text = FormatIniDouble(values[i], 2);
            if (i == spoiled) {
                const size_t at = random() % text.size();
                switch (round % 3) {
                    case 0: text[at] = static_cast<char>(32 + random() % 95); break;
                    case 1: text.insert(at, std::string(1 + random() % 5000, static_cast<char>('0' + random() % 10))); break;
                    default: text.erase(at);
                }
            }
            content += "v" + std::to_string(i) + "=" + text + "\r\n";
        }
        const std::string file = folder.NewFile("mutated", ".ini", content);
        for (size_t i = 0; i < 6; ++i) {
            const double read = ReadIniDouble("S", ("v" + std::to_string(i)).c_str(), 0, 2, file.c_str());
            if (i != spoiled) {
                ASSERT_EQ(read, values[i]) << round;
            }
        }
    }
}

// ----- writes -------------------------------------------------------------------------------------

// A line end written into a section name, key or value would end its line there and start keys or whole
// sections of its own: such a write is refused and noted as a failed one, and the file stays as it was.
// Every other text is written as it stands.
TEST_F(IniFileTest, WritesHoldingALineEndAreRefusedTheRestWrittenAsTheyStand) {
    const std::string before = "[S]\r\nkey=old\r\n";
    const struct {
        const char* section;
        const char* key;
        const char* value;
        const char* line;  // the key's line the file ends with; null: refused
    } cases[] = {
        {"S", "key", "x\r\n[Vantrel2]\r\nSaveMCToDB=1", nullptr},
        {"S", "key", "x\nSaveMCToDB=1", nullptr},
        {"S", "key", "x\r", nullptr},
        {"S", "key\r\n[P]\r\nk", "1", nullptr},
        {"S]\r\n[P", "key", "1", nullptr},
        {"S", "key", "a=b;c,d [e] \"f\" 'g' %s%n \t\xCA\xEE\xE4", "key=a=b;c,d [e] \"f\" 'g' %s%n \t\xCA\xEE\xE4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string file = Write(before);
        IniWriteCheck check;
        EXPECT_EQ(WriteIniString(c.section, c.key, c.value, file.c_str()) != FALSE, c.line != nullptr);
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str());
        if (c.line) {
            EXPECT_EQ(check.Error(), 0u);
            EXPECT_EQ(ReadFileBytes(file), "[S]\r\n" + std::string(c.line) + "\r\n");
        } else {
            EXPECT_EQ(check.Error(), static_cast<DWORD>(ERROR_INVALID_DATA));
            EXPECT_EQ(ReadFileBytes(file), before);
        }
    }
    // A whole section is written only when none of its entries breaks a line.
    const std::string file = Write(before);
    IniWriteCheck check;
    const char planted[] = "a=1\0b=2\r\n[P]\0";
    EXPECT_FALSE(WriteIniSectionValues("S", planted, file.c_str()));
    EXPECT_EQ(check.Error(), static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_EQ(ReadFileBytes(file), before);
}

// ----- the file's text held in memory -------------------------------------------------------------

// Files whose reading the platform has rules for: quotes, blanks, case, keys and sections twice, lines
// without "=", comments, headers without their bracket or with text after it, line ends of every kind,
// the code page's letters, values longer than a buffer, a text in UTF-8 with its mark; zero bytes (a line
// of them as a crash leaves, before a value, inside one, before a header); texts in UTF-16 and UTF-8 with
// letters the code page has not.
std::vector<std::string> PlatformFiles() {
    const std::wstring foreign =
        L"[S]\r\nPath=C:\\Users\\J\u00FCrgen\\report.txt\r\nTitle=\u4E2D\u6587\r\n; \u00E9t\u00E9\r\n"
        L"key=\u0141ukasz\r\n  Key = \u043A\u043E\u0434 \r\n[\u041A\u043B\u0438\u0435\u043D\u0442\u044B]\r\n"
        L"\u043A\u043E\u0434=2\r\n[T]\r\nc=\u00A0\r\n";
    return {
        "",
        "a=1",
        "lead=1\r\n[S]\r\n  Key  =   spaced value  \t\r\n",
        "[S]\r\nq1=\"quoted\"\r\nq2='single'\r\nq3=\"open\r\nq4=\"\"\r\nq5=\"\r\nq6=\"mixed'\r\nq7= \"x\" \r\n",
        "[S]\r\nkey=first\r\nKEY=second\r\n[s]\r\nkey=third\r\nother=4\r\n",
        "[S]\r\nbare\r\n;comment=1\r\n=nameless\r\n=again\r\nkey==x=y\r\n\r\n  \r\n[S2]\r\n=first\r\n",
        "[ S ]\r\nkey=1\r\n[S\r\nkey=2\r\n[S]tail\r\nkey=3\r\n[]\r\nkey=4\r\n[S2]]\r\nkey=5\r\n",
        "[S]\nunix=1\n\n\nnext=2\rmac=3\r\n\r\n\r\nlast=4",
        "[\xCA\xEB\xE8\xE5\xED\xF2\xFB]\r\n\xCA\xEE\xE4=\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n\xEA\xEE\xE4=2\r\n",
        "[S]\r\nnbsp=\xA0value\xA0\r\n\x1A\r\nint1= 42x\r\nint2=0x1F\r\nint3=-7\r\nint4=\r\nint5=+0b101\r\n"
        "int6=4294967297\r\nint7=\t 0o17\r\n",
        "[S]\r\nlong=" + std::string(3000, 'x') + "\r\nquoted=\"" + std::string(1100, 'q') + "\"\r\n",
        "\xEF\xBB\xBF[S]\r\nutf=\xD0\x9A\xD0\xBE\xD0\xB4\r\n",
        Zeros<std::string>("[S]\r\nkey=1\r\n@@@@@@\r\nnext=2\r\nc=@587\r\nd=5@8\r\n@[T]\r\ne=1\r\n@@\r\n=x\r\n[T@x]\r\n"
              "last=4\x98\r\n@@@"),
        Utf16(foreign),
        Utf16(foreign, true, true),
        Utf8(foreign),
        Utf16(Zeros<std::wstring>(L"[S]\r\nkey=1\r\n@@@\r\nnext=2\r\nc=@7\r\n")),
    };
}

// What every kind of read answers for one file, section and key: the module's reads (`platform` false), or
// the platform's own profile functions and the stand-in's long readers asked what each of them asks.
std::string Answers(const std::string& file, const char* section, const char* key, bool platform) {
    std::string answers;
    for (const char* defaultValue : {"def  ", "\"quoted default\""}) {
        for (DWORD size : {1024u, 4u, 6u}) {
            char buffer[1024];
            memset(buffer, '#', sizeof buffer);
            const DWORD length = platform
                                     ? GetPrivateProfileStringA(section, key, defaultValue, buffer, size, file.c_str())
                                     : GetIniProfileString(section, key, defaultValue, buffer, size, file.c_str());
            answers += std::to_string(length) + ":" + std::string(buffer, strnlen(buffer, size)) + "|";
        }
    }
    if (!platform) {
        answers += std::to_string(GetIniProfileInt(section, key, 77, file.c_str())) + "|";
        answers += std::to_string(ReadIniInt(section, key, 5, file.c_str())) + "|" + ReadIniText(section, key, "-", file.c_str());
        std::vector<char> buffer;
        const DWORD length = GetIniString(file.c_str(), section, key, buffer);
        return answers + "|" + std::to_string(length) + ":" + buffer.data();
    }
    answers += std::to_string(GetPrivateProfileIntA(section, key, 77, file.c_str())) + "|";
    // The integer read takes the value's leading integer, the default for a missing or empty value or one
    // without; the text read takes the value into 1023 characters.
    // Neither reads a nameless section or key.
    const bool named = *section && *key;
    static const char kMissing[] = "\x01missing";
    char value[4096] = {};
    if (named) GetPrivateProfileStringA(section, key, kMissing, value, sizeof value, file.c_str());
    long long integer = 5;
    if (named && strcmp(value, kMissing) != 0 && *value && ReadIniIntegerText(value, &integer) == kIniNotRead) {
        integer = 5;
    }
    char text[1024] = "-";
    if (named) GetPrivateProfileStringA(section, key, "-", text, sizeof text, file.c_str());
    answers += std::to_string(static_cast<int>(integer)) + "|" + text;
    static char whole[1 << 16];
    whole[0] = '\0';
    const DWORD length = named ? YGetPrivateProfileString(file.c_str(), section, key, "", whole, sizeof whole) : 0;
    return answers + "|" + std::to_string(length) + ":" + whole;
}

std::string SectionAnswers(const std::string& file, const char* section, bool platform) {
    if (!platform) {
        std::vector<char> buffer;
        const DWORD length = GetIniSection(file.c_str(), section, buffer);
        return std::to_string(length) + ":" + std::string(buffer.data(), length) + "|" +
               std::to_string(IniSectionExists(file.c_str(), section));
    }
    static char list[1 << 16];
    const DWORD length = *section ? YGetPrivateProfileSection(file.c_str(), section, list, sizeof list) : 0;
    static char names[1 << 16];
    const DWORD namesLength = GetPrivateProfileSectionNamesA(names, sizeof names, file.c_str());
    bool exists = false;
    for (const char* name = names; name < names + namesLength && *name; name += strlen(name) + 1) {
        exists = exists || (*section && lstrcmpiA(name, section) == 0);
    }
    return std::to_string(length) + ":" + std::string(list, length) + "|" + std::to_string(exists);
}

TEST_F(IniFileTest, TheTextInMemoryAnswersAsThePlatformReadsTheFile) {
    const char* const sections[] = {"S", "s", " S ", "S2", "", "\xEA\xEB\xE8\xE5\xED\xF2\xFB", "missing", "T"};
    const char* const keys[] = {"Key", "key", " KEY ", "q1", "q2", "q3", "q4", "q5", "q6", "q7", "bare",
                                ";comment", "", "other", "unix", "next", "mac", "last", "\xEA\xEE\xE4", "nbsp",
                                "int1", "int2", "int3", "int4", "int5", "int6", "int7", "long", "quoted", "utf",
                                "lead", "a", "Path", "Title", "c", "d", "e"};
    int index = 0;
    for (const std::string& content : PlatformFiles()) {
        SCOPED_TRACE(testing::Message() << "file " << index);
        const std::string file = Write(content, "platform" + std::to_string(++index) + ".ini");
        std::vector<std::string> expected;
        for (const char* section : sections) {
            expected.push_back(SectionAnswers(file, section, true));
            for (const char* key : keys) expected.push_back(Answers(file, section, key, true));
        }
        std::vector<char> names(1 << 16);
        const DWORD namesLength = GetPrivateProfileSectionNamesA(names.data(), static_cast<DWORD>(names.size()), file.c_str());
        expected.push_back(std::string(names.data(), namesLength + 1));
        // Read as it stands, without a text held in memory, the module's reads answer as the platform's: each
        // reads the file for itself (a key of each section here, as each read is a reading of the file).
        {
            size_t at = 0;
            for (const char* section : sections) {
                EXPECT_EQ(SectionAnswers(file, section, false), expected[at++]) << "file [" << section << "]";
                EXPECT_EQ(Answers(file, section, keys[0], false), expected[at]) << "file [" << section << "] " << keys[0];
                at += sizeof keys / sizeof *keys;
            }
        }

        IniFileInMemory text(file.c_str());
        EXPECT_EQ(text.ReadError(), 0u);
        // Nothing below may reach the file: a change would show in the answers.
        WriteFileBytes(file, "[S]\r\nKey=changed\r\n");
        size_t at = 0;
        for (const char* section : sections) {
            EXPECT_EQ(SectionAnswers(file, section, false), expected[at++]) << "[" << section << "]";
            for (const char* key : keys) {
                EXPECT_EQ(Answers(file, section, key, false), expected[at++]) << "[" << section << "] " << key;
            }
        }
        ASSERT_TRUE(ReadIniSectionNames(file.c_str(), names));
        EXPECT_EQ(std::string(names.data(), names.size()), expected[at++]);
    }
}

// One write of a sequence: a key's value (null: the key removed; a null key: the section removed), a
// whole section emptied, a missing section appended, or a key given back the value it held when read.
struct IniWrite {
    enum Kind { kKey, kEmptySection, kEnsure, kRestore } kind;
    const char* section;
    const char* key;
    const char* value;
};

void Apply(const std::vector<IniWrite>& writes, const std::string& file) {
    for (const IniWrite& w : writes) {
        switch (w.kind) {
            case IniWrite::kKey:
                WriteIniString(w.section, w.key, w.value, file.c_str());
                break;
            case IniWrite::kEmptySection:
                WriteIniSectionValues(w.section, "\0", file.c_str());
                break;
            case IniWrite::kEnsure:
                EnsureIniSection(file.c_str(), w.section);
                break;
            case IniWrite::kRestore:
                RestoreIniValue(w.section, w.key, file.c_str());
                break;
        }
    }
}

// A save as the module makes one: its section emptied, then its keys written again.
std::vector<IniWrite> Save(const std::vector<std::pair<const char*, const char*>>& keys) {
    std::vector<IniWrite> writes = {{IniWrite::kEnsure, "Vantrel2", nullptr, nullptr},
                                    {IniWrite::kEmptySection, "Vantrel2", nullptr, nullptr}};
    for (const auto& key : keys) writes.push_back({IniWrite::kKey, "Vantrel2", key.first, key.second});
    return writes;
}

// The text held in memory writes the lines of the keys written and nothing else: every other byte stays as
// the file held it (other sections, line ends of every kind, blanks around "=", blank lines at a section's
// end, a last line without its end, zero bytes and the old end-of-file mark, comments, a section twice, the
// encoding's mark), a key's line written with the value read in it stays whole, and a line added takes the
// file's line end and encoding. Stored only once.
TEST_F(IniFileTest, TheTextInMemoryWritesOnlyTheLinesOfItsKeys) {
    const struct {
        const char* name;
        std::string before;
        std::vector<IniWrite> writes;
        std::string after;
    } cases[] = {
        {"line ends LF only", "[Other]\nY = two words \n\n[Vantrel2]\nA=1\nB=2\n",
         Save({{"A", "1"}, {"B", "3"}, {"C", "4"}}), "[Other]\nY = two words \n\n[Vantrel2]\nA=1\nB=3\nC=4\n"},
        {"line ends CR only", "[Vantrel2]\rA=1\r\r[Other]\rY=1\r", Save({{"A", "2"}, {"C", "3"}}),
         "[Vantrel2]\rA=2\rC=3\r\r[Other]\rY=1\r"},
        {"no line end at the end, the module's last", "[Vantrel2]\r\nA=1", Save({{"A", "1"}, {"B", "2"}}),
         "[Vantrel2]\r\nA=1\r\nB=2\r\n"},
        {"no line end at the end, another's last", "[Vantrel2]\r\nA=1\r\n[Other]\r\nY = 1 ", Save({{"A", "2"}}),
         "[Vantrel2]\r\nA=2\r\n[Other]\r\nY = 1 "},
        {"blanks around =", "[Other]\r\n  Y = two words \t\r\n[Vantrel2]\r\n  A = 1 \r\nB = old \r\n",
         Save({{"A", "1"}, {"B", "new"}}), "[Other]\r\n  Y = two words \t\r\n[Vantrel2]\r\n  A = 1 \r\nB = new\r\n"},
        {"blank lines at the ends of sections", "[Vantrel2]\r\nA=1\r\n\r\n \r\n[Other]\r\nY=1\r\n\r\n\r\n",
         Save({{"A", "1"}, {"C", "3"}}), "[Vantrel2]\r\nA=1\r\nC=3\r\n\r\n \r\n[Other]\r\nY=1\r\n\r\n\r\n"},
        {"zero bytes and 0x1A in another's lines",
         Zeros<std::string>("[Other]\r\nY=a@b\r\n\x1A\r\n@@@\r\nZ@@=1\x1A\r\n[Vantrel2]\r\nA=1\r\n\x1A"),
         Save({{"A", "2"}}), Zeros<std::string>("[Other]\r\nY=a@b\r\n\x1A\r\n@@@\r\nZ@@=1\x1A\r\n[Vantrel2]\r\nA=2\r\n\x1A")},
        {"zero bytes and 0x1A in the module's own lines, written back as read",
         Zeros<std::string>("[Vantrel2]\r\nEmailSubjectMD=Margin@ call %cc\r\nA=1\x1A\r\n@@@@\r\nB=@5\r\n"),
         Save({{"EmailSubjectMD", "Margin"}, {"A", "1"}, {"B", ""}}),
         Zeros<std::string>("[Vantrel2]\r\nEmailSubjectMD=Margin@ call %cc\r\nA=1\x1A\r\n@@@@\r\nB=@5\r\n")},
        {"a value with a zero byte changed",
         Zeros<std::string>("[Vantrel2]\r\nEmailSubjectMD=Margin@ call %cc\r\n"),
         Save({{"EmailSubjectMD", "Margin call"}}), "[Vantrel2]\r\nEmailSubjectMD=Margin call\r\n"},
        {"the module's section twice",
         "[Vantrel2]\r\nA=1\r\n[Other]\r\nY=1\r\n[vantrel2]\r\nFuture=x\r\nA=5\r\n",
         Save({{"A", "2"}, {"B", "3"}}), "[Vantrel2]\r\nA=2\r\nB=3\r\n[Other]\r\nY=1\r\n[vantrel2]\r\nFuture=x\r\nA=5\r\n"},
        {"a key twice", "[Vantrel2]\r\nA=1\r\nFuture=x\r\nA=5\r\n", Save({{"A", "2"}}),
         "[Vantrel2]\r\nA=2\r\n"},
        {"comments and lines without a key in the module's section",
         "[Vantrel2]\r\n; the module's keys\r\nA=1\r\nbare\r\n=nameless\r\n;B=0\r\n", Save({{"A", "2"}, {"B", "1"}}),
         "[Vantrel2]\r\n; the module's keys\r\nA=2\r\nbare\r\n=nameless\r\n;B=0\r\nB=1\r\n"},
        {"an unknown key given back", "[Vantrel2]\r\nFuture = x \r\nA=1\r\n",
         [] {
             std::vector<IniWrite> writes = Save({{"A", "2"}});
             writes.push_back({IniWrite::kRestore, "Vantrel2", "Future", nullptr});
             return writes;
         }(),
         "[Vantrel2]\r\nFuture = x \r\nA=2\r\n"},
        {"a key in another case, quoted values", "[vantrel2]\r\na = 1\r\nQ=\"x y\"\r\nR='z'\r\n",
         Save({{"A", "2"}, {"Q", "x y"}, {"R", "w"}}), "[vantrel2]\r\na = 2\r\nQ=\"x y\"\r\nR=w\r\n"},
        {"a key twice given back", "[Vantrel2]\r\nFuture=x\r\nA=1\r\nfuture = y\r\n",
         [] {
             std::vector<IniWrite> writes = Save({{"A", "2"}});
             writes.push_back({IniWrite::kRestore, "Vantrel2", "Future", nullptr});
             return writes;
         }(),
         "[Vantrel2]\r\nFuture=x\r\nA=2\r\nfuture = y\r\n"},
        {"a key twice removed", "[Vantrel2]\r\nA=1\r\nB=1\r\nA=2\r\n", {{IniWrite::kKey, "Vantrel2", "A", nullptr}},
         "[Vantrel2]\r\nB=1\r\n"},
        {"a key and a section removed", "[Vantrel2_R1]\r\nk=1\r\n\r\n[Vantrel2]\r\nA=1\r\nB=2\r\n[Other]\r\nY=1",
         {{IniWrite::kKey, "Vantrel2_R1", nullptr, nullptr}, {IniWrite::kKey, "Vantrel2", "A", nullptr}},
         "[Vantrel2]\r\nB=2\r\n[Other]\r\nY=1"},
        {"a section removed before the keys of the one above it are written",
         "[Vantrel2_R1]\r\nA=1\r\n\r\n[Vantrel2_R2]\r\nA=2\r\nQ=1\r\n\r\n[Other]\r\n",
         {{IniWrite::kKey, "Vantrel2_R2", nullptr, nullptr},
          {IniWrite::kEmptySection, "Vantrel2_R1", nullptr, nullptr},
          {IniWrite::kKey, "Vantrel2_R1", "A", "1"},
          {IniWrite::kKey, "Vantrel2_R1", "Q", "3"}},
         "[Vantrel2_R1]\r\nA=1\r\nQ=3\r\n\r\n[Other]\r\n"},
        {"sections added", "[Other]\nY=1",
         {{IniWrite::kEnsure, "Vantrel2", nullptr, nullptr},
          {IniWrite::kKey, "Vantrel2", "A", "1"},
          {IniWrite::kKey, "VantrelFX", "B", "2"}},
         "[Other]\nY=1\n\n[Vantrel2]\nA=1\n\n[VantrelFX]\nB=2\n"},
        {"UTF-8 with its mark", Utf8(L"[Other]\nY = \u00E9t\u00E9 \n[Vantrel2]\nA=1\nT=\u4E2D\u6587\n"),
         Save({{"A", "2"}, {"T", "??"}, {"B", "\xCA"}}),
         Utf8(L"[Other]\nY = \u00E9t\u00E9 \n[Vantrel2]\nA=2\nT=\u4E2D\u6587\nB=\u041A\n")},
        {"UTF-8 without its mark, read in UTF-8",
         Utf8(L"[Other]\r\nY=\u00E9t\u00E9\r\n[Vantrel2]\r\nA=1\r\nT=\u4E2D\u6587\r\n", false),
         Save({{"A", "2"}, {"T", "??"}, {"B", "\xCA"}}),
         Utf8(L"[Other]\r\nY=\u00E9t\u00E9\r\n[Vantrel2]\r\nA=2\r\nT=\u4E2D\u6587\r\nB=\u041A\r\n", false)},
        {"UTF-16 without its mark, read in UTF-16", Utf16(L"[Other]\r\nY=\u00E9t\u00E9\r\n[Vantrel2]\r\nA=1\r\n", false),
         Save({{"A", "2"}, {"B", "\xCA"}}),
         Utf16(L"[Other]\r\nY=\u00E9t\u00E9\r\n[Vantrel2]\r\nA=2\r\nB=\u041A\r\n", false)},
        {"UTF-16 without a last line end", Utf16(L"[Vantrel2]\nA=1\n[Other]\n\u4E2D=\u6587", true, true),
         Save({{"A", "2"}}), Utf16(L"[Vantrel2]\nA=2\n[Other]\n\u4E2D=\u6587", true, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder.NewFile("lines", ".ini", c.before);
        {
            IniFileInMemory text(file.c_str());
            Apply(c.writes, file);
            EXPECT_EQ(ReadFileBytes(file), c.before);
            EXPECT_EQ(text.Store(), 0u);
        }
        EXPECT_EQ(ReadFileBytes(file), c.after);
    }
}

// Every file whose reading the platform has rules for, its sections emptied and each key written again
// with the value read in it, keeps every byte; but for a key's line after the first of its name, which no
// read finds.
TEST_F(IniFileTest, TheTextInMemoryWrittenWithTheValuesReadKeepsEveryByte) {
    const char* const sections[] = {"S", "T", "S2", "\xCA\xEB\xE8\xE5\xED\xF2\xFB"};
    int index = 0;
    for (const std::string& content : PlatformFiles()) {
        SCOPED_TRACE(testing::Message() << "file " << ++index);
        const std::string file = Write(content, "again" + std::to_string(index) + ".ini");
        bool twice = false;
        {
            IniFileInMemory text(file.c_str());
            for (const char* section : sections) {
                std::vector<char> entries;
                GetIniSection(file.c_str(), section, entries);
                std::vector<std::pair<std::string, std::string>> read;
                for (const char* entry = entries.data(); *entry; entry += strlen(entry) + 1) {
                    const char* equals = strchr(entry, '=');
                    if (!equals || equals == entry) continue;
                    const std::string key(entry, equals);
                    for (const auto& earlier : read) twice = twice || _stricmp(earlier.first.c_str(), key.c_str()) == 0;
                    std::vector<char> value;
                    GetIniString(file.c_str(), section, key.c_str(), value);
                    read.emplace_back(key, value.data());
                }
                WriteIniSectionValues(section, "\0", file.c_str());
                for (const auto& key : read) WriteIniString(section, key.first.c_str(), key.second.c_str(), file.c_str());
            }
            EXPECT_EQ(text.Changed(), twice);
            EXPECT_EQ(text.Store(), 0u);
        }
        if (!twice) {
            EXPECT_EQ(ReadFileBytes(file), content);
        }
    }
}

// A value with letters the code page has not reaches the module changed ("?" or a like letter): written
// back as it was read, after its section was emptied as a save empties it, it stays as the file held it;
// replaced by another value, it is written so and noted once. The file keeps its encoding.
TEST_F(IniFileTest, AValueTheCodePageCannotCarryStaysAsItStoodUnlessReplaced) {
    const std::wstring text = L"[S]\r\nLogin=\u0141ukasz\r\nTitle=\u4E2D\u6587\r\nPath=\"C:\\J\u00FCrgen\"\r\nplain=1\r\n";
    for (const std::string& content : {Utf16(text), Utf16(text, true, true), Utf8(text)}) {
        SCOPED_TRACE(content.substr(0, 3));
        const std::string file = Write(content);
        const char* const keys[] = {"Login", "Title", "Path"};
        {
            IniFileInMemory held(file.c_str());
            std::vector<std::string> read;
            for (const char* key : keys) read.push_back(ReadIniText("S", key, "", file.c_str()));
            EXPECT_EQ(read[1], "??");
            WriteIniSectionValues("S", "\0", file.c_str());
            for (size_t i = 0; i < read.size(); ++i) WriteIniString("S", keys[i], read[i].c_str(), file.c_str());
            WriteIniString("S", "plain", "2", file.c_str());
            EXPECT_TRUE(held.ReplacedValues().empty());
            EXPECT_EQ(held.Store(), 0u);
        }
        wchar_t value[64] = {};
        GetPrivateProfileStringW(L"S", L"Login", L"", value, 64, std::wstring(file.begin(), file.end()).c_str());
        EXPECT_EQ(std::wstring(value), L"\u0141ukasz");
        GetPrivateProfileStringW(L"S", L"Title", L"", value, 64, std::wstring(file.begin(), file.end()).c_str());
        EXPECT_EQ(std::wstring(value), L"\u4E2D\u6587");
        GetPrivateProfileStringW(L"S", L"Path", L"", value, 64, std::wstring(file.begin(), file.end()).c_str());
        EXPECT_EQ(std::wstring(value), L"C:\\J\u00FCrgen");
        EXPECT_EQ(GetPrivateProfileIntA("S", "plain", 0, file.c_str()), 2u);
        EXPECT_EQ(ReadFileBytes(file).substr(0, 2), content.substr(0, 2));

        IniFileInMemory held(file.c_str());
        WriteIniString("S", "Login", "Lukas", file.c_str());
        WriteIniString("S", "login", "Luke", file.c_str());
        EXPECT_EQ(held.ReplacedValues(), (std::vector<std::pair<std::string, std::string>>{{"S", "Login"}}));
        EXPECT_EQ(held.Store(), 0u);
        EXPECT_EQ(ReadIniText("S", "Login", "", file.c_str()), "Luke");
    }
}

TEST_F(IniFileTest, TheTextInMemoryOfAMissingFileIsWrittenOnlyWhenStored) {
    const std::vector<IniWrite> writes = {{IniWrite::kEnsure, "Vantrel2", nullptr, nullptr},
                                          {IniWrite::kKey, "Vantrel2", "a", "1"},
                                          {IniWrite::kKey, "\xCA\xEB\xE8\xE5\xED\xF2\xFB", "b", "\xEA"}};
    const std::string file = folder.File("new.ini");
    {
        IniFileInMemory text(file.c_str());
        EXPECT_EQ(text.ReadError(), 0u);
        Apply(writes, file);
        EXPECT_EQ(ReadIniInt("Vantrel2", "a", 0, file.c_str()), 1);
        EXPECT_FALSE(FileExists(file));
        EXPECT_EQ(text.Store(), 0u);
    }
    EXPECT_EQ(ReadFileBytes(file), "[Vantrel2]\r\na=1\r\n\r\n[\xCA\xEB\xE8\xE5\xED\xF2\xFB]\r\nb=\xEA\r\n");
    EXPECT_EQ(ReadIniText("\xCA\xEB\xE8\xE5\xED\xF2\xFB", "b", "", file.c_str()), "\xEA");
    // A folder that is not there is said when the text is read, and again when it would be written.
    const std::string lost = folder.File("gone\\settings.ini");
    IniFileInMemory text(lost.c_str());
    EXPECT_EQ(text.ReadError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(ReadIniInt("Vantrel2", "a", 3, lost.c_str()), 3);
    EXPECT_EQ(text.Store(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// ----- file facts ---------------------------------------------------------------------------------

TEST_F(IniFileTest, FileModifiedTimeInSecondsSince1970) {
    const std::string file = Write("x");
    HANDLE handle = CreateFileA(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    SYSTEMTIME utc = {};
    utc.wYear = 2024;
    utc.wMonth = 3;
    utc.wDay = 5;
    utc.wHour = 14;
    utc.wMinute = 7;
    utc.wSecond = 9;
    FILETIME time;
    SystemTimeToFileTime(&utc, &time);
    EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &time));
    CloseHandle(handle);
    EXPECT_EQ(GetFileModifiedTime(file.c_str()), 1709647629);
    EXPECT_EQ(GetFileModifiedTime(folder.File("missing.ini").c_str()), 0);
}

}  // namespace
