// The sending schedule of a margin-call kind: its time list text and its keys in the INI file.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/support/ini_file.h"
#include "records/send_options.h"
#include "temp_folder.h"

namespace {

// ----- time list text -----------------------------------------------------------------------------

struct ParseCase {
    const char* text;
    // True when the set holds at least one time afterwards and no item was too long. Invalid items
    // of normal length are dropped without making the result false.
    bool result;
    std::set<int> times;
};

class ParseTimes : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTimes, KeepsOnlyValidTimes) {
    std::set<int> times;
    EXPECT_EQ(ParseScheduleTimes(GetParam().text, times), GetParam().result) << GetParam().text;
    EXPECT_EQ(times, GetParam().times) << GetParam().text;
}

// A time is stored as hours x 100 + minutes, so 9:05 becomes 905 and 00:00 becomes 0, which is a
// real time and not a missing one. Hours end at 23 and minutes at 59. An item such as "9:05am",
// longer than the five characters of "23:59", refuses the whole list, even when a valid 10:00
// stands before it.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseTimes,
    testing::ValuesIn(std::vector<ParseTimes::ParamType>{
        ParseCase{"9:05, 23:59 , 09:05", true, {905, 2359}},
        ParseCase{",00:00,", true, {0}},
        ParseCase{"24:00, 10:00", true, {1000}},
        ParseCase{"12:60, 10:00", true, {1000}},
        ParseCase{"12-30, 10:00", true, {1000}},
        ParseCase{"1230, 10:00", true, {1000}},  // no colon: one field only
        ParseCase{"24:00, 12:60, 12-30", false, {}},
        ParseCase{"10:00, 9:05am", false, {}},  // one item too long refuses the list
        ParseCase{"9:05am, 10:00", false, {}},
        ParseCase{"", false, {}},
        ParseCase{" , ,,", false, {}}}));

// Parsing adds to the set and does not clear it. A caller that wants to replace the times has to
// pass an empty set.
TEST(ScheduleTimes, AddToTheTimesAlreadyThereAndLeaveThemOnRefusal) {
    std::set<int> times = {800};
    EXPECT_TRUE(ParseScheduleTimes("9:00", times));
    EXPECT_EQ(times, (std::set<int>{800, 900}));
    // "10:00:00" is too long, so the list is refused and the set must stay exactly as it was.
    EXPECT_FALSE(ParseScheduleTimes("9:00, 10:00:00", times));
    EXPECT_EQ(times, (std::set<int>{800, 900}));
    // Nothing valid added, but the set holds times.
    EXPECT_TRUE(ParseScheduleTimes("25:00", times));
}

// Times come out in ascending order, once each, padded to two digits: 905 is written as "09:05"
// and 0 as "00:00". The flag adds a blank after each comma for the page; the file form has none.
TEST(ScheduleTimes, FormatForThePageAndForTheFile) {
    std::set<int> times;
    ASSERT_TRUE(ParseScheduleTimes("9:05, 23:59 , 09:05", times));
    EXPECT_EQ(FormatScheduleTimes(times, true), "09:05, 23:59");
    EXPECT_EQ(FormatScheduleTimes(times, false), "09:05,23:59");
    EXPECT_EQ(FormatScheduleTimes({0}, false), "00:00");
    EXPECT_EQ(FormatScheduleTimes({}, true), "");
}

// ----- the value type ------------------------------------------------------------------------------

TEST(SendOptions, SlotsWithoutEntriesAreOffAndWithoutSubject) {
    // The single-level set consists of slot 0 alone. Asking about a slot outside the set, such as
    // 5 or -1, is allowed and gives "off" or an empty text.
    MCALL_SEND_OPTIONS options(MakeSingleLevelSet());
    EXPECT_EQ(options.slots, (std::set<int>{0}));
    EXPECT_FALSE(options.IsChecked(0));
    EXPECT_FALSE(options.IsChecked(5));
    EXPECT_EQ(options.GetText(0), "");
    EXPECT_EQ(options.GetText(-1), "");

    options.SetChecked(0, true);
    options.SetText(0, "  Margin call \t ");
    options.SetTimes({905});
    EXPECT_TRUE(options.IsChecked(0));
    EXPECT_FALSE(options.IsChecked(1));
    EXPECT_EQ(options.GetText(0), "Margin call \t");  // only blanks are trimmed
    EXPECT_TRUE(options.HasTime(905));
    EXPECT_FALSE(options.HasTime(906));

    // The copy is taken before the original changes, so flags, subjects and times must all be held
    // by value for the checks below to pass.
    MCALL_SEND_OPTIONS copy = options;
    options.SetChecked(0, false);
    options.SetText(0, "other");
    options.SetTimes({});
    EXPECT_TRUE(copy.IsChecked(0));
    EXPECT_EQ(copy.GetText(0), "Margin call \t");
    EXPECT_EQ(copy.GetList(), (std::set<int>{905}));
}

// ----- INI file -------------------------------------------------------------------------------------

class SendOptionsFile : public testing::Test {
protected:
    std::string Write(const std::string& content) {
        WriteFileBytes(path, content);
        return path;
    }
    std::string Value(const char* key) {
        std::vector<char> buffer;
        GetIniString(path.c_str(), "Vantrel", key, buffer);
        return buffer.data();
    }
    // The default text comes back just when the key is absent. A key with an empty value gives "",
    // so this tells apart two cases that Value() may show alike.
    bool HasKey(const char* key) {
        char text[64] = {};
        GetPrivateProfileStringA("Vantrel", key, "<none>", text, sizeof text, path.c_str());
        return std::string(text) != "<none>";
    }

    TempFolder folder;
    // Initialised from folder, so it has to be declared after it: members are constructed in the
    // order of their declaration.
    std::string path = folder.File("vantrel.ini");
    // Maps a slot to the INI key of its flag; kind5Subjects does the same for subjects. Both slots
    // share one key for the times, which is passed separately.
    const std::map<int, std::string> kind5Flags = {{0, "UseSFRWarnSchedule"}, {1, "UseSFRCritSchedule"}};
    const std::map<int, std::string> kind5Subjects = {{0, "SFRTopic"}, {1, "SFRTopic2"}};
};

TEST_F(SendOptionsFile, TwoLevelScheduleReadsEachSlotFromItsKeys) {
    Write("[Vantrel]\r\nUseSFRWarnSchedule=1\r\nSFRSchedule=10:00, 9:30,bad\r\n"
          "SFRTopic=  Warning  \r\nSFRTopic2=Critical\r\n");
    MCALL_SEND_OPTIONS options({0, 1});
    // Slot 1 has a flag key in the map, but the file lacks that key. Reading must therefore switch
    // it off again, unlike slot 2, which the map does not name.
    options.SetChecked(1, true);
    options.SetChecked(2, true);  // no key names slot 2: it stays as it is
    ReadSendOptionsEx(path.c_str(), "Vantrel", kind5Flags, "SFRSchedule", kind5Subjects, options);
    EXPECT_TRUE(options.IsChecked(0));
    EXPECT_FALSE(options.IsChecked(1));
    EXPECT_TRUE(options.IsChecked(2));
    // "bad" has no colon and is dropped; the two valid times stay, sorted as 930 and 1000.
    EXPECT_EQ(options.GetList(), (std::set<int>{930, 1000}));
    EXPECT_EQ(options.GetText(0), "Warning");
    EXPECT_EQ(options.GetText(1), "Critical");
}

// The first content has a time that is too long, the second has no times key. Either way the old
// 800 must go, although ParseScheduleTimes alone leaves a set unchanged on refusal. The missing
// subject key clears "old" in the same way.
TEST_F(SendOptionsFile, TimesThatAreMissingOrRefusedLeaveNoTimes) {
    for (const char* content : {"[Vantrel]\r\nLFSchedule=9:00, 10:00:00\r\n", "[Vantrel]\r\nUseLFSchedule=1\r\n"}) {
        Write(content);
        MCALL_SEND_OPTIONS options(MakeSingleLevelSet());
        options.SetTimes({800});
        options.SetText(0, "old");
        ReadSendOptions(path.c_str(), "Vantrel", "UseLFSchedule", "LFSchedule", "LowFundsTopic", options);
        EXPECT_TRUE(options.GetList().empty()) << content;
        EXPECT_EQ(options.GetText(0), "") << content;
    }
}

// A subject of 3000 characters must not be cut to a fixed buffer length.
TEST_F(SendOptionsFile, LongSubjectIsReadWhole) {
    const std::string subject(3000, 's');
    Write("[Vantrel]\r\nMLTopic=" + subject + "\r\n");
    MCALL_SEND_OPTIONS options(MakeSingleLevelSet());
    ReadSendOptions(path.c_str(), "Vantrel", "UseMLSchedule", "MLSchedule", "MLTopic", options);
    EXPECT_EQ(options.GetText(0), subject);
}

// The file holds a value for the flag, the times and the subject, so any call that got as far as
// reading would be noticed. The calls leave out one argument at a time: the path, the section, the
// flag keys, the subject keys, the times key, and last the single flag key.
TEST_F(SendOptionsFile, NothingIsReadWithoutFileSectionKeysOrTimesKey) {
    Write("[Vantrel]\r\nUseMLSchedule=1\r\nMLSchedule=10:00\r\nMLTopic=T\r\n");
    const std::map<int, std::string> flags = {{0, "UseMLSchedule"}};
    const std::map<int, std::string> subjects = {{0, "MLTopic"}};
    auto untouched = [](const MCALL_SEND_OPTIONS& o) {
        return !o.IsChecked(0) && o.GetList().empty() && o.GetText(0).empty();
    };
    MCALL_SEND_OPTIONS options(MakeSingleLevelSet());
    ReadSendOptionsEx(nullptr, "Vantrel", flags, "MLSchedule", subjects, options);
    ReadSendOptionsEx(path.c_str(), "", flags, "MLSchedule", subjects, options);
    ReadSendOptionsEx(path.c_str(), "Vantrel", {}, "MLSchedule", subjects, options);
    ReadSendOptionsEx(path.c_str(), "Vantrel", flags, "MLSchedule", {}, options);
    // A null times key stops the whole read, flag and subject included, whereas the empty key
    // further down skips just the times.
    ReadSendOptionsEx(path.c_str(), "Vantrel", flags, nullptr, subjects, options);
    ReadSendOptions(path.c_str(), "Vantrel", nullptr, "MLSchedule", "MLTopic", options);
    EXPECT_TRUE(untouched(options));

    // An empty times key only skips the times.
    ReadSendOptionsEx(path.c_str(), "Vantrel", flags, "", subjects, options);
    EXPECT_TRUE(options.IsChecked(0));
    EXPECT_TRUE(options.GetList().empty());
    EXPECT_EQ(options.GetText(0), "T");
}

TEST_F(SendOptionsFile, WrittenScheduleReadsBackTheSame) {
    Write("[Vantrel]\r\n");
    MCALL_SEND_OPTIONS options({0, 1});
    options.SetChecked(1, true);
    options.SetTimes({905, 2359});
    options.SetText(0, "Warning");
    WriteSendOptionsEx(options, path.c_str(), "Vantrel", kind5Flags, "SFRSchedule", kind5Subjects);
    // An unchecked slot is written as "0" and not left out.
    EXPECT_EQ(Value("UseSFRWarnSchedule"), "0");
    EXPECT_EQ(Value("UseSFRCritSchedule"), "1");
    EXPECT_EQ(Value("SFRSchedule"), "09:05,23:59");
    EXPECT_EQ(Value("SFRTopic"), "Warning");
    // Slot 1 has no subject, yet its key is written with an empty value. Checking the value alone
    // would not prove that the key exists.
    EXPECT_TRUE(HasKey("SFRTopic2"));
    EXPECT_EQ(Value("SFRTopic2"), "");

    // Reading into a fresh object makes sure that the values come from the file and not from the
    // options just written.
    MCALL_SEND_OPTIONS read({0, 1});
    ReadSendOptionsEx(path.c_str(), "Vantrel", kind5Flags, "SFRSchedule", kind5Subjects, read);
    EXPECT_FALSE(read.IsChecked(0));
    EXPECT_TRUE(read.IsChecked(1));
    EXPECT_EQ(read.GetList(), options.GetList());
    EXPECT_EQ(read.GetText(0), "Warning");
    EXPECT_EQ(read.GetText(1), "");
}

TEST_F(SendOptionsFile, SubjectOnlyScheduleWritesOnlyItsSubject) {
    Write("[Vantrel]\r\n");
    MCALL_SEND_OPTIONS options(MakeSingleLevelSet());
    options.SetChecked(0, true);
    options.SetTimes({1000});
    options.SetText(0, "Gross limit");
    // Empty names for the flag and times keys mean that these parts have no place in the file. The
    // checked flag and the time 1000 set above are therefore not saved, and comparing the whole
    // file shows that no stray key was written.
    WriteSendOptions(options, path.c_str(), "Vantrel", "", "", "GrossLimitEmailSubject");
    EXPECT_EQ(ReadFileBytes(path), "[Vantrel]\r\nGrossLimitEmailSubject=Gross limit\r\n");

    MCALL_SEND_OPTIONS read(MakeSingleLevelSet());
    // An empty flag key differs from a null one: the read goes on and fetches the subject, and the
    // flag stays off.
    ReadSendOptions(path.c_str(), "Vantrel", "", "", "GrossLimitEmailSubject", read);
    EXPECT_FALSE(read.IsChecked(0));
    EXPECT_EQ(read.GetText(0), "Gross limit");
}

}  // namespace
