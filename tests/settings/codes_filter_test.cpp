// Client filters read from client-list files: which clients pass, which long positions stay, and
// what a broken file leaves behind.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "host_test.h"
#include "settings/codes_filter.h"
#include "temp_folder.h"

namespace {

using CodeSet = std::set<std::string>;

// The messages come from the module's string table, which needs a running module.
class CodesFilterTest : public HostTest {
protected:
    // The tests compare whole English sentences, so the language is fixed here and does not depend
    // on the machine.
    void PrepareTest() override { UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US); }
    // A second call with the same name in one test replaces the file, which the loop over several
    // contents below relies on.
    std::string Write(const std::string& content, const std::string& name = "clients.ini") {
        const std::string path = folder.File(name);
        WriteFileBytes(path, content);
        return path;
    }

    TempFolder folder;
};

struct FileCase {
    // Becomes the last part of the test's name, so it must be unique in its list and hold only
    // letters, digits and underscores.
    const char* name;
    const char* content;
    // An input, set on the filter before reading; the members after it are the expected results.
    bool excludeLong;
    bool includeMode;
    CodeSet codes;
    CodeSet longCodes;
};

class ClientListFile : public CodesFilterTest, public testing::WithParamInterface<FileCase> {};

// The filter starts with old codes in both lists, so a reader that only added to them would fail.
// The error text is filled beforehand as well, to show that a successful read leaves it alone.
TEST_P(ClientListFile, ReadsTheListsOfTheFilterSection) {
    const FileCase& c = GetParam();
    CODES_FILTER filter;
    filter.SetFileName(Write(c.content));
    filter.SetExcludeLong(c.excludeLong);
    filter.codes = {"OLD"};
    filter.longExclusionCodes = {"OLDLONG"};
    std::string error = "untouched";
    ASSERT_TRUE(ReadClientFilterFile(filter, error));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(filter.includeMode, c.includeMode);
    EXPECT_EQ(filter.codes, c.codes);
    EXPECT_EQ(filter.longExclusionCodes, c.longCodes);
}

// The presence of a key chooses the mode, not its content: "IncludeClients=" with nothing after it
// gives include mode with an empty list, even beside a filled exclude list. The order of the two
// lines does not matter either. Items are trimmed and blank ones dropped, so ", C1 ,, C2 ," gives
// two codes.
INSTANTIATE_TEST_SUITE_P(
    Files, ClientListFile,
    testing::ValuesIn(std::vector<ClientListFile::ParamType>{
        FileCase{"Include", "[Filter]\r\nIncludeClients=C1,C2\r\n", false, true, {"C1", "C2"}, {}},
        FileCase{"Exclude", "[Filter]\r\nExcludeClients=C1\r\n", false, false, {"C1"}, {}},
        FileCase{"IncludeWins", "[Filter]\r\nExcludeClients=X1\r\nIncludeClients=C1\r\n", false, true, {"C1"}, {}},
        // Key and section names in any case; the codes themselves keep theirs.
        FileCase{"LowerKeys", "[filter]\r\nincludeclients=c1,C1\r\n", false, true, {"C1", "c1"}, {}},
        FileCase{"UpperKeys", "[FILTER]\r\nEXCLUDECLIENTS=Ab\r\n", false, false, {"Ab"}, {}},
        FileCase{"TrimmedItems", "[Filter]\r\nIncludeClients=, C1 ,, C2 ,\r\n", false, true, {"C1", "C2"}, {}},
        FileCase{"EmptyInclude", "[Filter]\r\nIncludeClients=\r\nExcludeClients=C1\r\n", false, true, {}, {}},
        FileCase{"OtherLinesIgnored", "[Other]\r\nIncludeClients=X\r\n[Filter]\r\nnoise\r\nNote=1\r\nExcludeClients=C1\r\n",
                 false, false, {"C1"}, {}},
        FileCase{"LongExclusions", "[Filter]\r\nExcludeClients=C1\r\nExcludeRollOverForLong= L1 ,L2,\r\n", true, false,
                 {"C1"}, {"L1", "L2"}},
        // Only the position rollover's filter reads the long exclusions; the others drop old ones.
        FileCase{"LongExclusionsNotAsked", "[Filter]\r\nExcludeClients=C1\r\nExcludeRollOverForLong=L1\r\n", false,
                 false, {"C1"}, {}},
        FileCase{"LongExclusionsMissing", "[Filter]\r\nIncludeClients=C1\r\n", true, true, {"C1"}, {}}}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

struct BrokenCase {
    const char* name;
    const char* content;
};

class BrokenClientListFile : public CodesFilterTest, public testing::WithParamInterface<BrokenCase> {};

// All three members are filled first and must survive the failure, so a caller goes on with the
// filter it had. The long exclusions are asked for here, which gives the row NoListKey its point:
// its L2 could be read, but without a client list nothing is taken over.
TEST_P(BrokenClientListFile, FailsWithTheFormatMessageAndKeepsTheFilter) {
    CODES_FILTER filter;
    const std::string file = Write(GetParam().content);
    filter.SetFileName(file);
    filter.SetExcludeLong(true);
    filter.codes = {"C1"};
    filter.includeMode = true;
    filter.longExclusionCodes = {"L1"};
    std::string error;
    EXPECT_FALSE(ReadClientFilterFile(filter, error));
    EXPECT_EQ(error, "Incorrect file format\n\"" + file + "\".");
    EXPECT_EQ(filter.codes, CodeSet{"C1"});
    EXPECT_TRUE(filter.includeMode);
    EXPECT_EQ(filter.longExclusionCodes, CodeSet{"L1"});
}

// A key counts only inside [Filter] and only with an equals sign. "IncludeClients" alone on its
// line is no list, whereas "IncludeClients=" would be a valid empty one.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenClientListFile,
    testing::ValuesIn(std::vector<BrokenClientListFile::ParamType>{
        BrokenCase{"NoSection", "[Other]\r\nIncludeClients=C1\r\n"},
        BrokenCase{"EmptySection", "[Filter]\r\n[Other]\r\nIncludeClients=C1\r\n"},
        BrokenCase{"NoListKey", "[Filter]\r\nExcludeRollOverForLong=L2\r\nClients=C2\r\n"},
        BrokenCase{"LinesWithoutEquals", "[Filter]\r\nIncludeClients\r\n"},
        BrokenCase{"EmptyFile", ""}}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// What a list file holds that the filter does not take is said, naming the file and the key: an exclude
// list beside an include list (the include list counts) and a code with a control character (left out: no
// client's code has one). A file without either reads in silence.
TEST_F(CodesFilterTest, WhatTheFilterDoesNotTakeIsSaid) {
    // The last case expects the message about the long exclusions first although their key is
    // second in the file, so the order of the expected texts matters. Keys are quoted as the file
    // spells them, hence "includeclients" in the second case.
    const struct {
        const char* content;
        CodeSet codes;
        CodeSet longCodes;
        std::vector<std::string> said;  // each with the file's name before it
    } cases[] = {
        {"[Filter]\r\nIncludeClients=C1\r\nExcludeRollOverForLong=L1\r\n", {"C1"}, {"L1"}, {}},
        {"[Filter]\r\nExcludeClients=X1\r\nincludeclients=C1\r\n", {"C1"}, {},
         {"\", section [Filter]: it holds both includeclients and ExcludeClients; only the clients of the first pass, "
          "and the second is not read."}},
        {"[Filter]\r\nIncludeClients=C1,C\t2,C3\x7F\r\nExcludeRollOverForLong=L\x01\r\n", {"C1"}, {},
         {"\", section [Filter], key \"ExcludeRollOverForLong\": the code \"L?\" holds a control character (shown as ?), "
          "which no client code has. The code is left out.",
          "\", section [Filter], key \"IncludeClients\": the code \"C?2\" holds a control character (shown as ?), which "
          "no client code has. The code is left out.",
          "\", section [Filter], key \"IncludeClients\": the code \"C3?\" holds a control character (shown as ?), which "
          "no client code has. The code is left out."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        const std::string file = Write(c.content);
        CODES_FILTER filter;
        filter.SetFileName(file);
        filter.SetExcludeLong(true);
        // Messages of earlier cases stay in the window, so only those after this count belong to
        // the current file.
        const size_t before = sim.MessageWindow().size();
        std::string error;
        ASSERT_TRUE(ReadClientFilterFile(filter, error));
        EXPECT_EQ(filter.codes, c.codes);
        EXPECT_EQ(filter.longExclusionCodes, c.longCodes);
        // Must stop the test on a mismatch, because the loop below indexes the window by the
        // expected number of messages.
        ASSERT_EQ(sim.MessageWindow().size(), before + c.said.size());
        for (size_t i = 0; i < c.said.size(); ++i) {
            // The expected texts begin with the quotation mark that closes the file's path.
            EXPECT_EQ(sim.MessageWindow()[before + i].text, "File \"" + file + c.said[i]);
        }
    }
}

TEST_F(CodesFilterTest, FileThatCannotBeOpenedFailsWithTheOpenMessage) {
    CODES_FILTER filter;
    const std::string file = folder.File("missing.ini");
    filter.SetFileName(file);
    filter.codes = {"C1"};
    std::string error;
    EXPECT_FALSE(ReadClientFilterFile(filter, error));
    // The message names the file and gives the system's reason on one line in parentheses.
    const std::string opening = "Error opening file\n\"" + file + "\"\n(\"";
    EXPECT_EQ(error.compare(0, opening.size(), opening), 0) << error;
    // The reason is the system's own wording, so only its frame is checked. The three closing
    // characters are counted on top of the opening, which means that at least one character of
    // reason stands between them.
    ASSERT_GT(error.size(), opening.size() + 3) << "no reason given: " << error;
    EXPECT_EQ(error.substr(error.size() - 3), "\").");
    // System messages usually end in a line break. Only the carriage return can be ruled out for
    // the whole text, since the message has line feeds of its own.
    EXPECT_EQ(error.find('\r'), std::string::npos);
    EXPECT_EQ(filter.codes, CodeSet{"C1"});
}

// The three parts and their two separators make 602 characters before the folder is added, so the
// path alone is over the limit. The folders do not exist, so opening fails.
TEST_F(CodesFilterTest, ErrorTextIsCutTo512Characters) {
    CODES_FILTER filter;
    filter.SetFileName(folder.File(std::string(200, 'a') + "\\" + std::string(200, 'b') + "\\" + std::string(200, 'c')));
    std::string error;
    EXPECT_FALSE(ReadClientFilterFile(filter, error));
    EXPECT_EQ(error.size(), 512u);
}

TEST(CodesFilter, PassesByModeWhenEnabled) {
    CODES_FILTER filter;
    // A new filter, or one whose file was never read, excludes nobody.
    EXPECT_TRUE(filter.Allows("C1"));
    // Enabling alone changes nothing: the filter is still in exclude mode, and its list is empty.
    filter.SetEnabled(true);
    EXPECT_TRUE(filter.Allows("C1"));

    filter.includeMode = true;
    EXPECT_FALSE(filter.Allows("C1"));  // an empty include list lets nobody pass
    filter.codes = {"C1"};
    EXPECT_TRUE(filter.Allows("C1"));
    EXPECT_FALSE(filter.Allows("c1"));
    EXPECT_FALSE(filter.Allows(" C1"));
    EXPECT_FALSE(filter.Allows(nullptr));

    // The same single code now has the opposite effect: C1 is stopped and everyone else passes.
    filter.includeMode = false;
    EXPECT_FALSE(filter.Allows("C1"));
    EXPECT_TRUE(filter.Allows("C2"));

    filter.SetEnabled(false);
    EXPECT_TRUE(filter.Allows("C1"));
}

// The filter is not enabled at any point here, so the answer depends on the long flag and the list
// alone. Codes are compared with their case, and null is not excluded.
TEST(CodesFilter, LongExclusionNeedsItsFlagButNotTheEnabledFlag) {
    CODES_FILTER filter;
    filter.longExclusionCodes = {"L1"};
    EXPECT_FALSE(filter.IsExcludedForLong("L1"));
    filter.SetExcludeLong(true);
    EXPECT_TRUE(filter.IsExcludedForLong("L1"));
    EXPECT_FALSE(filter.IsExcludedForLong("l1"));
    EXPECT_FALSE(filter.IsExcludedForLong(nullptr));
}

// The first match is the first in the map's byte order. Capital letters sort before small ones, so
// "ExcludeClients" with the value 1 is met before its lower-case twin. A mere beginning of a key
// does not match, and a null name gives end().
TEST(FindKeyNoCase, FindsTheFirstKeyEqualWithoutCase) {
    const std::map<std::string, std::string> map = {{"ExcludeClients", "1"}, {"excludeclients", "2"}, {"Other", "3"}};
    auto found = FindKeyNoCase(map, "EXCLUDECLIENTS");
    ASSERT_NE(found, map.end());
    EXPECT_EQ(found->second, "1");
    EXPECT_EQ(FindKeyNoCase(map, "other")->second, "3");
    EXPECT_EQ(FindKeyNoCase(map, "Exclude"), map.end());
    EXPECT_EQ(FindKeyNoCase(map, nullptr), map.end());
    const std::map<std::string, std::string> empty;
    EXPECT_EQ(FindKeyNoCase(empty, "x"), empty.end());
}

}  // namespace
