// The shared text forms of the settings on hand-written INI files: lists of the main section, whole
// sections as maps, the clients' own rollover parameters, column pairs, indexed keys and template paths.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/support/ini_file.h"
#include "settings/ini_formats.h"
#include "temp_folder.h"

namespace {

using TextMap = std::map<std::string, std::string>;
using Items = std::vector<std::string>;

// GoogleTest builds a new fixture object for each test, so every test gets its own folder object
// and files written by one test are not shared through it.
class IniFormatsTest : public testing::Test {
protected:
    // Puts the bytes down exactly as given, so the content must spell out its own \r\n line ends.
    // A second call with the same name in one test targets the same path.
    std::string Write(const std::string& content, const std::string& name = "test.ini") {
        const std::string path = folder.File(name);
        WriteFileBytes(path, content);
        return path;
    }

    TempFolder folder;
};

// ----- lists of the main section --------------------------------------------------------------------

struct ListCase {
    const char* content;
    const char* key;
    // Null means the case has no default. An empty value in the file falls back to this text just
    // as a missing key does.
    const char* defaultText;
    char separator;
    // The longest item accepted: with 12, the 13 characters of ABCDEFGHIJKLM are refused while
    // TQBR stays. The cases that are not about length pass -1.
    int maxItemLength;
    // The expected return value of both readers. False does not mean that nothing was read: one
    // refused item gives false although the good items are still delivered.
    bool result;
    // What the container holds after the call. {"old"} stands for a container that was left
    // untouched.
    Items items;
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second testing::Test base.
class ReadLists : public IniFormatsTest, public testing::WithParamInterface<ListCase> {};

TEST_P(ReadLists, ListAndSetTakeTheSameItems) {
    const ListCase c = GetParam();
    const std::string file = Write(c.content);
    // Both containers start with an entry that no file holds, which makes a replaced container
    // distinguishable from one that was kept.
    std::vector<std::string> list = {"old"};
    std::set<std::string> set = {"old"};
    EXPECT_EQ(ReadIniList(list, file.c_str(), c.key, c.defaultText, c.separator, c.maxItemLength), c.result);
    EXPECT_EQ(ReadIniSet(set, file.c_str(), c.key, c.defaultText, c.separator, c.maxItemLength), c.result);
    EXPECT_EQ(list, c.items);
    // The expected set is built from the same items, so this checks membership only; order is
    // covered by the list comparison above.
    EXPECT_EQ(set, std::set<std::string>(c.items.begin(), c.items.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ReadLists,
    testing::ValuesIn(std::vector<ReadLists::ParamType>{
        ListCase{"[Vantrel2]\r\nMC2YFolders=;D:\\A ; ;D:\\B\r\n", "MC2YFolders", nullptr, ';', -1, true,
                 {"D:\\A", "D:\\B"}},
        ListCase{"[Vantrel2]\r\nLastMoveMarginalClass=\r\n", "LastMoveMarginalClass", "RPMA", ',', 12, true,
                 {"RPMA"}},
        ListCase{"[Vantrel2]\r\n", "LastMoveMarginalClass", "RPMA", ',', 12, true, {"RPMA"}},
        ListCase{"[Vantrel2]\r\nMovingClasses=TQBR,ABCDEFGHIJKLM\r\n", "MovingClasses", nullptr, ',', 12, false,
                 {"TQBR"}},
        ListCase{"[Vantrel2]\r\nCopyEmails=a@b.ru, c@d.ru\r\n", "CopyEmails", nullptr, ',', -1, true,
                 {"a@b.ru", "c@d.ru"}},
        // Without a value or a default the container keeps what it held.
        ListCase{"[Vantrel2]\r\nCopyEmails=\r\n", "CopyEmails", nullptr, ',', -1, false, {"old"}},
        ListCase{"[Other]\r\nCopyEmails=a@b.ru\r\n", "CopyEmails", nullptr, ',', -1, false, {"old"}},
        ListCase{"[Vantrel2]\r\nCopyEmails=a@b.ru\r\n", "", nullptr, ',', -1, false, {"old"}}}));

// The 600 items take 60 + 630 + 4000 characters and 599 commas, 5289 in all, so a reader with a
// fixed buffer of a few thousand characters would cut the value and lose the last items.
TEST_F(IniFormatsTest, ListValueLongerThanAProfileBufferIsReadWhole) {
    std::string value;
    Items expected;
    for (int i = 0; i < 600; ++i) {
        expected.push_back("CLASS" + std::to_string(i));
        // The comma goes before each item except the first, so the value has no empty item at
        // either end.
        value += (i ? "," : "") + expected.back();
    }
    const std::string file = Write("[Vantrel2]\r\nMovingClasses=" + value + "\r\n");
    std::vector<std::string> list;
    EXPECT_TRUE(ReadIniList(list, file.c_str(), "MovingClasses", nullptr, ',', 12));
    EXPECT_EQ(list, expected);
}

TEST_F(IniFormatsTest, ListOfAMissingFileKeepsTheContainer) {
    std::vector<std::string> list = {"old"};
    // With an empty file name even the default RPMA is not applied: the call returns false and the
    // list stays as it was.
    EXPECT_FALSE(ReadIniList(list, "", "MovingClasses", "RPMA", ',', 12));
    EXPECT_EQ(list, Items{"old"});
}

// ----- key=value lists and whole sections -------------------------------------------------------------

TEST(KeyValueList, EntriesAreCutAtTheFirstEqualsSignAndTheFirstOfEqualKeysCounts) {
    // Entries are separated by zero bytes, and the array's own terminator after the last \0 forms
    // the double zero that ends the list. It has to stay a char array, because a std::string made
    // from the plain literal would stop after "a = b".
    const char entries[] = "a = b\0no equals sign\0x=y=z\0 a=second\0  spaced key  =  spaced value \0=empty key\0";
    TextMap map = {{"kept", "1"}};
    ParseKeyValueList(map, entries);
    // Keys and values are trimmed, so " a=second" becomes a second "a" and loses to the first.
    // "x=y=z" gives x with "y=z", the entry without an equals sign is skipped, and an empty key is
    // stored like the others. Entries already in the map stay.
    EXPECT_EQ(map, (TextMap{{"a", "b"}, {"x", "y=z"}, {"spaced key", "spaced value"}, {"", "empty key"},
                            {"kept", "1"}}));
}

TEST_F(IniFormatsTest, SectionReadsIntoAMapAndAMissingSectionGivesAnEmptyOne) {
    const std::string file =
        Write("[Vantrel2_Donors]\r\nMC01=C1,C2\r\nline without equals\r\nx=y=z\r\n[Other]\r\nq=1\r\n");
    // Unlike ParseKeyValueList, reading a section clears the map first, so this entry must be gone
    // afterwards.
    TextMap map = {{"old", "1"}};
    ReadIniSectionToMap(map, file.c_str(), "Vantrel2_Donors");
    EXPECT_EQ(map, (TextMap{{"MC01", "C1,C2"}, {"x", "y=z"}}));

    // The map still holds the two entries of the previous read, so an empty result proves that a
    // missing section clears it too.
    ReadIniSectionToMap(map, file.c_str(), "Vantrel2_Missing");
    EXPECT_TRUE(map.empty());
    // Filled again because the previous call left it empty, and the missing file would otherwise
    // prove nothing.
    map = {{"old", "1"}};
    ReadIniSectionToMap(map, folder.File("missing.ini").c_str(), "Vantrel2_Donors");
    EXPECT_TRUE(map.empty());
}

TEST_F(IniFormatsTest, WrittenSectionReplacesTheOldKeysInAscendingOrder) {
    const std::string file = Write("[Before]\r\nk=1\r\n[S]\r\nold=1\r\nzz=2\r\n[After]\r\nk=2\r\n");
    // std::map orders keys by byte value, so the capital C comes before a and b in the written
    // section.
    WriteMapToIniSection(TextMap{{"b", "2"}, {"a", "1, x"}, {"C", "3"}}, file.c_str(), "S");

    std::vector<char> buffer;
    const DWORD length = GetIniSection(file.c_str(), "S", buffer);
    // The length 15 is 4 + 7 + 4 bytes with the zero after each entry. It must be given
    // explicitly, since the string constructor would otherwise stop at the first zero. The
    // returned length leaves out the extra zero that closes the list.
    EXPECT_EQ(std::string(buffer.data(), length), std::string("C=3\0a=1, x\0b=2\0", 15));
    // The neighbouring sections use the same key with different values, and the default 0 matches
    // neither, so a lost or mixed-up section shows.
    EXPECT_EQ(GetPrivateProfileIntA("Before", "k", 0, file.c_str()), 1u);
    EXPECT_EQ(GetPrivateProfileIntA("After", "k", 0, file.c_str()), 2u);
}

TEST_F(IniFormatsTest, WrittenSectionIsAddedWhenMissingAndKeptEmptyForAnEmptyMap) {
    const std::string file = Write("[Other]\r\nk=1\r\n[Empty]\r\nold=1\r\n");
    WriteMapToIniSection(TextMap{{"MC01", "C1"}}, file.c_str(), "New");
    WriteMapToIniSection(TextMap{}, file.c_str(), "Empty");

    TextMap map;
    ReadIniSectionToMap(map, file.c_str(), "New");
    EXPECT_EQ(map, (TextMap{{"MC01", "C1"}}));
    // The map comes in holding MC01 from the read above, so it is empty only if this call cleared
    // it.
    ReadIniSectionToMap(map, file.c_str(), "Empty");
    EXPECT_TRUE(map.empty());
    // Needed besides the empty map, because ReadIniSectionToMap gives an empty map for a missing
    // section as well.
    EXPECT_TRUE(IniSectionExists(file.c_str(), "Empty"));
}

TEST_F(IniFormatsTest, SectionIsNotWrittenWithoutAFileOrASectionName) {
    const std::string content = "[Other]\r\nk=1\r\n";
    const std::string file = Write(content);
    WriteMapToIniSection(TextMap{{"a", "1"}}, file.c_str(), "");
    WriteMapToIniSection(TextMap{{"a", "1"}}, file.c_str(), nullptr);
    // Comparing the raw bytes also catches a rewrite that keeps the keys but changes the layout.
    EXPECT_EQ(ReadFileBytes(file), content);

    // An empty file name must not reach the profile functions, which would write the system's INI file.
    WriteMapToIniSection(TextMap{{"a", "1"}}, "", "VantrelNoFileSection");
    WriteMapToIniSection(TextMap{{"a", "1"}}, nullptr, "VantrelNoFileSection");
    char value[16] = {};
    // Reads the system's INI file, where a call passed on without a file name would have landed.
    // "none" comes back only as the default, when the key is not there.
    GetProfileStringA("VantrelNoFileSection", "a", "none", value, sizeof value);
    EXPECT_STREQ(value, "none");
}

// ----- the clients' own rollover parameters ---------------------------------------------------------

ROLLOVER_PARAM_VALUE Slot(double rate, int term) {
    ROLLOVER_PARAM_VALUE slot;
    slot.repoRate = rate;
    slot.repoTerm = term;
    return slot;
}

CLIENT_REPO_PARAMS Client(const char* code, std::map<int, ROLLOVER_PARAM_VALUE> slots) {
    CLIENT_REPO_PARAMS params;
    // Fixed at 1 for all records built here; the parsing cases pass 2 instead, to show that the
    // kind comes from the argument.
    params.rolloverKind = 1;
    params.clientCode = code;
    params.slots = std::move(slots);
    return params;
}

TEST(ClientsRepoParams, NotSetFieldsAndMissingSlotsAreWrittenAsEmptyItems) {
    const std::map<std::string, CLIENT_REPO_PARAMS> params = {
        {"A", Client("A", {{kLongSlot, Slot(5.5, 3)}})},
        {"B", Client("B", {{kLongSlot, Slot(kNotSetValue, kNotSetInt)}})},
        {"C", Client("C", {{kLongSlot, Slot(kNotSetValue, 5)}, {kShortSlot, Slot(-3.25, 7)}})},
        {"D", Client("D", {{kShortSlot, Slot(0.1234567, kNotSetInt)}, {kTriFileSlot, Slot(9, 9)}})},
        {"E", Client("E", {})}};
    // "A" shows that an existing text is overwritten, "Z" that a client without parameters keeps
    // its text.
    TextMap texts = {{"A", "replaced"}, {"Z", "kept"}};
    FormatClientsRepoParams(params, texts);
    // The four items are long rate, long term, short rate and short term. A slot with nothing set
    // looks the same as no slot, as B and E show. Rates get six decimals unless that would lose
    // digits, as with 0.1234567, and D's kTriFileSlot is not written at all.
    EXPECT_EQ(texts, (TextMap{{"A", "5.500000,3,,"},
                              {"B", ",,,"},
                              {"C", ",5,-3.250000,7"},
                              {"D", ",,0.1234567,"},
                              {"E", ",,,"},
                              {"Z", "kept"}}));
}

struct RepoParseCase {
    const char* text;
    // False when the text has no usable item; then no record is created for the client, not even
    // an empty one.
    bool added;
    // Compared only when the matching flag below is true; the zeros in cases without that slot are
    // fillers.
    double longRate, shortRate;
    int longTerm, shortTerm;
    bool hasLong, hasShort;
};

class ParseRepoParams : public testing::TestWithParam<RepoParseCase> {};

TEST_P(ParseRepoParams, ItemsKeepTheirPlaces) {
    const RepoParseCase c = GetParam();
    std::map<std::string, CLIENT_REPO_PARAMS> params;
    ParseClientsRepoParams(2, TextMap{{"CL1", c.text}}, params);
    // The check must stop the test on failure, because at() below throws for a missing client.
    ASSERT_EQ(params.count("CL1"), c.added ? 1u : 0u);
    if (!c.added) return;
    const CLIENT_REPO_PARAMS& record = params.at("CL1");
    EXPECT_EQ(record.rolloverKind, 2);
    EXPECT_EQ(record.clientCode, "CL1");
    ASSERT_EQ(record.slots.count(kLongSlot), c.hasLong ? 1u : 0u);
    ASSERT_EQ(record.slots.count(kShortSlot), c.hasShort ? 1u : 0u);
    // The total also rules out any third slot beside the long and short ones.
    EXPECT_EQ(record.slots.size(), (c.hasLong ? 1u : 0u) + (c.hasShort ? 1u : 0u));
    if (c.hasLong) {
        EXPECT_DOUBLE_EQ(record.slots.at(kLongSlot).repoRate, c.longRate);
        EXPECT_EQ(record.slots.at(kLongSlot).repoTerm, c.longTerm);
    }
    if (c.hasShort) {
        EXPECT_DOUBLE_EQ(record.slots.at(kShortSlot).repoRate, c.shortRate);
        EXPECT_EQ(record.slots.at(kShortSlot).repoTerm, c.shortTerm);
    }
}

// One filled item is enough to create its slot, and the empty partner becomes the not-set value:
// "5.5,,,3" gives a long slot without a term and a short slot without a rate. Text that is not a
// number counts as filled and reads as 0, so "abc,x,," still creates a long slot. A text may also
// end early, as " 1.5 , 2 " does.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseRepoParams,
    testing::ValuesIn(std::vector<ParseRepoParams::ParamType>{
        RepoParseCase{"5.5,,,3", true, 5.5, kNotSetValue, kNotSetInt, 3, true, true},
        RepoParseCase{",,,", false, 0, 0, 0, 0, false, false},
        RepoParseCase{"", false, 0, 0, 0, 0, false, false},
        // A text without the long slot's rate must not move the other items left.
        RepoParseCase{",5,-3.250000,7", true, kNotSetValue, -3.25, 5, 7, true, true},
        RepoParseCase{",,0.5,", true, 0, 0.5, 0, kNotSetInt, false, true},
        RepoParseCase{" 1.5 , 2 ", true, 1.5, 0, 2, 0, true, false},
        RepoParseCase{"abc,x,,", true, 0, 0, 0, 0, true, false},
        // An item over 32 characters is refused alone; the items around it count.
        RepoParseCase{"1.5,2,123456789012345678901234567890123,4", true, 1.5, kNotSetValue, 2, 4, true,
                      true},
        RepoParseCase{"123456789012345678901234567890123,2,0.5,4", true, kNotSetValue, 0.5, 2, 4, true,
                      true}}));

// Rates at the ends of the double range survive any number of saves and loads.
TEST(ClientsRepoParams, ExtremeRatesReadBackAsWritten) {
    // Each rate breaks a plain six-decimal form: 1e308 would take over 300 characters, far beyond
    // the 32 an item may have, 5e-324 would become 0.000000, and 1/3 would lose digits.
    std::map<std::string, CLIENT_REPO_PARAMS> params = {
        {"A", Client("A", {{kLongSlot, Slot(1e308, 1)}, {kShortSlot, Slot(-1e308, 2)}})},
        {"B", Client("B", {{kLongSlot, Slot(1.0 / 3, kNotSetInt)}, {kShortSlot, Slot(5e-324, 3)}})}};
    for (int save = 0; save < 3; ++save) {
        TextMap texts;
        FormatClientsRepoParams(params, texts);
        std::map<std::string, CLIENT_REPO_PARAMS> read;
        ParseClientsRepoParams(1, texts, read);
        ASSERT_EQ(read.size(), 2u) << save;
        for (const auto& client : params) {
            for (const auto& slot : client.second.slots) {
                // Exact equality is intended: EXPECT_DOUBLE_EQ tolerates a few units in the last
                // place, which could hide a drift between saves.
                EXPECT_EQ(read.at(client.first).slots.at(slot.first).repoRate, slot.second.repoRate);
                EXPECT_EQ(read.at(client.first).slots.at(slot.first).repoTerm, slot.second.repoTerm);
            }
        }
        // The next round saves what was just read, so a small change in one round would carry on
        // into the following ones.
        params = read;
    }
}

TEST(ClientsRepoParams, WrittenTextsReadBackAndAnExistingRecordIsKept) {
    const std::map<std::string, CLIENT_REPO_PARAMS> written = {
        {"C", Client("C", {{kLongSlot, Slot(kNotSetValue, 5)}, {kShortSlot, Slot(-3.25, 7)}})},
        {"D", Client("D", {{kShortSlot, Slot(12.5, kNotSetInt)}})}};
    TextMap texts;
    FormatClientsRepoParams(written, texts);

    // D is already present with a long slot, while its text holds only a short one, so either a
    // merge or a replacement would show.
    std::map<std::string, CLIENT_REPO_PARAMS> read = {{"D", Client("D", {{kLongSlot, Slot(1, 1)}})}};
    ParseClientsRepoParams(1, texts, read);
    ASSERT_EQ(read.size(), 2u);
    const auto& c = read.at("C").slots;
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c.at(kLongSlot).repoRate, kNotSetValue);
    EXPECT_EQ(c.at(kLongSlot).repoTerm, 5);
    EXPECT_DOUBLE_EQ(c.at(kShortSlot).repoRate, -3.25);
    EXPECT_EQ(c.at(kShortSlot).repoTerm, 7);
    const auto& d = read.at("D").slots;
    // One slot with rate 1 means the text for D was ignored as a whole; the short rate 12.5 was
    // not added to the existing record.
    ASSERT_EQ(d.size(), 1u);
    EXPECT_DOUBLE_EQ(d.at(kLongSlot).repoRate, 1);
}

// ----- column pairs and indexed keys ------------------------------------------------------------------

TEST(ColumnPairs, WrittenPairsReadBackAndItemsThatAreNotTwoIntsAreDropped) {
    const std::vector<std::pair<int, int>> pairs = {{1, 100}, {2, -5}, {14, 0}};
    EXPECT_EQ(FormatColumnPairs(pairs), "1,100;2,-5;14,0");
    EXPECT_EQ(ParseColumnPairs(FormatColumnPairs(pairs).c_str()), pairs);
    EXPECT_EQ(FormatColumnPairs({}), "");

    // Spaces around a pair are accepted, as in " 2,-5 ", but a space before the comma drops "4
    // ,5". Also dropped are the empty items, "x,2", "7" without a comma and "3," without a second
    // number.
    EXPECT_EQ(ParseColumnPairs(";1,100;;x,2;7; 2,-5 ;3,;4 ,5"), (std::vector<std::pair<int, int>>{{1, 100}, {2, -5}}));
    EXPECT_TRUE(ParseColumnPairs("").empty());
    EXPECT_TRUE(ParseColumnPairs(nullptr).empty());
}

TEST(IndexedKey, StemAndIndexAreCutTo64Characters) {
    EXPECT_EQ(MakeIndexedKey("SendMLStatus", 2), "SendMLStatus2");
    EXPECT_EQ(MakeIndexedKey("Level", -1), "Level-1");
    // 62 characters and the three digits of 123 make 65, one over the limit, so the last digit of
    // the index is cut and the key ends in "12".
    const std::string stem(62, 'k');
    EXPECT_EQ(MakeIndexedKey(stem.c_str(), 123), stem + "12");
}

// ----- template paths -------------------------------------------------------------------------------

TEST(TemplatePath, HostFolderIsTheFolderOfTheRunningProgram) {
    char program[MAX_PATH] = {};
    // A null module handle asks for the path of the running executable, here the test program
    // itself.
    GetModuleFileNameA(nullptr, program, sizeof program);
    std::string expected = program;
    // Erases from the last backslash on, so the folder has no trailing separator and callers add
    // their own.
    expected.erase(expected.rfind('\\'));
    EXPECT_EQ(HostExecutableFolder(), expected);
}

TEST(TemplatePath, FileUnderTheHostFolderIsWrittenRelativeAndReadBackAbsolute) {
    const std::string host = HostExecutableFolder();
    const std::string path = host + "\\Templates\\A.txt";
    const std::string relative = MakeTemplatePathRelative(path);
    // The platform puts ".\" in front; both forms read back the same.
    EXPECT_TRUE(relative == ".\\Templates\\A.txt" || relative == "Templates\\A.txt") << relative;
    EXPECT_EQ(MakeTemplatePathAbsolute(relative), path);
    EXPECT_EQ(MakeTemplatePathAbsolute("Templates\\A.txt"), path);

    // Covers a file directly in the host folder, with no subfolder between them.
    EXPECT_EQ(MakeTemplatePathAbsolute(MakeTemplatePathRelative(host + "\\A.txt")), host + "\\A.txt");
}

TEST(TemplatePath, FileElsewhereKeepsItsFullPath) {
    const std::string host = HostExecutableFolder();
    // Picks a drive letter that differs from the host's, so the path cannot lie under the host
    // folder wherever the tests run.
    const std::string otherDrive = std::string(1, host[0] == 'C' ? 'D' : 'C') + ":\\Host\\Templates\\A.txt";
    // The host folder is matched by case: the same folder in lower case counts as elsewhere and
    // the path is kept in full.
    std::string otherCase = host + "\\A.txt";
    CharLowerBuffA(&otherCase[0], static_cast<DWORD>(otherCase.size()));
    for (const std::string& path : {otherDrive, otherCase, std::string("\\\\server\\share\\A.txt")}) {
        if (path == host + "\\A.txt") continue;  // a host folder in lower case already
        EXPECT_EQ(MakeTemplatePathRelative(path), path);
        EXPECT_EQ(MakeTemplatePathAbsolute(path), path);
    }
    EXPECT_EQ(MakeTemplatePathRelative(""), "");
    EXPECT_EQ(MakeTemplatePathAbsolute(""), "");
}

TEST(TemplatePath, RelativePathTooLongToCombineIsKept) {
    // 304 characters are more than MAX_PATH (260) even before the host folder is put in front, so
    // the path comes back unchanged instead of cut or empty.
    const std::string path = std::string(300, 'a') + ".txt";
    EXPECT_EQ(MakeTemplatePathAbsolute(path), path);
}

// ----- broker reference ---------------------------------------------------------------------------

// A reference longer than the orders' comment field is kept whole: the page that shows it and the orders
// that would carry it refuse it, rather than send it cut.
TEST(BrokerRef, KeptWholeAndNullGivesEmpty) {
    ROLLOVER_PARAM_VALUE slot;
    slot.SetBrokerRef("REF/1");
    EXPECT_EQ(slot.brokerRef, "REF/1");
    const std::string longRef(40, 'r');
    slot.SetBrokerRef(longRef.c_str());
    EXPECT_EQ(slot.brokerRef, longRef);
    // The slot still holds the long reference here, so the empty result shows that null clears the
    // old value.
    slot.SetBrokerRef(nullptr);
    EXPECT_EQ(slot.brokerRef, "");
}

}  // namespace
