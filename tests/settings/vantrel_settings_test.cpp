// The module's settings object against hand-written INI files: keys with their defaults and text
// forms, the companion sections, the closing style's blocks, the protected passwords, and saves that
// keep every value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/support/ini_file.h"
#include "framework/support/logger.h"
#include "framework/support/protected_values.h"
#include "failing_disk.h"
#include "host_test.h"
#include "settings/fx_settings.h"
#include "settings/ini_formats.h"
#include "settings/vantrel_settings.h"
#include "temp_folder.h"

namespace {

// The settings with their members in reach of the tests.
class MemberProbe : public CVantrel_Settings {
public:
    using CVantrel_Settings::m_additionalLongCommission;
    using CVantrel_Settings::m_classes;
    using CVantrel_Settings::m_closePositionStyle;
    using CVantrel_Settings::m_clientFilters;
    using CVantrel_Settings::m_clientsRepoParams;
    using CVantrel_Settings::m_clientsSecPriority;
    using CVantrel_Settings::m_closePosLastDangerFundsLevel;
    using CVantrel_Settings::m_closePosSelectedColumns;
    using CVantrel_Settings::m_closeSmallSpread;
    using CVantrel_Settings::m_considerActiveOrders;
    using CVantrel_Settings::m_copyEmails;
    using CVantrel_Settings::m_currencyClassCode;
    using CVantrel_Settings::m_dbLog;
    using CVantrel_Settings::m_dbPwd;
    using CVantrel_Settings::m_dbPwdKnown;
    using CVantrel_Settings::m_debugLevel;
    using CVantrel_Settings::m_disabledClients;
    using CVantrel_Settings::m_donorMoneyPosCurrCode;
    using CVantrel_Settings::m_donors;
    using CVantrel_Settings::m_intClientsQuotes;
    using CVantrel_Settings::m_lastDiscount;
    using CVantrel_Settings::m_lastMoveMarginalRates;
    using CVantrel_Settings::m_leverageFilters;
    using CVantrel_Settings::m_mc2yFolders;
    using CVantrel_Settings::m_mdTemplates;
    using CVantrel_Settings::m_mlStatus;
    using CVantrel_Settings::m_moveMarginalAccounts;
    using CVantrel_Settings::m_moveMarginalMoneyCoeff;
    using CVantrel_Settings::m_mcallTemplateFile;
    using CVantrel_Settings::m_rolloverParams;
    using CVantrel_Settings::m_silentPeriodSeconds;
    using CVantrel_Settings::m_smallLotsClassCode;
    using CVantrel_Settings::m_smtpPwdKnown;
    using CVantrel_Settings::m_smtpServerPort;
    using CVantrel_Settings::m_smtpServerPwd;
    using CVantrel_Settings::m_smtpServerUrl;
    using CVantrel_Settings::m_switchMCModeAtStart;
    using CVantrel_Settings::m_switchMCModeSchedule;
    using CVantrel_Settings::m_minSendingThreshold;
    using CVantrel_Settings::m_minSendingThresholdInUnits;
    using CVantrel_Settings::KindSendOptions;
};

using Section = std::map<std::string, std::string>;

// "key: a | b" for every key whose value differs or that only one side holds.
std::string Differences(const Section& a, const Section& b) {
    std::string text;
    Section all = a;
    all.insert(b.begin(), b.end());
    for (const auto& entry : all) {
        auto x = a.find(entry.first), y = b.find(entry.first);
        const std::string left = x == a.end() ? "(none)" : x->second, right = y == b.end() ? "(none)" : y->second;
        if (left != right) text += entry.first + ": " + left + " | " + right + "\n";
    }
    return text;
}

// The sample settings file with these "key=value" lines in its main section, in place of the sample's
// own lines of those keys.
std::string SampleWith(const std::vector<std::string>& lines) {
    std::string sample = ReadFileBytes(std::string(VANTREL_SAMPLES_DIR) + "/vantrel.ini");
    for (const std::string& line : lines) {
        const std::string key = "\n" + line.substr(0, line.find('=') + 1);
        const size_t at = sample.find(key);
        if (at != std::string::npos) sample.erase(at + 1, sample.find('\n', at + 1) - at);
    }
    std::string added;
    for (const std::string& line : lines) added += line + "\r\n";
    const size_t header = sample.find("[Vantrel2]");
    sample.insert(sample.find('\n', header) + 1, added);
    return sample;
}

// "" when the texts are equal, else the line where they part, as each has it.
std::string FirstDifference(const std::string& a, const std::string& b) {
    if (a == b) return "";
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    auto line = [at](const std::string& text) {
        const size_t start = text.rfind('\n', at ? at - 1 : 0);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        return text.substr(from, text.find('\n', at) - from);
    };
    return line(a) + " | " + line(b);
}

// The system's text of an error as the module's messages quote it: on one line, without its full stop.
std::string SystemText(DWORD error) {
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, sizeof text,
                   nullptr);
    std::string line = text;
    std::replace(line.begin(), line.end(), '\r', ' ');
    std::replace(line.begin(), line.end(), '\n', ' ');
    while (!line.empty() && (line.back() == ' ' || line.back() == '.')) line.pop_back();
    return line;
}

class VantrelSettingsTest : public HostTest {
protected:
    VantrelSettingsTest() : HostTest(Startup::ByTest) {}

    void PrepareTest() override {
        UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
        sim.Script().templatesParentFolder = folder.Path();
        // A file the test holds is tried as often as the module tries it, without the waits between.
        settings_testing::SetLoadReadRetries(20, [] {});
    }
    void FinishTest() override {
        settings.reset();
        settings_testing::SetLoadReadRetries(10, nullptr);
        // What the module's shut-down does: the next test loads the password library anew.
        ReleaseProtectedValueLibrary();
    }

    // Writes the file, starts the module on it and loads the settings in full.
    void Load(const std::string& content) {
        NewFile(content);
        Start(sim.Functions(), ini);
        settings = std::make_unique<MemberProbe>();
        settings->Load(ini.c_str(), false);
    }
    void NewFile(const std::string& content) { ini = folder.NewFile("vantrel", ".ini", content); }
    // A save that could not be made left the file as it was, no new file beside it, and said so once
    // (the message window held `messages` lines before).
    void ExpectNothingSaved(const std::string& before, size_t messages) {
        EXPECT_EQ(FirstDifference(ReadFileBytes(ini), before), "");
        EXPECT_EQ(GetFileAttributesA((ini + ".new").c_str()), INVALID_FILE_ATTRIBUTES);
        ASSERT_EQ(sim.MessageWindow().size(), messages + 1);
        const std::string& text = sim.MessageWindow()[messages].text;
        EXPECT_NE(text.find(ini), std::string::npos) << text;
        EXPECT_NE(text.find("Nothing was saved"), std::string::npos) << text;
    }
    Section Read(const char* section) const {
        Section map;
        ReadIniSectionToMap(map, ini.c_str(), section);
        return map;
    }
    std::string Template(const char* name) const { return folder.Path() + "\\VantrelTemplates\\" + name; }

    TempFolder folder;
    std::string ini;
    std::unique_ptr<MemberProbe> settings;
};

// ----- keys of the main section: default, text forms, malformed and out-of-range values ---------------

struct KeyCase {
    const char* lines;  // what the section holds ("" for nothing)
    std::function<double(const MemberProbe&)> value;
    double expected;
};

TEST_F(VantrelSettingsTest, KeysTakeTheirDefaultsAndTextForms) {
    const KeyCase cases[] = {
        {"", [](const MemberProbe& p) { return p.m_switchMCModeAtStart; }, 1},
        {"SwitchMCModeAtStart=0", [](const MemberProbe& p) { return p.m_switchMCModeAtStart; }, 0},
        {"SwitchMCModeAtStart=7", [](const MemberProbe& p) { return p.m_switchMCModeAtStart; }, 1},
        {"", [](const MemberProbe& p) { return p.m_minSendingThresholdInUnits; }, 1},
        {"MinSendingThreshold=12.5", [](const MemberProbe& p) { return p.m_minSendingThreshold; }, 12.5},
        {"MinSendingThreshold=abc", [](const MemberProbe& p) { return p.m_minSendingThreshold; }, 0},
        {"", [](const MemberProbe& p) { return p.m_smtpServerPort; }, 25},
        {"SmtpServerPort=2525", [](const MemberProbe& p) { return p.m_smtpServerPort; }, 2525},
        // A port out of range keeps the default instead of wrapping into another port (70000 -> 4464).
        {"SmtpServerPort=70000", [](const MemberProbe& p) { return p.m_smtpServerPort; }, 25},
        {"SmtpServerPort=0", [](const MemberProbe& p) { return p.m_smtpServerPort; }, 25},
        // The ends of the range are ports like any other.
        {"SmtpServerPort=1", [](const MemberProbe& p) { return p.m_smtpServerPort; }, 1},
        {"SmtpServerPort=65535", [](const MemberProbe& p) { return p.m_smtpServerPort; }, 65535},
        {"SmtpServerPort=65536", [](const MemberProbe& p) { return p.m_smtpServerPort; }, 25},
        {"", [](const MemberProbe& p) { return p.m_silentPeriodSeconds; }, 60},
        {"SilentPeriodSeconds=15", [](const MemberProbe& p) { return p.m_silentPeriodSeconds; }, 15},
        {"", [](const MemberProbe& p) { return p.m_debugLevel; }, 0},
        {"DebugLevel=2", [](const MemberProbe& p) { return p.m_debugLevel; }, 2},
        {"", [](const MemberProbe& p) { return p.m_lastDiscount; }, 0},
        {"LastDiscount=", [](const MemberProbe& p) { return p.m_lastDiscount; }, 1e50},
        {"LastDiscount=3.25", [](const MemberProbe& p) { return p.m_lastDiscount; }, 3.25},
        {"CloseSpread=0.5", [](const MemberProbe& p) { return p.m_closeSmallSpread; }, 0.5},
        {"CloseSpread=0.5\nCloseSmalSpread=0.25", [](const MemberProbe& p) { return p.m_closeSmallSpread; }, 0.25},
        {"ConsiderActiveOrders=0", [](const MemberProbe& p) { return p.m_considerActiveOrders[0] + p.m_considerActiveOrders[3]; }, 0},
        {"", [](const MemberProbe& p) { return p.m_considerActiveOrders[1] + p.m_considerActiveOrders[2]; }, 2},
        {"AdditionalLongCommission=1.5", [](const MemberProbe& p) { return p.m_additionalLongCommission; }, 1.5},
        {"", [](const MemberProbe& p) { return p.m_dbLog[0].tableName == "MCalls" && p.m_dbLog[1].tableName == "PortfolioLog"; }, 1},
        {"", [](const MemberProbe& p) { return p.m_smtpServerUrl == "127.0.0.1"; }, 1},
        {"", [](const MemberProbe& p) { return std::string(p.m_donorMoneyPosCurrCode) == "SUR"; }, 1},
        {"DonorMoneyPosCurrCode=RUBLE", [](const MemberProbe& p) { return std::string(p.m_donorMoneyPosCurrCode) == "RUBL"; }, 1},
        {"", [](const MemberProbe& p) { return std::string(p.m_smallLotsClassCode) == "SMAL"; }, 1},
        {"CurrencyClassCode=ABCDEFGHIJKLMNOPQRST", [](const MemberProbe& p) { return std::string(p.m_currencyClassCode) == "ABCDEFGHIJKL"; }, 1},
        {"BrokerRef0=0123456789012345678901234567890123456789",
         [](const MemberProbe& p) { return p.m_rolloverParams[0].at(0).brokerRef == "0123456789012345678901234567890123456789"; }, 1},
        {"MC2YFolders=;D:\\A ; ;D:\\B", [](const MemberProbe& p) { return p.m_mc2yFolders == std::vector<std::string>{"D:\\A", "D:\\B"}; }, 1},
        {"CopyEmails= a@b.ru , ,c@d.ru", [](const MemberProbe& p) { return p.m_copyEmails == std::vector<std::string>{"a@b.ru", "c@d.ru"}; }, 1},
        {"MovingClasses=TQBR,ABCDEFGHIJKLM", [](const MemberProbe& p) { return p.m_classes[0] == std::set<std::string>{"TQBR"}; }, 1},
        {"", [](const MemberProbe& p) { return p.m_closePosSelectedColumns.size(); }, 11},
        {"ClosePosLastSelectedColumns=1,16;x;4,2", [](const MemberProbe& p) { return p.m_closePosSelectedColumns == std::vector<std::pair<int, int>>{{1, 16}, {4, 2}}; }, 1},
        {"", [](const MemberProbe& p) { return p.m_closePosLastDangerFundsLevel; }, 1.0},
    };
    for (const KeyCase& c : cases) {
        Load(std::string("[Vantrel2]\n") + c.lines + "\n");
        EXPECT_DOUBLE_EQ(c.value(*settings), c.expected) << c.lines;
    }
}

TEST_F(VantrelSettingsTest, DefaultTemplateGetsDefaultBodiesNamedOnesStayEmpty) {
    Load("[Vantrel2]\nSendMDStatus1_VIP=1\nMLStatusTemplateFile1=C:\\Other\\ml.txt\n");
    const MD_TEMPLATE_SETTINGS& byDefault = settings->m_mdTemplates.at("");
    EXPECT_EQ(byDefault.GetTemplateFile(0), Template("DiscRestBody.txt"));
    EXPECT_EQ(byDefault.GetTemplateFile(2), Template("DiscCloseBody.txt"));
    EXPECT_EQ(byDefault.GetShortMCallTemplateFile(), Template("ForbShortBody.txt"));
    EXPECT_EQ(byDefault.GetSmsTemplateFile(0), "");
    const MD_TEMPLATE_SETTINGS& vip = settings->m_mdTemplates.at("VIP");
    EXPECT_TRUE(vip.GetSendStatus(1));
    EXPECT_FALSE(vip.GetSendStatus(0));
    EXPECT_EQ(vip.GetTemplateFile(1), "");
    EXPECT_EQ(settings->m_mlStatus[0].templateFile, Template("MargRestBody.txt"));
    EXPECT_EQ(settings->m_mlStatus[1].templateFile, "C:\\Other\\ml.txt");
    EXPECT_EQ(settings->m_mcallTemplateFile[3], Template("UGLBody.txt"));
}

TEST_F(VantrelSettingsTest, TemplateNamesComeFromWellFormedKeysOnly) {
    Load("[Vantrel2]\nSendMDStatus0_A=1\nsendmdstatus0_B=1\nSendMDStatusX_C=1\nSendMDStatus2_ABCDEFGHIJKLMN=1\n"
         "SendMDStatus1_A=0\n");
    std::set<std::string> names;
    for (const auto& entry : settings->m_mdTemplates) names.insert(entry.first);
    EXPECT_EQ(names, (std::set<std::string>{"", "A"}));
}

// ----- schedule -------------------------------------------------------------------------------------

TEST_F(VantrelSettingsTest, ScheduleFormsAndOverlaps) {
    struct Case {
        const char* lines;
        std::set<int64_t> expected;
    } cases[] = {
        {"SwitchMCModeSchedule=90000180000, 200000230000", {90000180000, 200000230000}},
        // Two intervals that overlap (or touch) leave no schedule at all.
        {"SwitchMCModeSchedule=90000180000,170000190000", {}},
        {"SwitchMCModeSchedule=90000120000,120000130000", {}},
        // The old single interval wins over the list when both of its keys stand.
        {"SwitchMCModeBeginTime=90000\nSwitchMCModeEndTime=180000\nSwitchMCModeSchedule=1000002000", {90000180000}},
        {"SwitchMCModeBeginTime=90000\nSwitchMCModeEndTime=90000", {}},
        {"SwitchMCModeBeginTime=90000\nSwitchMCModeSchedule=1000002000", {1000002000}},
    };
    for (const Case& c : cases) {
        Load(std::string("[Vantrel2]\n") + c.lines + "\n");
        EXPECT_EQ(settings->m_switchMCModeSchedule, c.expected) << c.lines;
    }
    Load("[Vantrel2]\nSwitchMCModeBeginTime=90000\nSwitchMCModeEndTime=180000\n");
    ASSERT_TRUE(settings->Save(ini.c_str()));
    const Section saved = Read("Vantrel2");
    EXPECT_EQ(saved.at("SwitchMCModeSchedule"), "90000180000");
    EXPECT_EQ(saved.count("SwitchMCModeBeginTime") + saved.count("SwitchMCModeEndTime"), 0u);
}

// An item that is no window of two different times of day would read as a window that holds the whole
// day; it is dropped and named in the log, and the other items stay.
TEST_F(VantrelSettingsTest, ScheduleItemsThatAreNoWindowsAreDroppedAndNamed) {
    struct Case {
        const char* item;
        bool kept;
    } cases[] = {
        {"abc", false},          {"-5", false},           {"120000120000", false}, {"235960", false},
        {"126000130000", false}, {"90000100000x", false}, {"240000010000", false}, {"090000100000", true},
        {"220000010000", true},
    };
    const std::string log = folder.File("module.log");
    logger_testing::SetLogFileName(log);
    for (const Case& c : cases) {
        NewFile(std::string("[Vantrel2]\nSwitchMCModeSchedule=") + c.item + ", 200000210000\n");
        Start(sim.Functions(), ini);
        sim.ClearCalls();
        DeleteFileA(log.c_str());
        int level = 1;
        InitLogger(&level);
        settings = std::make_unique<MemberProbe>();
        settings->Load(ini.c_str(), false);
        CloseLogger();
        std::set<int64_t> expected = {200000210000};
        if (c.kept) expected.insert(_strtoi64(c.item, nullptr, 10));
        EXPECT_EQ(settings->m_switchMCModeSchedule, expected) << c.item;
        std::string lines = ReadFileBytes(log);
        for (const HostCall& call : sim.CallsTo(host_entry::LogSink)) lines += call.args + "\n";
        const std::string named = std::string("item '") + c.item + "'";
        EXPECT_EQ(lines.find(named) != std::string::npos, !c.kept) << c.item << "\n" << lines;
    }
    logger_testing::SetLogFileName("");
    // Empty items are skipped without a word; an empty list is no schedule.
    Load("[Vantrel2]\nSwitchMCModeSchedule=,, 90000100000,\n");
    EXPECT_EQ(settings->m_switchMCModeSchedule, (std::set<int64_t>{90000100000}));
    Load("[Vantrel2]\nSwitchMCModeSchedule=\n");
    EXPECT_TRUE(settings->m_switchMCModeSchedule.empty());
}

// A value that cannot be read as its key's kind takes the key's default and is named once in the message
// window: its file, section, key and value, and what was taken instead. A number followed by other text is
// read as the platform reads it, its leading number, and named once with what was read; so is a value
// that a zero byte cuts. A value that reads whole is taken without a word.
TEST_F(VantrelSettingsTest, AValueThatDoesNotReadIsNamedOnceWithWhatWasTaken) {
    struct Case {
        std::string lines;  // '@' for a zero byte
        std::function<double(MemberProbe&)> value;
        double expected;
        const char* named;  // empty: no message
    } cases[] = {
        {"[Vantrel2]\nSwitchMCModeAtStart=lots", [](MemberProbe& p) { return p.m_switchMCModeAtStart; }, 1,
         "section [Vantrel2]: the value \"lots\" of key SwitchMCModeAtStart cannot be read as a flag (0 or 1); 1 is used"},
        {"[Vantrel2]\nMinSendingThreshold=nan", [](MemberProbe& p) { return p.m_minSendingThreshold; }, 0,
         "the value \"nan\" of key MinSendingThreshold cannot be read as a number; 0.0000 is used"},
        {"[Vantrel2]\nSilentPeriodSeconds=12abc", [](MemberProbe& p) { return p.m_silentPeriodSeconds; }, 12,
         "key SilentPeriodSeconds: the value \"12abc\" is read as 12; the rest of it is ignored"},
        {"[Vantrel2]\nSilentPeriodSeconds=abc", [](MemberProbe& p) { return p.m_silentPeriodSeconds; }, 60,
         "key SilentPeriodSeconds cannot be read as an integer; 60 is used"},
        {"[Vantrel2]\nAdditionalLongCommission=1,5", [](MemberProbe& p) { return p.m_additionalLongCommission; }, 1,
         "key AdditionalLongCommission: the value \"1,5\" is read as 1; the rest"},
        {"[Vantrel2]\nAdditionalLongCommission=,5", [](MemberProbe& p) { return p.m_additionalLongCommission; }, 0,
         "key AdditionalLongCommission cannot be read as a number; 0 is used"},
        {"[Vantrel2]\nScheduleML=25:99,abc,10:00",
         [](MemberProbe& p) { return *p.GetSendSchedule(2)->GetList().begin(); }, 1000,
         "the value \"25:99,abc,10:00\" of key ScheduleML cannot be read as times of day (hh:mm, separated by commas); "
         "10:00 is used"},
        {"[Vantrel2]\nSwitchMCModeSchedule=25:99,abc", [](MemberProbe& p) { return p.m_switchMCModeSchedule.size(); }, 0,
         "key SwitchMCModeSchedule cannot be read as time windows; an empty value is used"},
        {"[VantrelFX]\nRepoRate0=inf", [](MemberProbe&) { return CVantrel_Settings::GetRepoRate(3, 0); }, 0,
         "section [VantrelFX]: the value \"inf\" of key RepoRate0 cannot be read as a number; 0 is used"},
        // A value out of the file's bytes is named without its control characters.
        {"[Vantrel2]\nDebugLevel=2\x01x", [](MemberProbe& p) { return p.m_debugLevel; }, 2, "the value \"2?x\" is read as 2"},
        {"[Vantrel2]\nDebugLevel=x\x01", [](MemberProbe& p) { return p.m_debugLevel; }, 0, "the value \"x?\" of key DebugLevel"},
        // The reads end a value at a zero byte: what follows it was not read.
        {"[Vantrel2]\nSilentPeriodSeconds=12@ 34", [](MemberProbe& p) { return p.m_silentPeriodSeconds; }, 12,
         "key SilentPeriodSeconds: the value \"12? 34\" is read as 12; the rest of it is ignored"},
        {"[Vantrel2]\nSilentPeriodSeconds=@12", [](MemberProbe& p) { return p.m_silentPeriodSeconds; }, 60,
         "the value \"?12\" of key SilentPeriodSeconds cannot be read as an integer; 60 is used"},
        {"[Vantrel2]\nMinSendingThreshold=1.5@7", [](MemberProbe& p) { return p.m_minSendingThreshold; }, 1.5,
         "key MinSendingThreshold: the value \"1.5?7\" is read as 1.5; the rest"},
        {"[Vantrel2]\nMinSendingThreshold=@7", [](MemberProbe& p) { return p.m_minSendingThreshold; }, 0,
         "the value \"?7\" of key MinSendingThreshold cannot be read as a number; 0.0000 is used"},
        {"[Vantrel2]\nAdditionalLongCommission=1.5@7", [](MemberProbe& p) { return p.m_additionalLongCommission; },
         1.5, "key AdditionalLongCommission: the value is 5 characters long; the module takes its first 3"},
        {"[Vantrel2]\nSmtpServerUrl=mail@.broker.ru", [](MemberProbe& p) { return p.m_smtpServerUrl.size(); }, 4,
         "key SmtpServerUrl: the value is 15 characters long; the module takes its first 4"},
        {"[Vantrel2]\nSmtpServerUrl=mail@@ \nDebugLevel=2@", [](MemberProbe& p) { return p.m_smtpServerUrl.size() + p.m_debugLevel; },
         6, ""},
        {"[Vantrel2]\nSwitchMCModeAtStart= 0 \nMinSendingThreshold=1e50\nSilentPeriodSeconds=-5\nScheduleML=",
         [](MemberProbe& p) { return p.m_switchMCModeAtStart + p.m_silentPeriodSeconds; }, -5, ""},
    };
    for (const Case& c : cases) {
        std::string lines = c.lines;
        std::replace(lines.begin(), lines.end(), '@', '\0');
        SCOPED_TRACE(c.lines);
        const size_t before = sim.MessageWindow().size();
        Load(lines + "\n");
        EXPECT_DOUBLE_EQ(c.value(*settings), c.expected);
        ASSERT_EQ(sim.MessageWindow().size(), before + (*c.named ? 1 : 0));
        if (*c.named) {
            const std::string& text = sim.MessageWindow().back().text;
            EXPECT_NE(text.find(c.named), std::string::npos) << text;
            EXPECT_EQ(text.find("The settings file " + ini + ", section ["), 0u) << text;
        }
    }
}

// A file in which no section of the module's stands, random bytes among them, is said once and every
// setting takes its default; a file that is not there is said as not there.
TEST_F(VantrelSettingsTest, AFileWithoutASectionOfTheModuleIsSaidOnce) {
    std::string noise;
    uint32_t seed = 80;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise += static_cast<char>(seed >> 16);
    }
    const struct {
        const char* name;
        std::string content;
        size_t messages;
    } cases[] = {
        {"random bytes", noise, 1},
        {"the terminal's own section", "[general]\ntoolbar-big-buttons=1\n", 1},
        {"empty", "", 1},
        {"the module's", "[VantrelFX]\nRolloverFx=1\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = sim.MessageWindow().size();
        Load(c.content);
        ASSERT_EQ(sim.MessageWindow().size(), before + c.messages);
        if (c.messages) {
            const std::string& text = sim.MessageWindow().back().text;
            EXPECT_EQ(text, "The settings file " + ini + " holds no section of the module; every setting takes its default.");
            EXPECT_EQ(settings->m_switchMCModeAtStart, 1);
            EXPECT_EQ(settings->m_silentPeriodSeconds, 60);
        }
    }
    // A file that is not there is said too: every setting takes its default until a save makes it.
    const size_t before = sim.MessageWindow().size();
    ini = folder.File("absent.ini");
    Start(sim.Functions(), ini);
    settings = std::make_unique<MemberProbe>();
    settings->Load(ini.c_str(), false);
    ASSERT_EQ(sim.MessageWindow().size(), before + 1);
    EXPECT_EQ(sim.MessageWindow().back().text, "The settings file " + ini +
                                                    " is not there: every setting of the module takes its default, and "
                                                    "the first save makes the file.");
}

// Every value of the file that goes into a transaction field of fixed room (a matchref 10 characters, a
// code 12, an orders' comment 34): as long as its room, it is taken without a word; one character more,
// it is said once as the file is loaded, naming the file, section, key, value and room, and kept whole,
// so that what shows it refuses it and no order carries a reference or a code cut; an order's comment is
// free text, and the orders go with it cut to their field.
TEST_F(VantrelSettingsTest, AValueLongerThanItsTransactionFieldIsSaidOnceAndKeptWhole) {
    using Getter = std::string (*)(const MemberProbe&);
    const struct {
        const char* section;
        const char* key;
        int room;
        Getter value;
    } cases[] = {
        {"Vantrel2", "LastMatchRef", 10, [](const MemberProbe& p) { return p.GetLastMatchRef(); }},
        {"Vantrel2", "LastMoveMarginalMatchref", 10,
         [](const MemberProbe&) { return std::string(CVantrel_RememberedValues::GetLastMoveMarginalMatchref()); }},
        {"Vantrel2", "LastMoveMarginalDonor", 12,
         [](const MemberProbe&) { return std::string(CVantrel_RememberedValues::GetLastMoveMarginalDonor()); }},
        {"Vantrel2", "LastDonorAccount", 12, [](const MemberProbe& p) { return p.GetLastDonorAccount(); }},
        {"Vantrel2", "LastPartnerCode", 12, [](const MemberProbe& p) { return p.GetLastPartnerCode(); }},
        {"Vantrel2", "BrokerRef0", 34, [](const MemberProbe&) { return std::string(CVantrel_Settings::GetBrokerRef(0, 0)); }},
        {"Vantrel2", "BrokerRef1", 34, [](const MemberProbe&) { return std::string(CVantrel_Settings::GetBrokerRef(0, 1)); }},
        {"Vantrel2", "MoveMarginalBrokerRef0", 34,
         [](const MemberProbe&) { return std::string(CVantrel_Settings::GetBrokerRef(1, 0)); }},
        {"Vantrel2", "MoveMarginalBrokerRef1", 34,
         [](const MemberProbe&) { return std::string(CVantrel_Settings::GetBrokerRef(1, 1)); }},
        {"Vantrel2", "OTCBrokerRef0", 34, [](const MemberProbe&) { return std::string(CVantrel_Settings::GetBrokerRef(2, 0)); }},
        {"Vantrel2", "OTCBrokerRef1", 34, [](const MemberProbe&) { return std::string(CVantrel_Settings::GetBrokerRef(2, 1)); }},
        {"VantrelFX", "BrokerRef", 34, [](const MemberProbe&) { return std::string(CVantrel_Settings::GetBrokerRef(3, 1)); }},
        {"VantrelFX", "BrokerRef0", 34, [](const MemberProbe&) { return std::string(CVantrel_Settings::GetBrokerRef(3, 0)); }},
        {"VantrelFX", "BrokerRef1", 34, [](const MemberProbe&) { return std::string(CVantrel_Settings::GetBrokerRef(3, 1)); }},
        {"VantrelFX", "Partner", 12, [](const MemberProbe&) { return std::string(GetFxPartner()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        for (const int length : {c.room, c.room + 1}) {
            const std::string value = std::string(length - 1, 'R') + "7";
            const size_t before = sim.MessageWindow().size();
            // The margin rollover's remembered values are read with the "TypeS" closing style only.
            Load(std::string("[Vantrel2]\nClosePositionStyle=TypeS\nLastMoveMarginalClass=RPMA\n") +
                 (std::string(c.section) == "Vantrel2" ? "" : "[" + std::string(c.section) + "]\n") + c.key + "=" +
                 value + "\n");
            EXPECT_EQ(c.value(*settings), value);
            if (length == c.room) {
                EXPECT_EQ(sim.MessageWindow().size(), before);
                continue;
            }
            ASSERT_EQ(sim.MessageWindow().size(), before + 1);
            // A comment is free text: the orders go with it cut; a reference or a code is never sent cut.
            const bool comment = std::string(c.key).find("BrokerRef") != std::string::npos;
            EXPECT_EQ(sim.MessageWindow().back().text,
                      "Settings file \"" + ini + "\", section [" + c.section + "], key \"" + c.key + "\": the " +
                          (comment ? "comment" : "value") + " \"" + value + "\" is longer than the " +
                          std::to_string(c.room) + " characters its transaction field holds; " +
                          (comment ? "orders go with it cut to the field."
                                   : "no transaction is sent with it until it is shortened."));
        }
    }
}

// ----- companion sections ---------------------------------------------------------------------------

TEST_F(VantrelSettingsTest, CompanionSectionsReadAndWriteBack) {
    Load("[Vantrel2_DisabledClients]\nMC0001=C2,,C1\nMC0002=C1,TOOLONGCODE123\n"
         "[Vantrel2_Donors]\nMC0001=D1\nMC0002=D1\n"
         "[Vantrel2_ClientsSecPriority]\nC1=SBER, GAZP,SBER\n"
         "[Vantrel2_ClientsRepoParams]\nC1=5.5,,,3\nC2=,,,\n"
         "[Vantrel2_IntClientsQuotes]\nC1=0.1234567\nC2=x\n");
    std::set<std::string> disabled;
    for (const FIRM_CLIENT& client : settings->m_disabledClients) {
        disabled.insert(std::string(client.GetFirmCode()) + "/" + client.GetClientCode());
    }
    EXPECT_EQ(disabled, (std::set<std::string>{"MC0001/C1", "MC0001/C2"}));
    ASSERT_EQ(settings->m_donors.size(), 2u);
    EXPECT_EQ(settings->m_donors[1].GetClientType(), 4);
    EXPECT_EQ(settings->m_clientsSecPriority.at("C1"), (std::vector<std::string>{"SBER", "GAZP"}));
    EXPECT_EQ(settings->m_clientsRepoParams[0].count("C2"), 0u);
    EXPECT_DOUBLE_EQ(settings->m_clientsRepoParams[0].at("C1").slots.at(0).repoRate, 5.5);
    EXPECT_DOUBLE_EQ(settings->m_intClientsQuotes.at("C2"), 0);

    ASSERT_TRUE(settings->Save(ini.c_str()));
    EXPECT_EQ(Read("Vantrel2_DisabledClients"), (Section{{"MC0001", "C1,C2"}}));
    EXPECT_EQ(Read("Vantrel2_Donors"), (Section{{"MC0001", "D1"}, {"MC0002", "D1"}}));
    EXPECT_EQ(Read("Vantrel2_ClientsSecPriority"), (Section{{"C1", "SBER,GAZP"}}));
    // A quote that could not be read is kept as it stood.
    EXPECT_EQ(Read("Vantrel2_IntClientsQuotes"), (Section{{"C1", "0.1234567"}, {"C2", "x"}}));
}

// The donors are the store's clients too: the settings tell each one, as they load it, to the sink they
// were made with.
TEST_F(VantrelSettingsTest, EachDonorLoadedIsToldToTheSinkTheSettingsAreMadeWith) {
    NewFile("[Vantrel2_Donors]\nMC0001=D1,D2\nMC0002=D1\n");
    Start(sim.Functions(), ini);
    std::vector<std::string> told;
    CVantrel_Settings withSink([&told](const FIRM_CLIENT& client) {
        told.push_back(std::string(client.GetFirmCode()) + "/" + client.GetClientCode() + "/" +
                       std::to_string(client.GetClientType()));
    });
    withSink.Load(ini.c_str(), false);
    EXPECT_EQ(told, (std::vector<std::string>{"MC0001/D1/4", "MC0001/D2/4", "MC0002/D1/4"}));
}

// A firm or client code that cannot be a settings key, found in the file (written so before such codes
// were refused): a code with "=" was cut there by the reader, so the entry comes back under another
// code with the rest in its value; "[", "]" and ";" mean other things to readers. Each such entry is
// left out with one message naming the code it was written for, and the sound entries beside it stay.
TEST_F(VantrelSettingsTest, EntriesOfCodesThatCannotBeSettingsKeysAreSkippedWithOneMessageEach) {
    const struct {
        const char* name;
        std::string lines;    // of the file
        std::string section;  // named in the message
        std::string code;     // named in the message
        std::function<void(MemberProbe&)> check;
    } cases[] = {
        {"a firm's own template of firm F=1]X",
         "[Vantrel2]\nSendMDStatus0_F=1]X=0\nMDStatusTemplateFile0_F=1]X=\nSendMDStatus1_F=1]X=1\n"
         "MDStatusTemplateFile1_F=1]X=C:\\t\\demand.txt\nSendMDStatus2_F=1]X=0\nSendShortMCall_F=1]X=0\n"
         "SendMDStatus1_MC0001=1\n",
         "Vantrel2", "F=1]X",
         [](MemberProbe& p) {
             std::set<std::string> names;
             for (const auto& entry : p.m_mdTemplates) names.insert(entry.first);
             EXPECT_EQ(names, (std::set<std::string>{"", "MC0001"}));
         }},
        {"a firm's own template of firm F;1", "[Vantrel2]\nSendMDStatus0_F;1=1\nSendMDStatus1_MC0001=1\n", "Vantrel2",
         "F;1",
         [](MemberProbe& p) {
             EXPECT_EQ(p.m_mdTemplates.count("F;1"), 0u);
             EXPECT_EQ(p.m_mdTemplates.count("MC0001"), 1u);
         }},
        {"the donors of firm F=1", "[Vantrel2_Donors]\nF=1=D1\nMC0001=D2\n", "Vantrel2_Donors", "F=1",
         [](MemberProbe& p) {
             ASSERT_EQ(p.m_donors.size(), 1u);
             EXPECT_STREQ(p.m_donors[0].GetFirmCode(), "MC0001");
         }},
        {"the disabled clients of firm F[1]", "[Vantrel2_DisabledClients]\nF[1]=C1\nMC0001=C2\n",
         "Vantrel2_DisabledClients", "F[1]",
         [](MemberProbe& p) {
             ASSERT_EQ(p.m_disabledClients.size(), 1u);
             EXPECT_STREQ(p.m_disabledClients.begin()->GetFirmCode(), "MC0001");
         }},
        {"the REPO rates of client C=1", "[Vantrel2_ClientsRepoParams]\nC=1=5.5,,,3\nC2=4.5,,,\n",
         "Vantrel2_ClientsRepoParams", "C=1",
         [](MemberProbe& p) {
             EXPECT_EQ(p.m_clientsRepoParams[0].size(), 1u);
             EXPECT_EQ(p.m_clientsRepoParams[0].count("C2"), 1u);
         }},
        {"the instruments of client C;1", "[Vantrel2_ClientsSecPriority]\nC;1=SBER\nC2=GAZP\n",
         "Vantrel2_ClientsSecPriority", "C;1",
         [](MemberProbe& p) {
             EXPECT_EQ(p.m_clientsSecPriority.size(), 1u);
             EXPECT_EQ(p.m_clientsSecPriority.count("C2"), 1u);
         }},
        {"the quote of client C]1", "[Vantrel2_IntClientsQuotes]\nC]1=0.5\nC2=0.25\n", "Vantrel2_IntClientsQuotes",
         "C]1",
         [](MemberProbe& p) {
             EXPECT_EQ(p.m_intClientsQuotes.size(), 1u);
             EXPECT_EQ(p.m_intClientsQuotes.count("C2"), 1u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = sim.MessageWindow().size();
        Load(c.lines);
        c.check(*settings);
        ASSERT_EQ(sim.MessageWindow().size(), before + 1);
        const std::string& text = sim.MessageWindow()[before].text;
        EXPECT_EQ(text, "Settings file \"" + ini + "\", section [" + c.section + "]: the settings of code '" + c.code +
                            "' are skipped: a settings key may not contain \"=\", \"[\", \"]\", \";\" or a line break, "
                            "nor begin or end with a blank.");
    }
}

// ----- closing style --------------------------------------------------------------------------------

TEST_F(VantrelSettingsTest, MarginalRolloverKeysOnlyWithTypeS) {
    const std::string keys =
        "MoveMarginalMoneyCoeff=\nLastMoveMarginalRepoRate0=7.5\nMoveMarginalAccounts=A1,,A2\n"
        "OTCMinOrderValue=100\nLastOTCClass=BP1\n";
    Load("[Vantrel2]\n" + keys);
    EXPECT_DOUBLE_EQ(settings->m_moveMarginalMoneyCoeff, 1.0);
    EXPECT_TRUE(settings->m_moveMarginalAccounts.empty());
    ASSERT_TRUE(settings->Save(ini.c_str()));
    Section saved = Read("Vantrel2");
    EXPECT_EQ(saved.count("MoveMarginalAccounts") + saved.count("OTCMinOrderValue") + saved.count("ClosePositionStyle"), 0u);

    Load("[Vantrel2]\nClosePositionStyle=types\n" + keys);
    EXPECT_DOUBLE_EQ(settings->m_moveMarginalMoneyCoeff, 1.0);  // present but empty
    EXPECT_DOUBLE_EQ(settings->m_lastMoveMarginalRates.at(0).repoRate, 7.5);
    EXPECT_EQ(settings->m_lastMoveMarginalRates.count(1), 0u);
    EXPECT_EQ(settings->m_classes[1], (std::set<std::string>{"RPMA"}));
    EXPECT_EQ(settings->m_classes[2], (std::set<std::string>{"BP1"}));
    ASSERT_TRUE(settings->Save(ini.c_str()));
    saved = Read("Vantrel2");
    EXPECT_EQ(saved.at("ClosePositionStyle"), "TypeS");
    EXPECT_EQ(saved.at("MoveMarginalAccounts"), "A1, A2");
    EXPECT_EQ(saved.at("OTCMinOrderValue"), "100.0000");
    EXPECT_EQ(saved.at("LastMoveMarginalRepoRate0"), "7.500000");
    EXPECT_EQ(saved.at("LastMoveMarginalClass"), "RPMA");
}

// A program that holds the settings file only for a moment while the module loads: the load tries again,
// reads the file once it is let go and has nothing to say of it.
TEST_F(VantrelSettingsTest, ASettingsFileHeldForAMomentAtLoadIsReadOnceLetGo) {
    NewFile(SampleWith({}));
    Start(sim.Functions(), ini);
    HANDLE held = CreateFileA(ini.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    int waits = 0;
    settings_testing::SetLoadReadRetries(3, [&] {
        if (++waits == 1) CloseHandle(held);
    });
    const size_t before = sim.MessageWindow().size();
    settings = std::make_unique<MemberProbe>();
    settings->Load(ini.c_str(), false);
    EXPECT_EQ(waits, 1);
    EXPECT_STREQ(CVantrel_Settings::GetSmtpServerUrl(), "mail.broker.example");
    for (size_t i = before; i < sim.MessageWindow().size(); ++i) {
        EXPECT_EQ(sim.MessageWindow()[i].text.find("could not be read"), std::string::npos) << sim.MessageWindow()[i].text;
    }
    EXPECT_TRUE(settings->Save(ini.c_str()));
    EXPECT_EQ(Read("Vantrel2").at("SmtpServerUrl"), "mail.broker.example");
}

// The closing style asked for before the load (the terminal's menus are built first) is read once, and
// its key is the module's all the same: the load does not call it one it does not know.
TEST_F(VantrelSettingsTest, TheClosingStyleReadBeforeTheLoadIsAKeyOfTheModule) {
    NewFile("[Vantrel2]\nClosePositionStyle=TypeS\nFutureOption=1\n");
    Start(sim.Functions(), ini);
    settings = std::make_unique<MemberProbe>();
    EXPECT_TRUE(CVantrel_Settings::IsClosePositionStyleTypeS());
    const size_t before = sim.MessageWindow().size();
    settings->Load(ini.c_str(), false);
    ASSERT_EQ(sim.MessageWindow().size(), before + 1);
    EXPECT_EQ(sim.MessageWindow()[before].text,
              "The settings file " + ini + ", section [Vantrel2]: the module does not know the keys FutureOption; they "
              "are kept in the file as they stand.");
}

// ----- save ------------------------------------------------------------------------------------------

TEST_F(VantrelSettingsTest, SaveKeepsPreservedAndRememberedKeys) {
    Load("[Vantrel2]\nSilentPeriodSeconds=abc\nOfflineMode=1\nSuspendedMakeOrdersDelayMs=2500\n"
         "LastDonorAccount=ACC1\nLastDiscount=\nClosePosLastClosingMarginLevel=30\nUnknownKey=1\n");
    ASSERT_TRUE(settings->Save(ini.c_str()));
    const Section saved = Read("Vantrel2");
    EXPECT_EQ(saved.at("SilentPeriodSeconds"), "abc");
    EXPECT_EQ(saved.at("OfflineMode"), "1");
    EXPECT_EQ(saved.at("SuspendedMakeOrdersDelayMs"), "2500");
    EXPECT_EQ(saved.count("DebugLevel"), 0u);  // absent before, absent after
    EXPECT_EQ(saved.at("UnknownKey"), "1");  // a newer version's, kept
    EXPECT_EQ(saved.at("LastDonorAccount"), "ACC1");
    EXPECT_EQ(saved.at("LastDiscount"), "");
    EXPECT_EQ(saved.at("ClosePosLastClosingMarginLevel"), "30.00");
}

TEST_F(VantrelSettingsTest, LoadSaveLoadKeepsEveryValue) {
    Load("[Vantrel2]\nClosePositionStyle=TypeS\nSwitchMCModeAtStart=0\nSwitchMCModeSchedule=90000120000\n"
         "MinSendingTimeDelta=30\nMinSendingThreshold=1.2345\nMinSendingFundsLevelDelta=0.15\nPlaySoundOnMCall=1\n"
         "PlaySoundOnMCallFile=C:\\s.wav\nMCallLeverageTemplates=1*,2.5\nSendMDStatus0=1\nSendMDStatus2_VIP=1\n"
         "MDStatusTemplateFile2_VIP=C:\\T\\vip.txt\nScheduledSendMD=1\nScheduleMD=09:05,23:59\nEmailSubjectMD=Notice\n"
         "SendMLStatus1=1\nMLStatusUseSmsTemplate1=1\nMLStatusSmsTemplateFile1=C:\\T\\sms.txt\nSendUnsedGlobalLimit=1\n"
         "UnsedGlobalLimitQuota=0.25\nScheduledSendML=1\nScheduleML=10:00\nEmailSubjectML=Level\nSendMCByEMail=1\n"
         "SmtpServerUrl=mail.broker.ru\nSmtpServerPort=587\nSmtpSenderAddress=risk@broker.ru\nSmtpServerLogin=risk\n"
         "EmailSubject=Margin call\nCodeEMailsPairsFile=C:\\T\\mails.txt\nCopyEmails=a@b.ru,c@d.ru\nHiddenEmailCopy=1\n"
         "SendMCByMC2Y=1\nMc2yEmails=x@y.ru\nMC2YFolders=C:\\A;C:\\B\nSaveMCToDB=0\nDBTableName=Calls\nDbDSN=risk\n"
         "RolloverSpot=0\nLoadMoveCodesFilter=1\nMoveCodesFilterFile=C:\\f.ini\nMaxValue4MoveLongPos=1000.5\n"
         "DonorMoneyPosCurrCode=USD\nMovingClasses=TQBR,EQOB\nRepoRate0=0.051\nRefundRate1=0.02\nBrokerRef1=REF\n"
         "AutoRolloverDiscount0=1\nMinRolloverDiscount0=0.1\nSaveDonorsOrdersTri2=1\nDonorsOrdersTri2=C:\\Tri\n"
         "InternalClosing=1\nCloseByDiscounts=0\nEnableSmallLots=1\nSmallLotsClassCode=SML2\nCloseSpread=0.01\n"
         "Comment=auto\nCloseMktClasses=TQBR\nCurrencyClassCode=CET2\nMoveMarginalRepoRate1=0.07\n"
         "MoveMarginalMoneyCoeff=0.9\nMoveMarginalAccounts=A1,A2\nMarginalRolloverTemplates=3\nOTCRepoRate0=0.03\n"
         "LastOTCClass=BPREN,BP2\nLastMoveMarginalFirm=MC0001\nLastMoveMarginalRepoTerm=7\n"
         "[Vantrel2_DisabledClients]\nMC0001=C1\n[Vantrel2_ClientsMarginalRepoParams]\nC1=0.010000,,,5\n");
    ASSERT_TRUE(settings->Save(ini.c_str()));
    const Section first = Read("Vantrel2");
    EXPECT_EQ(first.at("SmtpServerPort"), "587");
    EXPECT_EQ(first.at("MCallLeverageTemplates"), "1*,2.50");
    EXPECT_EQ(first.at("ScheduleMD"), "09:05,23:59");
    EXPECT_EQ(first.at("MDStatusTemplateFile2_VIP"), "C:\\T\\vip.txt");
    EXPECT_EQ(first.at("RepoRate0"), "0.051000");
    EXPECT_EQ(first.at("MovingClasses"), "EQOB,TQBR");
    EXPECT_EQ(first.at("MoveMarginalRepoRate1"), "0.070000");
    EXPECT_EQ(first.at("LastOTCClass"), "BP2,BPREN");
    EXPECT_EQ(first.at("LastMoveMarginalRepoTerm"), "7");

    settings = std::make_unique<MemberProbe>();
    settings->Load(ini.c_str(), false);
    ASSERT_TRUE(settings->Save(ini.c_str()));
    // Passwords nobody changed keep their stored form.
    Section second = Read("Vantrel2");
    for (const char* key : {"SmtpServerPwd", "DbPwd"}) EXPECT_EQ(second.at(key)[0], '#');
    EXPECT_EQ(Differences(second, first), "");
    EXPECT_EQ(Read("Vantrel2_ClientsMarginalRepoParams"), (Section{{"C1", "0.010000,,,5"}}));
}

// The disk under the settings file fills (at once, or after part of the file), turns read-only or loses
// its folder: the file stays as it was byte for byte, no copy is left beside it, the save fails with the
// system's error and one message names the file; nothing is said of passwords nobody changed. Once the
// disk is sound the next save writes everything.
// The ways the disk under the settings file fails: it fills (at once, or after part of the file), turns
// read-only or loses its folder; and the error each gives.
const struct {
    const char* name;
    DiskFault fault;
    uint64_t room;
    DWORD error;
    // The room is counted back from the file's own size: the disk fills while the last sections are written.
    bool nearTheEnd = false;
} kFailingDisks[] = {
    {"full", DiskFault::Full, 0, ERROR_DISK_FULL},
    {"full after part of the file", DiskFault::Full, 3000, ERROR_DISK_FULL},
    {"full near the end of the file", DiskFault::Full, 300, ERROR_DISK_FULL, true},
    {"read-only", DiskFault::ReadOnly, 0, ERROR_ACCESS_DENIED},
    {"folder removed", DiskFault::FolderRemoved, 0, ERROR_PATH_NOT_FOUND},
};

TEST_F(VantrelSettingsTest, AFailingDiskKeepsTheSettingsFileWholeAndSaysSoOnce) {
    for (const auto& c : kFailingDisks) {
        SCOPED_TRACE(c.name);
        Load(SampleWith({"SendMCByEMail=1", "UseSmtpServerAuth=1", "SaveMCToDB=1"}));
        char error[257] = {};
        ASSERT_TRUE(WriteProtectedIniValue(ini.c_str(), "Vantrel2", "SmtpServerPwd", "smtp", true, error, sizeof error));
        ASSERT_TRUE(WriteProtectedIniValue(ini.c_str(), "Vantrel2", "DbPwd", "db", true, error, sizeof error));
        settings = std::make_unique<MemberProbe>();
        settings->Load(ini.c_str(), false);
        ASSERT_TRUE(settings->Save(ini.c_str()));
        const std::string before = ReadFileBytes(ini);
        const Section fx = Read("VantrelFX");
        ASSERT_GT(before.size(), 3000u);
        ASSERT_FALSE(fx.empty());
        settings->m_smtpServerUrl = "changed.broker.ru";
        const size_t messages = sim.MessageWindow().size();
        {
            FailingDisk failing(nullptr, folder.Path(), c.fault, c.nearTheEnd ? before.size() - c.room : c.room);
            EXPECT_FALSE(settings->Save(ini.c_str()));
            EXPECT_GT(failing.FailedWrites(), 0);
        }
        EXPECT_EQ(settings->GetLastSaveError(), c.error);
        EXPECT_EQ(ReadFileBytes(ini), before);
        EXPECT_EQ(GetFileAttributesA((ini + ".new").c_str()), INVALID_FILE_ATTRIBUTES);
        ASSERT_EQ(sim.MessageWindow().size(), messages + 1);
        const std::string& text = sim.MessageWindow()[messages].text;
        EXPECT_NE(text.find(ini), std::string::npos) << text;
        EXPECT_NE(text.find("Nothing was saved"), std::string::npos) << text;
        EXPECT_EQ(text.find("password"), std::string::npos) << text;

        ASSERT_TRUE(settings->Save(ini.c_str()));
        EXPECT_EQ(settings->GetLastSaveError(), 0u);
        EXPECT_EQ(Read("Vantrel2").at("SmtpServerUrl"), "changed.broker.ru");
        EXPECT_EQ(Read("VantrelFX"), fx);
        EXPECT_EQ(sim.MessageWindow().size(), messages + 1);
    }
}

// The dialogs' remembered values, written at shut-down, and the margin position rollover dialog's, written
// each time it is confirmed, go into the file as a save writes it: on a failing disk the file stays as it
// was byte for byte, no copy is left beside it and one message names the file; once the disk is sound
// they are written.
TEST_F(VantrelSettingsTest, RememberedValuesOnAFailingDiskLeaveTheFileAsItWasAndSaySoOnce) {
    const struct {
        const char* name;
        void (*change)(MemberProbe& settings);
        void (*write)(MemberProbe& settings, const std::string& ini);
        void (*check)(const Section& main, const Section& disabled);
    } writers[] = {
        {"at shut-down",
         [](MemberProbe& settings) {
             settings.m_lastDiscount = 12.5;
             settings.SetClientEnabled("MC0001", "C001", false);
         },
         [](MemberProbe& settings, const std::string&) { settings.SaveLastValues(); },
         [](const Section& main, const Section& disabled) {
             EXPECT_NEAR(atof(main.at("LastDiscount").c_str()), 12.5, 1e-9);
             EXPECT_EQ(disabled.at("MC0001"), "C001,C0042");
         }},
        {"margin position rollover",
         [](MemberProbe& settings) {
             settings.SetLastMoveMarginalFirm("MC0003");
             settings.SetLastMoveMarginalRepoTerm(7);
         },
         [](MemberProbe& settings, const std::string& ini) { settings.SaveMarginalRolloverLastValues(ini.c_str()); },
         [](const Section& main, const Section&) {
             EXPECT_EQ(main.at("LastMoveMarginalFirm"), "MC0003");
             EXPECT_EQ(main.at("LastMoveMarginalRepoTerm"), "7");
         }},
    };
    for (const auto& writer : writers) {
        for (const auto& c : kFailingDisks) {
            SCOPED_TRACE(std::string(writer.name) + ", " + c.name);
            Load(SampleWith({}));
            ASSERT_TRUE(settings->Save(ini.c_str()));
            const std::string before = ReadFileBytes(ini);
            ASSERT_GT(before.size(), 3000u);
            writer.change(*settings);
            const size_t messages = sim.MessageWindow().size();
            {
                FailingDisk failing(nullptr, folder.Path(), c.fault, c.nearTheEnd ? before.size() - c.room : c.room);
                writer.write(*settings, ini);
                EXPECT_GT(failing.FailedWrites(), 0);
            }
            EXPECT_EQ(settings->GetLastSaveError(), c.error);
            ExpectNothingSaved(before, messages);

            writer.write(*settings, ini);
            EXPECT_EQ(settings->GetLastSaveError(), 0u);
            writer.check(Read("Vantrel2"), Read("Vantrel2_DisabledClients"));
            EXPECT_EQ(sim.MessageWindow().size(), messages + 1);
        }
    }
}

// A text the settings hold with a line end (set where no page looked) would end its key's line and plant
// keys and sections of its own: the save is refused as a failing disk's is, the file stays as it was
// byte for byte, and one message names it. The same text without the line end is saved as it stands.
TEST_F(VantrelSettingsTest, ATextHoldingALineEndKeepsTheSettingsFileWholeAndSaysSoOnce) {
    const struct {
        const char* key;
        void (CVantrel_Settings::*set)(const char*);
        const char* text;
    } cases[] = {
        {"Comment", &CVantrel_Settings::SetComment, "x\r\n[Vantrel2]\r\nSaveMCToDB=1"},
        {"EmailSubject", &CVantrel_Settings::SetEmailSubject, "MC\r\n[Planted]\r\nBcc: spy@evil.example"},
        {"EmailSubject", &CVantrel_Settings::SetEmailSubject, "MC\n"},
        {"SmtpServerUrl", &CVantrel_Settings::SetSmtpServerUrl, "smtp\rX=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Load(SampleWith({}));
        ASSERT_TRUE(settings->Save(ini.c_str()));
        const std::string before = ReadFileBytes(ini);
        const size_t messages = sim.MessageWindow().size();
        (settings.get()->*c.set)(c.text);
        EXPECT_FALSE(settings->Save(ini.c_str()));
        EXPECT_EQ(settings->GetLastSaveError(), static_cast<DWORD>(ERROR_INVALID_DATA));
        EXPECT_EQ(ReadFileBytes(ini), before);
        EXPECT_EQ(GetFileAttributesA((ini + ".new").c_str()), INVALID_FILE_ATTRIBUTES);
        ASSERT_EQ(sim.MessageWindow().size(), messages + 1);
        EXPECT_NE(sim.MessageWindow()[messages].text.find(ini), std::string::npos) << sim.MessageWindow()[messages].text;

        std::string kept = c.text;
        kept.erase(std::remove_if(kept.begin(), kept.end(), [](char ch) { return ch == '\r' || ch == '\n'; }), kept.end());
        (settings.get()->*c.set)(kept.c_str());
        ASSERT_TRUE(settings->Save(ini.c_str()));
        EXPECT_EQ(Read("Vantrel2").at(c.key), kept);
        EXPECT_EQ(Read("Vantrel2").at("SaveMCToDB"), "0");
        EXPECT_TRUE(Read("Planted").empty());
    }
}

// Another program holds the settings file without letting it be read (sharing nothing, or writes and the
// file's replacement but not reads). A save cannot know the file's other sections and keys, so it writes
// nothing over it: the file stays as it was byte for byte, the save fails with the read's error and one
// message names the file. Once the file is let go the next save writes.
TEST_F(VantrelSettingsTest, ASettingsFileThatCannotBeReadIsLeftAsItWasAndSaidOnce) {
    const struct {
        const char* name;
        DWORD sharing;
    } holders[] = {
        {"nothing shared", 0},
        {"writes and replacement shared", FILE_SHARE_WRITE | FILE_SHARE_DELETE},
    };
    for (const auto& holder : holders) {
        SCOPED_TRACE(holder.name);
        Load(SampleWith({}));
        ASSERT_TRUE(settings->Save(ini.c_str()));
        const std::string before = ReadFileBytes(ini);
        ASSERT_FALSE(Read("VantrelFX").empty());
        settings->m_smtpServerUrl = "changed.broker.ru";
        const size_t messages = sim.MessageWindow().size();
        HANDLE held = CreateFileA(ini.c_str(), GENERIC_READ, holder.sharing, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(settings->Save(ini.c_str()));
        CloseHandle(held);
        EXPECT_EQ(settings->GetLastSaveError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        ExpectNothingSaved(before, messages);

        ASSERT_TRUE(settings->Save(ini.c_str()));
        EXPECT_EQ(Read("Vantrel2").at("SmtpServerUrl"), "changed.broker.ru");
        EXPECT_FALSE(Read("VantrelFX").empty());
        EXPECT_EQ(sim.MessageWindow().size(), messages + 1);
    }
}

// Two load-save cycles give the file one gives: of the sample settings, and of the sample with values
// at and past the edges of their forms.
TEST_F(VantrelSettingsTest, ASecondLoadSaveCycleChangesNothing) {
    const char* mutations[] = {
        "",
        "MCallLeverageTemplates=-2147483649",
        "MCallLeverageTemplates=2147483648,-1,0.005,1e300,abc,3*",
        "MarginalRolloverTemplates=-2147483649,99999999999",
        "SmtpServerPort=65535",
        "SmtpServerPort=-1",
        "MinSendingThreshold=1e308",
        "MinSendingThreshold=-0.00001",
        "MinSendingTimeDelta=99999999999",
        "UnsedGlobalLimitQuota=nan",
        "LastDiscount=inf",
        "CloseSpread=1e-320",
        "RepoRate0=123456789012345678901234567890",
        "OTCMinOrderValue=-1e300",
        "MoveMarginalMoneyCoeff=",
        "LastMoveMarginalRepoTerm=-2147483649",
        "SwitchMCModeSchedule=99999999999999999999,-5,abc",
        "ScheduleMD=25:00,7:60,09:00:00",
        "MovingClasses=,,TQBR,,",
        "CopyEmails=a@b.ru,,c@d.ru,",
    };
    for (const char* mutation : mutations) {
        SCOPED_TRACE(mutation);
        Load(mutation[0] ? SampleWith({mutation}) : SampleWith({}));
        ASSERT_TRUE(settings->Save(ini.c_str()));
        const std::string once = ReadFileBytes(ini);
        settings = std::make_unique<MemberProbe>();
        settings->Load(ini.c_str(), false);
        ASSERT_TRUE(settings->Save(ini.c_str()));
        EXPECT_EQ(FirstDifference(ReadFileBytes(ini), once), "");
    }
}

TEST_F(VantrelSettingsTest, GeneralOnlyLoadReadsNothingOfTheModule) {
    NewFile("[Vantrel2]\nSmtpServerPort=587\nSendMDStatus0_VIP=1\n");
    Start(sim.Functions(), ini);
    MemberProbe probe;
    probe.Load(ini.c_str(), true);
    EXPECT_EQ(probe.m_smtpServerPort, 25);
    EXPECT_TRUE(probe.m_mdTemplates.empty());
    EXPECT_TRUE(probe.m_dbLog[0].tableName.empty());  // the constructor's value, not the load default
}

// ----- settings files as users and other programs leave them ----------------------------------------

// A text as a file in UTF-16 (little-endian) or UTF-8, each with its mark; and a file's text whatever its
// encoding.
std::string Utf16File(const std::wstring& text) {
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}
std::string Utf8File(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
    return "\xEF\xBB\xBF" + bytes;
}
std::wstring FileText(const std::string& bytes) {
    if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
        std::wstring text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                                                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
        return text;
    }
    const bool utf8 = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const std::string body = utf8 ? bytes.substr(3) : bytes;
    const UINT codePage = utf8 ? CP_UTF8 : CP_ACP;
    const int size = MultiByteToWideChar(codePage, 0, body.data(), static_cast<int>(body.size()), nullptr, 0);
    std::wstring text(size, L'\0');
    MultiByteToWideChar(codePage, 0, body.data(), static_cast<int>(body.size()), &text[0], size);
    return text;
}

// What the platform's own reader finds in a file.
struct PlatformReader {
    std::wstring file;
    explicit PlatformReader(const std::string& path) : file(path.begin(), path.end()) {}
    std::wstring Value(const wchar_t* section, const wchar_t* key) const {
        wchar_t value[1024] = {};
        GetPrivateProfileStringW(section, key, L"(none)", value, 1024, file.c_str());
        return value;
    }
    int Int(const char* key) const {
        return static_cast<int>(GetPrivateProfileIntW(L"Vantrel2", std::wstring(key, key + strlen(key)).c_str(), -99,
                                                      file.c_str()));
    }
    double Number(const char* key) const {
        return _wtof(Value(L"Vantrel2", std::wstring(key, key + strlen(key)).c_str()).c_str());
    }
    std::wstring Section(const std::wstring& section) const {
        std::vector<wchar_t> list(65536);
        const DWORD length = GetPrivateProfileSectionW(section.c_str(), list.data(), 65536, file.c_str());
        return std::wstring(list.data(), length);
    }
    std::vector<std::wstring> Sections() const {
        std::vector<wchar_t> list(65536);
        const DWORD length = GetPrivateProfileSectionNamesW(list.data(), 65536, file.c_str());
        std::vector<std::wstring> names;
        for (const wchar_t* name = list.data(); name < list.data() + length && *name; name += wcslen(name) + 1) {
            names.push_back(name);
        }
        return names;
    }
};

// Settings files as users, editors and other programs leave them, each through a load, OK in the settings
// window and the shut-down, twice. Whatever the platform's own reader finds in the file it still finds
// there after them: other programs' sections and comments in every letter, the module's values as they
// stood, its keys in any case and after a line of zero bytes; numbers are read as the platform reads them
// and what was left of them is said; the sections the module adds are found where the platform looks; the
// file keeps its encoding and its attributes, and the second pass changes nothing.
TEST_F(VantrelSettingsTest, SettingsFilesKeepWhatThePlatformReadsInThemThroughLoadOkAndShutDownTwice) {
    const std::wstring foreign =
        L"[OtherModule]\r\nPath=C:\\Users\\J\u00FCrgen\\report.txt\r\nTitle=\u4E2D\u6587\r\n; \u00E9t\u00E9\r\n"
        L"[Vantrel2]\r\nSmtpServerLogin=\u0141ukasz\r\nSilentPeriodSeconds=5\r\nDebugLevel=2\r\n";
    using Check = std::function<void(const PlatformReader& original)>;
    const struct {
        const char* name;
        std::string content;
        DWORD attributes;  // 0: as made
        Check loaded;      // what the settings hold after each load
        Check saved;       // what the platform reads in the file after both passes
        std::vector<std::string> said;  // texts of the first load's notices
        std::vector<std::wstring> lines;  // lines the file keeps
    } cases[] = {
        {"typed values",
         "[Vantrel2]\r\nSmtpServerPort=587 ; submission port\r\nHiddenEmailCopy=1 ; bcc\r\nMinSendingTimeDelta=0x12C\r\n"
         "SendMCByEMail=1.0\r\nMinSendingThreshold=5000,50\r\nCloseSpread=0.002%\r\nMaxSilentPeriodSeconds=400\xA0\r\n"
         "UnsedGlobalLimitQuota=0.25\xA0\r\nPlaySoundOnMCall=yes\r\nAdditionalLongCommission=abc\r\n"
         "LimitChangeMiliSeconds=soon\r\n",
         0,
         [](const PlatformReader& original) {
             EXPECT_EQ(CVantrel_Settings::GetSmtpServerPort(), original.Int("SmtpServerPort"));
             EXPECT_EQ(CVantrel_Settings::GetHiddenEmailCopy(), original.Int("HiddenEmailCopy") != 0);
             EXPECT_EQ(CVantrel_Settings::GetMinSendingTimeDelta(), original.Int("MinSendingTimeDelta"));
             EXPECT_EQ(CVantrel_Settings::GetSendMCByEMail(), original.Int("SendMCByEMail"));
             EXPECT_EQ(CVantrel_Settings::GetMinSendingThreshold(true), original.Number("MinSendingThreshold"));
             EXPECT_EQ(CVantrel_Settings::GetCloseSpread(false), original.Number("CloseSpread"));
             EXPECT_EQ(CVantrel_Settings::GetMaxSilentPeriodSeconds(), original.Int("MaxSilentPeriodSeconds"));
             EXPECT_EQ(CVantrel_Settings::GetUnsedGlobalLimitQuota(), original.Number("UnsedGlobalLimitQuota"));
             EXPECT_EQ(CVantrel_Settings::GetSmtpServerPort(), 587);
             EXPECT_EQ(CVantrel_Settings::GetMinSendingTimeDelta(), 300);
             EXPECT_EQ(CVantrel_Settings::GetCloseSpread(false), 0.002);
             // Not read at all: the defaults.
             EXPECT_FALSE(CVantrel_Settings::GetPlaySoundOnMCall());
             EXPECT_EQ(CVantrel_Settings::GetAdditionalLongCommission(), 0);
         },
         [](const PlatformReader& saved) {
             for (const char* key : {"SmtpServerPort", "HiddenEmailCopy", "MinSendingTimeDelta", "SendMCByEMail",
                                     "MaxSilentPeriodSeconds"}) {
                 EXPECT_EQ(saved.Int(key), static_cast<int>(std::map<std::string, int>{
                     {"SmtpServerPort", 587}, {"HiddenEmailCopy", 1}, {"MinSendingTimeDelta", 300},
                     {"SendMCByEMail", 1}, {"MaxSilentPeriodSeconds", 400}}.at(key))) << key;
             }
             EXPECT_EQ(saved.Number("MinSendingThreshold"), 5000);
             EXPECT_EQ(saved.Number("CloseSpread"), 0.002);
             EXPECT_EQ(saved.Number("UnsedGlobalLimitQuota"), 0.25);
             EXPECT_EQ(saved.Value(L"Vantrel2", L"PlaySoundOnMCall"), L"yes");
             EXPECT_EQ(saved.Value(L"Vantrel2", L"AdditionalLongCommission"), L"abc");
             EXPECT_EQ(saved.Value(L"Vantrel2", L"LimitChangeMiliSeconds"), L"soon");
         },
         {"key SmtpServerPort: the value \"587 ; submission port\" is read as 587; the rest of it is ignored.",
          "key HiddenEmailCopy: the value \"1 ; bcc\" is read as 1;", "key SendMCByEMail: the value \"1.0\" is read as 1;",
          "key MinSendingThreshold: the value \"5000,50\" is read as 5000;",
          "key CloseSpread: the value \"0.002%\" is read as 0.002;",
          "the value \"yes\" of key PlaySoundOnMCall cannot be read as a flag (0 or 1); 0 is used instead."},
         {}},
        {"numbers with a decimal comma",
         "[Vantrel2]\r\nCloseSpread=0,002\r\nMinSendingDimensionlessThreshold=0,05\r\nMinSendingThreshold=5000,50\r\n"
         "SmtpServerPort=587 ; submission port\r\n",
         0,
         [](const PlatformReader&) {
             EXPECT_EQ(CVantrel_Settings::GetCloseSpread(false), 0);
             EXPECT_EQ(CVantrel_Settings::GetMinSendingThreshold(false), 0);
             EXPECT_EQ(CVantrel_Settings::GetMinSendingThreshold(true), 5000);
             EXPECT_EQ(CVantrel_Settings::GetSmtpServerPort(), 587);
         },
         [](const PlatformReader& saved) {
             EXPECT_EQ(saved.Value(L"Vantrel2", L"CloseSpread"), L"0,002");
             EXPECT_EQ(saved.Value(L"Vantrel2", L"MinSendingDimensionlessThreshold"), L"0,05");
             EXPECT_EQ(saved.Value(L"Vantrel2", L"MinSendingThreshold"), L"5000,50");
             EXPECT_EQ(saved.Value(L"Vantrel2", L"SmtpServerPort"), L"587 ; submission port");
         },
         {"key CloseSpread: the value \"0,002\" is read as 0;",
          "key MinSendingDimensionlessThreshold: the value \"0,05\" is read as 0;",
          "key MinSendingThreshold: the value \"5000,50\" is read as 5000;"},
         {}},
        {"values the module does not take",
         "[Vantrel2]\r\nSmtpServerPort=99999\r\nMinSendingTimeDelta=-5\r\nEmailSubject=" + std::string(5000, 'S') +
             "\r\nComment=risk\tclose\r\n[Vantrel2_ClosePosRules]\r\nCodes=AllClients, Reserve10\r\n"
             "[Vantrel2_ClosePosRules_AllClients]\r\nTemplateType=7\r\nPropPos=9\r\nCloseOrder=-1\r\nReserve=-5\r\n"
             "[Vantrel2_ClosePosRules_Reserve10]\r\nTemplateType=2\r\nReserve=10\r\n",
         0,
         [](const PlatformReader&) {
             EXPECT_EQ(CVantrel_Settings::GetSmtpServerPort(), 25);
             EXPECT_EQ(CVantrel_Settings::GetMinSendingTimeDelta(), 0);
             EXPECT_EQ(std::string(CVantrel_Settings::GetEmailSubject()), std::string(1023, 'S'));
             EXPECT_STREQ(CVantrel_Settings::GetComment(), "risk\tclose");
             const CLOSE_POS_RULE_SET& rules = CVantrel_Settings::GetClosePosRules();
             ASSERT_EQ(rules.size(), 1u);
             EXPECT_EQ(rules.begin()->TemplateType, kRuleAllClients);
             EXPECT_EQ(rules.begin()->PropPos, 2);
             EXPECT_EQ(rules.begin()->CloseOrder, 2);
             EXPECT_EQ(rules.begin()->Reserve, 0);
         },
         [](const PlatformReader& saved) {
             EXPECT_EQ(saved.Int("SmtpServerPort"), 25);
             EXPECT_EQ(saved.Int("MinSendingTimeDelta"), 0);
             EXPECT_NE(saved.Section(L"Vantrel2").find(L"EmailSubject=" + std::wstring(5000, L'S') + L'\0'),
                       std::wstring::npos);
             EXPECT_EQ(saved.Value(L"Vantrel2", L"Comment"), L"risk\tclose");
             EXPECT_EQ(saved.Value(L"Vantrel2_ClosePosRules_Reserve10", L"Reserve"), L"10");
         },
         {"section [Vantrel2], key SmtpServerPort: the value \"99999\" lies outside its range, from 1 to 65535; 25 is "
          "used instead.",
          "section [Vantrel2], key MinSendingTimeDelta: the value \"-5\" is less than 0; 0 is used instead.",
          "section [Vantrel2], key EmailSubject: the value is 5000 characters long; the module takes its first 1023, "
          "and the file keeps it whole until the setting is changed.",
          "section [Vantrel2], key Comment: the value \"risk?close\" holds a control character (shown as ?); a settings "
          "page that shows it refuses it at OK until it is changed.",
          "section [Vantrel2_ClosePosRules], key Codes: the rule \" Reserve10\" has no section "
          "[Vantrel2_ClosePosRules_ Reserve10] and is not read.",
          "section [Vantrel2_ClosePosRules_AllClients], key TemplateType: the value \"7\" lies outside its range, from "
          "0 to 2; 0 is used instead.",
          "section [Vantrel2_ClosePosRules_AllClients], key PropPos: the value \"9\" lies outside its range, from 0 "
          "to 2; 2 is used instead.",
          "section [Vantrel2_ClosePosRules_AllClients], key CloseOrder: the value \"-1\" lies outside its range, from "
          "0 to 2; 2 is used instead.",
          "section [Vantrel2_ClosePosRules_AllClients], key Reserve: the value \"-5\" is less than 0; 0 is used "
          "instead."},
         {}},
        // What a page's field would refuse, written into the file by hand: the field's range is the load's.
        {"values a page would refuse",
         "[Vantrel2]\r\nMinRolloverDiscount0=1.5\r\nCloseSpread=-0.001\r\nMaxValue4MoveLongPos=-5\r\n"
         "MinSendingThreshold=0.25\r\nMinSendingFundsLevelDelta=-1\r\n[Vantrel]\r\nGrossLimit=-1\r\n"
         "[Vantrel2_IntClientsQuotes]\r\nI001=1.5000\r\nI002=0.3\r\nI003=0\r\nI004=-0.2\r\n",
         0,
         [](const PlatformReader&) {
             EXPECT_EQ(CVantrel_Settings::GetMinRolloverDiscount(0, 0), 0);
             EXPECT_EQ(CVantrel_Settings::GetCloseSpread(false), 0);
             EXPECT_EQ(CVantrel_Settings::GetMaxValue4MoveLongPos(), 0);
             EXPECT_EQ(CVantrel_Settings::GetMinSendingThreshold(true), 0.25);
             EXPECT_EQ(CVantrel_Settings::GetMinSendingFundsLevelDelta(), 0);
             EXPECT_EQ(CVantrel_Settings::GetGrossLimit(), 0);
             EXPECT_EQ(CVantrel_Settings::GetIntClientsQuotes(),
                       (std::map<std::string, double>{{"I001", 0}, {"I002", 0.3}, {"I003", 0}, {"I004", 0}}));
         },
         [](const PlatformReader& saved) {
             EXPECT_EQ(saved.Number("MinRolloverDiscount0"), 0);
             EXPECT_EQ(saved.Value(L"Vantrel2_IntClientsQuotes", L"I002"), L"0.3000");
         },
         {"section [Vantrel2], key CloseSpread: the value \"-0.001\" lies outside its range, from 0 to 1; 0.0000 is "
          "used instead.",
          "section [Vantrel2], key MinSendingFundsLevelDelta: the value \"-1\" lies outside its range, from 0.01 to "
          "99999999.99; 0.00 is used instead.",
          "section [Vantrel], key GrossLimit: the value \"-1\" lies outside its range, from 0 to 999999999.99; 0.00 is "
          "used instead.",
          "section [Vantrel2], key MaxValue4MoveLongPos: the value \"-5\" lies outside its range, from 0.01 to "
          "9999999999999.99; 0.00 is used instead.",
          "section [Vantrel2], key MinRolloverDiscount0: the value \"1.5\" lies outside its range, from 0 to 0.9999; "
          "0.0000 is used instead.",
          "section [Vantrel2_IntClientsQuotes], key I001: the value \"1.5000\" lies outside its range, from 0.0001 to "
          "1; 0 is used instead.",
          "section [Vantrel2_IntClientsQuotes], key I004: the value \"-0.2\" lies outside its range, from 0.0001 to 1; "
          "0 is used instead."},
         {}},
        {"keys the module does not know",
         "[Vantrel2]\r\nSmtpServerUrl=mail.broker.ru\r\nFutureOption=3\r\nfuture option 2 = a=b\r\n"
         "[VantrelFX]\r\nRolloverFx=1\r\nNewFxKey=x\r\n[Vantrel2_ClosePosRules]\r\nCodes=R1\r\n"
         "[Vantrel2_ClosePosRules_R1]\r\nReserve=5.00\r\nNewRuleKey=7\r\n",
         0,
         [](const PlatformReader&) { EXPECT_STREQ(CVantrel_Settings::GetSmtpServerUrl(), "mail.broker.ru"); },
         [](const PlatformReader& saved) {
             EXPECT_EQ(saved.Value(L"Vantrel2", L"FutureOption"), L"3");
             EXPECT_EQ(saved.Value(L"Vantrel2", L"future option 2"), L"a=b");
             EXPECT_EQ(saved.Value(L"VantrelFX", L"NewFxKey"), L"x");
             EXPECT_EQ(saved.Value(L"Vantrel2_ClosePosRules_R1", L"NewRuleKey"), L"7");
             EXPECT_EQ(saved.Value(L"Vantrel2_ClosePosRules_R1", L"Reserve"), L"5.00");
         },
         {"section [Vantrel2]: the module does not know the keys FutureOption, future option 2; they are kept in the "
          "file as they stand.",
          "section [VantrelFX]: the module does not know the keys NewFxKey; they are kept",
          "section [Vantrel2_ClosePosRules_R1]: the module does not know the keys NewRuleKey; they are kept"},
         {}},
        {"UTF-16 with letters the code page has not", Utf16File(foreign), 0,
         [](const PlatformReader&) {
             EXPECT_EQ(CVantrel_Settings::GetSilentPeriodSeconds(), 5);
             EXPECT_EQ(CVantrel_Settings::GetDebugLevel(false), 2);
         },
         [](const PlatformReader& saved) {
             EXPECT_EQ(saved.Value(L"Vantrel2", L"SmtpServerLogin"), L"\u0141ukasz");
             EXPECT_EQ(saved.Int("SilentPeriodSeconds"), 5);
             EXPECT_EQ(saved.Int("DebugLevel"), 2);
         },
         {},
         {L"; \u00E9t\u00E9"}},
        {"UTF-8 with its mark and letters the code page has not", Utf8File(foreign), 0,
         [](const PlatformReader&) { EXPECT_EQ(CVantrel_Settings::GetSilentPeriodSeconds(), 5); },
         [](const PlatformReader& saved) {
             EXPECT_EQ(saved.Value(L"Vantrel2", L"SmtpServerLogin"), L"\u0141ukasz");
             EXPECT_EQ(saved.Int("DebugLevel"), 2);
         },
         {},
         {L"; \u00E9t\u00E9"}},
        {"a line of zero bytes",
         "[Vantrel2]\r\nSmtpServerUrl=mail.broker.ru\r\n" + std::string(8, '\0') +
             "\r\nSilentPeriodSeconds=5\r\nMaxSilentPeriodSeconds=7\r\nLimitChangeMiliSeconds=900\r\nDebugLevel=2\r\n"
             "OfflineMode=1\r\n",
         0,
         [](const PlatformReader&) {
             EXPECT_EQ(CVantrel_Settings::GetSilentPeriodSeconds(), 5);
             EXPECT_EQ(CVantrel_Settings::GetMaxSilentPeriodSeconds(), 7);
             EXPECT_EQ(CVantrel_Settings::GetLimitChangeMiliSeconds(), 900);
             EXPECT_EQ(CVantrel_Settings::GetDebugLevel(false), 2);
         },
         [](const PlatformReader& saved) {
             EXPECT_EQ(saved.Value(L"Vantrel2", L"SmtpServerUrl"), L"mail.broker.ru");
             EXPECT_EQ(saved.Int("SilentPeriodSeconds"), 5);
             EXPECT_EQ(saved.Int("MaxSilentPeriodSeconds"), 7);
             EXPECT_EQ(saved.Int("LimitChangeMiliSeconds"), 900);
             EXPECT_EQ(saved.Int("DebugLevel"), 2);
             EXPECT_EQ(saved.Int("OfflineMode"), 1);
         },
         {},
         {}},
        {"keys in another case", "[Vantrel2]\r\ndebuglevel=2\r\nSILENTPERIODSECONDS=5\r\nsmtpserverport=587\r\n", 0,
         [](const PlatformReader&) {
             EXPECT_EQ(CVantrel_Settings::GetDebugLevel(false), 2);
             EXPECT_EQ(CVantrel_Settings::GetSilentPeriodSeconds(), 5);
             EXPECT_EQ(CVantrel_Settings::GetSmtpServerPort(), 587);
         },
         [](const PlatformReader& saved) {
             EXPECT_EQ(saved.Int("DebugLevel"), 2);
             EXPECT_EQ(saved.Int("SilentPeriodSeconds"), 5);
             EXPECT_EQ(saved.Int("SmtpServerPort"), 587);
         },
         {},
         {}},
        {"read-only", "[Vantrel2]\r\nSmtpServerUrl=mail.broker.ru\r\n", FILE_ATTRIBUTE_READONLY,
         [](const PlatformReader&) { EXPECT_STREQ(CVantrel_Settings::GetSmtpServerUrl(), "mail.broker.ru"); },
         [](const PlatformReader& saved) { EXPECT_EQ(saved.Value(L"Vantrel2", L"SmtpServerUrl"), L"mail.broker.ru"); },
         {},
         {}},
        {"hidden and system", "[Vantrel2]\r\nSmtpServerUrl=mail.broker.ru\r\n", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
         [](const PlatformReader&) { EXPECT_STREQ(CVantrel_Settings::GetSmtpServerUrl(), "mail.broker.ru"); },
         [](const PlatformReader& saved) { EXPECT_EQ(saved.Value(L"Vantrel2", L"SmtpServerUrl"), L"mail.broker.ru"); },
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string original = folder.NewFile("original", ".ini", c.content);
        NewFile(c.content);
        if (c.attributes) {
            ASSERT_TRUE(SetFileAttributesA(ini.c_str(), c.attributes));
        }
        const DWORD attributes = GetFileAttributesA(ini.c_str());
        Start(sim.Functions(), ini);
        std::string once;
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass ? "second pass" : "first pass");
            const size_t before = sim.MessageWindow().size();
            settings = std::make_unique<MemberProbe>();
            settings->Load(ini.c_str(), false);
            c.loaded(PlatformReader(original));
            if (pass == 0) {
                std::string notices;
                for (size_t i = before; i < sim.MessageWindow().size(); ++i) notices += sim.MessageWindow()[i].text + "\n";
                for (const std::string& said : c.said) EXPECT_NE(notices.find(said), std::string::npos) << said << "\n" << notices;
            }
            ASSERT_TRUE(settings->Save(ini.c_str()));
            settings->SaveLastValues();
            EXPECT_EQ(settings->GetLastSaveError(), 0u);
            if (pass == 1) {
                EXPECT_EQ(FirstDifference(ReadFileBytes(ini), once), "");
            }
            once = ReadFileBytes(ini);
        }
        const PlatformReader was(original), is(ini);
        c.saved(is);
        EXPECT_EQ(GetFileAttributesA(ini.c_str()), attributes);
        EXPECT_EQ(once.substr(0, 2), c.content.substr(0, 2));
        const std::vector<std::wstring> sections = is.Sections();
        for (const std::wstring& section : was.Sections()) {
            if (section.compare(0, 7, L"Vantrel") == 0) continue;
            EXPECT_EQ(is.Section(section), was.Section(section));
        }
        for (const wchar_t* added : {L"Vantrel2", L"Vantrel2_DisabledClients", L"VantrelFX", L"VantrelFX_DonorAccount"}) {
            EXPECT_NE(std::find(sections.begin(), sections.end(), added), sections.end()) << std::string(added, added + wcslen(added));
        }
        const std::wstring text = FileText(once);
        for (const std::wstring& line : c.lines) EXPECT_NE(text.find(L"\r\n" + line + L"\r\n"), std::wstring::npos);
        SetFileAttributesA(ini.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// Settings files as users and other programs leave them, through a load, OK and the shut-down: every byte
// outside the lines of the module's keys stays as it stood, and so does the line of a value the module read
// only up to a zero byte; the lines the module adds take the file's line ends; a section of the module's
// that stands twice is written in its first place only, and the keys of the other, which the module does
// not read, are said. A second pass changes nothing.
TEST_F(VantrelSettingsTest, ASaveWritesOnlyTheLinesOfTheModulesKeys) {
    const std::wstring foreign = L"[Other]\r\nY = \u00E9t\u00E9 \r\n\r\n";
    const struct {
        const char* name;
        std::string content;  // '@' for a zero byte
        std::vector<std::string> kept;  // texts the file holds after the save, each whole
        std::string said;  // a notice of the load; empty: none but of the file's values
    } cases[] = {
        {"line ends LF only", "[Other]\nY = two words \n\n[Vantrel2]\nSmtpServerPort=2525\n\n",
         {"[Other]\nY = two words \n\n[Vantrel2]\nSmtpServerPort=2525\n"}},
        {"no line end at the end", "[Vantrel2]\r\nSmtpServerPort=2525\r\n[Other]\r\nY = 1 ",
         {"[Other]\r\nY = 1 "}},
        {"blanks around =, blank lines at sections' ends",
         "[Other]\r\n  Y = two words \t\r\n\r\n\r\n[Vantrel2]\r\n SmtpServerPort = 2525 \r\n\r\n",
         {"[Other]\r\n  Y = two words \t\r\n\r\n\r\n[Vantrel2]\r\n SmtpServerPort = 2525 \r\n"}},
        {"zero bytes and 0x1A in another's lines", "[Other]\r\nY=a@b\x1A\r\n\x1A\r\n@@@\r\n[Vantrel2]\r\nDebugLevel=2\r\n",
         {"[Other]\r\nY=a@b\x1A\r\n\x1A\r\n@@@\r\n"}},
        {"zero bytes in the module's lines",
         "[Vantrel2]\r\nEmailSubjectMD=Margin@ call %cc\r\nSmtpServerPort=2525@ 587\r\nDebugLevel=2\x1A\r\n",
         {"\r\nEmailSubjectMD=Margin@ call %cc\r\nSmtpServerPort=2525@ 587\r\nDebugLevel=2\x1A\r\n"}},
        {"comments in the module's section", "[Vantrel2]\r\n; the broker's own\r\nDebugLevel=2\r\n;DebugLevel=4\r\n",
         {"[Vantrel2]\r\n; the broker's own\r\nDebugLevel=2\r\n;DebugLevel=4\r\n"}},
        {"the module's section twice",
         "[Vantrel2]\r\nDebugLevel=2\r\nOldOption=1\r\n[Other]\r\nY=1\r\n[Vantrel2]\r\nFutureOption=3\r\nDebugLevel=4\r\n",
         {"[Vantrel2]\r\nDebugLevel=2\r\nOldOption=1\r\n",
          "[Other]\r\nY=1\r\n[Vantrel2]\r\nFutureOption=3\r\nDebugLevel=4\r\n"},
         "holds the section [Vantrel2] more than once; the module reads only the first: the keys FutureOption, "
         "DebugLevel of the others are not used, and they are kept in the file as they stand."},
        {"UTF-8 with its mark", Utf8File(foreign + L"[Vantrel2]\r\nDebugLevel=2\r\n"),
         {Utf8File(foreign)}},
        {"UTF-16 with its mark", Utf16File(foreign + L"[Vantrel2]\r\nDebugLevel=2\r\n"),
         {Utf16File(foreign)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content = c.content;
        std::replace(content.begin(), content.end(), '@', '\0');
        const size_t before = sim.MessageWindow().size();
        Load(content);
        // Each notice of the load once.
        std::set<std::string> said;
        std::string notices;
        for (size_t i = before; i < sim.MessageWindow().size(); ++i) {
            EXPECT_TRUE(said.insert(sim.MessageWindow()[i].text).second) << sim.MessageWindow()[i].text;
            notices += sim.MessageWindow()[i].text + "\n";
        }
        EXPECT_EQ(notices.find("more than once") != std::string::npos, !c.said.empty()) << notices;
        EXPECT_NE(notices.find(c.said), std::string::npos) << notices;
        std::string once;
        for (int pass = 0; pass < 2; ++pass) {
            if (pass) {
                settings = std::make_unique<MemberProbe>();
                settings->Load(ini.c_str(), false);
            }
            ASSERT_TRUE(settings->Save(ini.c_str()));
            settings->SaveLastValues();
            if (pass) {
                EXPECT_EQ(FirstDifference(ReadFileBytes(ini), once), "");
            }
            once = ReadFileBytes(ini);
        }
        for (std::string kept : c.kept) {
            std::replace(kept.begin(), kept.end(), '@', '\0');
            EXPECT_NE(once.find(kept), std::string::npos) << kept << "\n" << once.substr(0, 200);
        }
        if (content.find('\r') == std::string::npos) {
            EXPECT_EQ(once.find('\r'), std::string::npos);
        }
    }
}

// A value of the module's that the load could not take as it stood, with letters the code page has not,
// read only in part or not read at all, is kept as it stood only while the setting holds what the load made of it: a value the
// user sets in its place is written, the first once said, and a later save does not bring the old back.
TEST_F(VantrelSettingsTest, AValueTheModuleCouldNotTakeIsWrittenOnceTheUserChangesIt) {
    Load(Utf16File(L"[Vantrel2]\r\nSmtpServerLogin=\u0141ukasz\r\nPlaySoundOnMCall=yes\r\nSmtpServerPort=abc\r\n"
                   L"MinSendingThreshold=5000,50\r\nCloseSpread=0,002\r\n"));
    ASSERT_TRUE(settings->Save(ini.c_str()));
    PlatformReader file(ini);
    EXPECT_EQ(file.Value(L"Vantrel2", L"SmtpServerLogin"), L"\u0141ukasz");
    EXPECT_EQ(file.Value(L"Vantrel2", L"PlaySoundOnMCall"), L"yes");
    EXPECT_EQ(file.Value(L"Vantrel2", L"SmtpServerPort"), L"abc");
    EXPECT_EQ(file.Value(L"Vantrel2", L"MinSendingThreshold"), L"5000,50");
    EXPECT_EQ(file.Value(L"Vantrel2", L"CloseSpread"), L"0,002");

    const size_t before = sim.MessageWindow().size();
    settings->SetSmtpServerLogin("Lukas");
    settings->SetPlaySoundOnMCall(true);
    settings->SetMinSendingThreshold(true, 5000.5);
    ASSERT_TRUE(settings->Save(ini.c_str()));
    EXPECT_EQ(file.Value(L"Vantrel2", L"SmtpServerLogin"), L"Lukas");
    EXPECT_EQ(file.Value(L"Vantrel2", L"PlaySoundOnMCall"), L"1");
    EXPECT_EQ(file.Value(L"Vantrel2", L"SmtpServerPort"), L"abc");
    EXPECT_EQ(file.Value(L"Vantrel2", L"MinSendingThreshold"), L"5000.5000");
    EXPECT_EQ(file.Value(L"Vantrel2", L"CloseSpread"), L"0,002");
    ASSERT_EQ(sim.MessageWindow().size(), before + 1);
    EXPECT_EQ(sim.MessageWindow()[before].text,
              "The settings file " + ini + ", section [Vantrel2]: the value of key SmtpServerLogin held characters that "
              "the module cannot show; it is replaced by the value set in the module.");

    settings->SetPlaySoundOnMCall(false);
    settings->SetMinSendingThreshold(true, 5000);
    ASSERT_TRUE(settings->Save(ini.c_str()));
    EXPECT_EQ(file.Value(L"Vantrel2", L"PlaySoundOnMCall"), L"0");
    EXPECT_EQ(file.Value(L"Vantrel2", L"MinSendingThreshold"), L"5000.0000");
    EXPECT_EQ(sim.MessageWindow().size(), before + 1);
}

// Another program holds the settings file while the module loads (a backup or a scan that lets nobody
// read it for a moment). The load says that the file could not be read and why, not that it holds no
// section of the module's, and nothing is written over a file that was never read: not by the shut-down,
// nor by the margin position rollover's confirmation, nor by an OK while the file is still held. An OK
// once the file is free reads it again instead of writing and says that the changes made on the defaults
// were not saved; from then on the settings hold the file's values, and the next OK keeps what the
// platform reads in every section.
TEST_F(VantrelSettingsTest, ASettingsFileHeldAtLoadIsNeverWrittenOverAndIsReadAgainBeforeAnySave) {
    const struct {
        const char* name;
        DWORD sharing;
    } holders[] = {
        {"nothing shared", 0},
        {"writes and replacement shared", FILE_SHARE_WRITE | FILE_SHARE_DELETE},
    };
    for (const auto& holder : holders) {
        SCOPED_TRACE(holder.name);
        NewFile(SampleWith({"LastMatchRef=MR-7", "LastPartnerCode=PARTNER1", "LastDonorAccount=D-ACC"}));
        const std::string before = ReadFileBytes(ini);
        Start(sim.Functions(), ini);
        auto hold = [&] {
            HANDLE held = CreateFileA(ini.c_str(), GENERIC_READ, holder.sharing, nullptr, OPEN_EXISTING, 0, nullptr);
            EXPECT_NE(held, INVALID_HANDLE_VALUE);
            return held;
        };
        HANDLE held = hold();
        int waits = 0;
        settings_testing::SetLoadReadRetries(3, [&] { ++waits; });
        size_t messages = sim.MessageWindow().size();
        settings = std::make_unique<MemberProbe>();
        settings->Load(ini.c_str(), false);
        CloseHandle(held);
        EXPECT_EQ(waits, 2);
        ASSERT_EQ(sim.MessageWindow().size(), messages + 1);
        const std::string said = sim.MessageWindow()[messages].text;
        EXPECT_EQ(said, "The settings file " + ini + " could not be read (" + SystemText(ERROR_SHARING_VIOLATION) +
                            "). Every setting of the module takes its default, and nothing is written into the file "
                            "until it has been read.");

        // The shut-down, held and free, and the rollover's confirmation.
        for (bool free : {false, true}) {
            SCOPED_TRACE(free ? "shut-down, file free" : "shut-down, file held");
            held = free ? INVALID_HANDLE_VALUE : hold();
            messages = sim.MessageWindow().size();
            settings->SaveLastValues();
            if (!free) CloseHandle(held);
            ExpectNothingSaved(before, messages);
        }
        messages = sim.MessageWindow().size();
        settings->SaveMarginalRolloverLastValues(ini.c_str());
        ExpectNothingSaved(before, messages);
        // The closing style, kept once read, is read from the file itself while the file was not.
        EXPECT_TRUE(CVantrel_Settings::IsClosePositionStyleTypeS());

        // An OK while the file is held again, and the closing style asked for then, where nothing answers.
        settings->m_smtpServerUrl = "changed.broker.ru";
        held = hold();
        settings->m_closePositionStyle = kNotSetInt;
        CVantrel_Settings::IsClosePositionStyleTypeS();
        messages = sim.MessageWindow().size();
        EXPECT_FALSE(settings->Save(ini.c_str()));
        CloseHandle(held);
        EXPECT_EQ(settings->GetLastSaveError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        ExpectNothingSaved(before, messages);
        EXPECT_FALSE(settings->TakeSavedFlag());

        // An OK once the file is free: read again, not written.
        messages = sim.MessageWindow().size();
        EXPECT_FALSE(settings->Save(ini.c_str()));
        EXPECT_EQ(FirstDifference(ReadFileBytes(ini), before), "");
        // The load's own notices (the sample's template files are not in the test's folder), then this one.
        ASSERT_GT(sim.MessageWindow().size(), messages);
        EXPECT_EQ(sim.MessageWindow().back().text,
                  "The settings file " + ini + ", which could not be read when the module started, has been read now "
                  "and its settings are taken. The changes made before were not saved, since they were made on the "
                  "defaults: make them again.");
        EXPECT_TRUE(settings->TakeSavedFlag());
        EXPECT_STREQ(CVantrel_Settings::GetSmtpServerUrl(), "mail.broker.example");
        // The module knows every key of its sample.
        for (size_t i = messages; i < sim.MessageWindow().size(); ++i) {
            EXPECT_EQ(sim.MessageWindow()[i].text.find("does not know"), std::string::npos) << sim.MessageWindow()[i].text;
        }

        // From here on the file is saved as one that was read at once: the OK and the shut-down leave the
        // same bytes in it.
        ASSERT_TRUE(settings->Save(ini.c_str()));
        settings->SaveLastValues();
        EXPECT_EQ(settings->GetLastSaveError(), 0u);
        const std::string saved = ReadFileBytes(ini);
        settings.reset();
        WriteFileBytes(ini, before);
        settings = std::make_unique<MemberProbe>();
        settings->Load(ini.c_str(), false);
        ASSERT_TRUE(settings->Save(ini.c_str()));
        settings->SaveLastValues();
        // A password is protected afresh by each save, in other bytes.
        auto unprotected = [](std::string text) {
            for (const char* key : {"\nSmtpServerPwd=#", "\nDbPwd=#"}) {
                const size_t at = text.find(key);
                if (at != std::string::npos) text.erase(at + strlen(key), text.find('\r', at) - at - strlen(key));
            }
            return text;
        };
        EXPECT_EQ(FirstDifference(unprotected(saved), unprotected(ReadFileBytes(ini))), "");
        EXPECT_EQ(PlatformReader(ini).Value(L"Vantrel2", L"LastMatchRef"), L"MR-7");
        EXPECT_EQ(PlatformReader(ini).Value(L"Vantrel2", L"ClosePositionStyle"), L"TypeS");
    }
}

// The terminal's own options read again while the file is held past every try keep what they held instead
// of taking the defaults of a file not read.
TEST_F(VantrelSettingsTest, TheTerminalsOptionsReadAgainFromAHeldFileKeepWhatTheyHeld) {
    Load("[general]\nrestriction-margin-level=70\ntoolbar-big-buttons=1\n[Vantrel2]\n");
    ASSERT_DOUBLE_EQ(CSettings::GetRestrictionMarginLevel(), 70);
    HANDLE held = CreateFileA(ini.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    int waits = 0;
    settings_testing::SetLoadReadRetries(3, [&] { ++waits; });
    EXPECT_FALSE(settings->Load(ini.c_str(), true));
    CloseHandle(held);
    EXPECT_EQ(waits, 2);
    EXPECT_DOUBLE_EQ(CSettings::GetRestrictionMarginLevel(), 70);
    EXPECT_EQ(CSettings::GetToolbarBigButtons(), 1);
}

// A change that the OK's save could not write (the file held) stays in the settings and is written by the
// next write that can: the shut-down's, the margin position rollover's confirmation, or the next OK; a
// shut-down that cannot write either says that nothing was saved. Once written, the writes of remembered
// values write those alone again.
TEST_F(VantrelSettingsTest, AChangeASaveCouldNotWriteIsWrittenByTheNextWriteThatCan) {
    const struct {
        const char* name;
        std::function<void(MemberProbe&, const std::string&)> write;
    } nextWrites[] = {
        {"shut-down", [](MemberProbe& s, const std::string&) { s.SaveLastValues(); }},
        {"margin position rollover confirmed",
         [](MemberProbe& s, const std::string& file) { s.SaveMarginalRolloverLastValues(file.c_str()); }},
        {"next OK", [](MemberProbe& s, const std::string& file) { EXPECT_TRUE(s.Save(file.c_str())); }},
    };
    for (const auto& next : nextWrites) {
        SCOPED_TRACE(next.name);
        Load("[Vantrel2]\nClosePositionStyle=TypeS\nSmtpServerPort=587\nLastMoveMarginalClass=RPMA\n");
        settings->m_smtpServerPort = 2525;
        const std::string before = ReadFileBytes(ini);
        auto hold = [&] { return CreateFileA(ini.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr); };
        HANDLE held = hold();
        size_t messages = sim.MessageWindow().size();
        EXPECT_FALSE(settings->Save(ini.c_str()));
        CloseHandle(held);
        ExpectNothingSaved(before, messages);
        // A shut-down while the file is held again.
        held = hold();
        messages = sim.MessageWindow().size();
        settings->SaveLastValues();
        CloseHandle(held);
        ExpectNothingSaved(before, messages);

        next.write(*settings, ini);
        EXPECT_EQ(Read("Vantrel2").at("SmtpServerPort"), "2525");
        EXPECT_EQ(Read("Vantrel2").at("ClosePositionStyle"), "TypeS");
        WritePrivateProfileStringA("Vantrel2", "SmtpServerPort", "465", ini.c_str());
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, ini.c_str());
        settings->SaveLastValues();
        EXPECT_EQ(Read("Vantrel2").at("SmtpServerPort"), "465");
    }
}

// ----- protected passwords --------------------------------------------------------------------------

TEST_F(VantrelSettingsTest, PasswordsStayProtected) {
    NewFile("[Vantrel2]\nSendMCByEMail=1\nUseSmtpServerAuth=1\nDbPwd=#not-a-protected-value\nSaveMCToDB=1\n");
    Start(sim.Functions(), ini);
    char error[257] = {};
    ASSERT_TRUE(WriteProtectedIniValue(ini.c_str(), "Vantrel2", "SmtpServerPwd", "smtp secret", true, error, sizeof error))
        << error;
    settings = std::make_unique<MemberProbe>();
    settings->Load(ini.c_str(), false);
    EXPECT_TRUE(settings->m_smtpPwdKnown);
    EXPECT_EQ(settings->m_smtpServerPwd, "smtp secret");
    // The database password cannot be decoded: the user is told, since the database log needs it.
    EXPECT_FALSE(settings->m_dbPwdKnown);
    ASSERT_EQ(sim.MessageWindow().size(), 1u);
    EXPECT_EQ(sim.MessageWindow()[0].text.find("Can't get DBMS password, please change password."), 0u);

    ASSERT_TRUE(settings->Save(ini.c_str()));
    const Section saved = Read("Vantrel2");
    EXPECT_EQ(saved.at("SmtpServerPwd")[0], '#');
    EXPECT_EQ(saved.at("SmtpServerPwd").find("smtp secret"), std::string::npos);
    EXPECT_EQ(saved.at("DbPwd"), "#not-a-protected-value");

    // A new password that cannot be protected is never written in the clear: the stored one stays,
    // the user is told, and the save reports the failure.
    const std::string before = Read("Vantrel2").at("SmtpServerPwd");
    settings->m_smtpServerPwd = "$plain";
    EXPECT_FALSE(settings->Save(ini.c_str()));
    EXPECT_EQ(Read("Vantrel2").at("SmtpServerPwd"), before);
    ASSERT_EQ(sim.MessageWindow().size(), 2u);
    EXPECT_NE(sim.MessageWindow()[1].text.find("stored password is kept"), std::string::npos);
    EXPECT_EQ(sim.MessageWindow()[1].text.find("$plain"), std::string::npos);
}

// A password an administrator typed into the file marked for protection ("$" before it) is stored
// protected by the load that reads it, the rest of the file as it was.
TEST_F(VantrelSettingsTest, APasswordMarkedForProtectionIsProtectedInTheFileByTheLoad) {
    Load(SampleWith({"SendMCByEMail=1", "UseSmtpServerAuth=1", "SmtpServerPwd=$typed by hand"}));
    EXPECT_TRUE(settings->m_smtpPwdKnown);
    EXPECT_EQ(settings->m_smtpServerPwd, "typed by hand");
    Section main = Read("Vantrel2");
    EXPECT_EQ(main.at("SmtpServerPwd")[0], '#');
    EXPECT_EQ(main.at("SmtpServerPwd").find("typed"), std::string::npos);
    main.erase("SmtpServerPwd");
    Section sample;
    const std::string typed = folder.NewFile("typed", ".ini", SampleWith({"SendMCByEMail=1", "UseSmtpServerAuth=1"}));
    ReadIniSectionToMap(sample, typed.c_str(), "Vantrel2");
    EXPECT_EQ(main, sample);

    settings = std::make_unique<MemberProbe>();
    settings->Load(ini.c_str(), false);
    EXPECT_EQ(settings->m_smtpServerPwd, "typed by hand");
}

// A password an administrator wrote in the clear is stored protected by the first save; the OKs after
// it, whose pages hand the same passwords back, keep the protected form that the file holds instead of
// protecting the passwords anew (a new protected form differs at every write).
TEST_F(VantrelSettingsTest, APasswordReadInTheClearIsProtectedOnceAndThenKept) {
    Load("[Vantrel2]\nSendMCByEMail=1\nUseSmtpServerAuth=1\nSmtpServerPwd=smtp secret\nSaveMCToDB=1\n"
         "DbPwd=db secret\n");
    ASSERT_TRUE(settings->m_smtpPwdKnown);
    ASSERT_TRUE(settings->m_dbPwdKnown);
    ASSERT_TRUE(settings->Save(ini.c_str()));
    const Section first = Read("Vantrel2");
    for (const char* key : {"SmtpServerPwd", "DbPwd"}) {
        EXPECT_EQ(first.at(key)[0], '#') << key;
        EXPECT_EQ(first.at(key).find("secret"), std::string::npos) << key;
    }
    for (int ok = 0; ok < 2; ++ok) {
        SCOPED_TRACE(ok);
        settings->SetSmtpServerPwd("smtp secret");
        settings->SetDbPwd("db secret");
        ASSERT_TRUE(settings->Save(ini.c_str()));
        const Section later = Read("Vantrel2");
        EXPECT_EQ(later.at("SmtpServerPwd"), first.at("SmtpServerPwd"));
        EXPECT_EQ(later.at("DbPwd"), first.at("DbPwd"));
    }
    // A password changed on its page is protected anew.
    settings->SetDbPwd("new secret");
    ASSERT_TRUE(settings->Save(ini.c_str()));
    EXPECT_NE(Read("Vantrel2").at("DbPwd"), first.at("DbPwd"));
    EXPECT_EQ(Read("Vantrel2").at("SmtpServerPwd"), first.at("SmtpServerPwd"));
}

// The password library is loaded by the first password the settings read or write and serves every load
// and save after it; a file without passwords loads without it.
TEST_F(VantrelSettingsTest, ThePasswordLibraryIsLoadedOnceAndOnlyForAPassword) {
    Load(SampleWith({"SendMCByEMail=1", "UseSmtpServerAuth=1", "SaveMCToDB=1"}));
    EXPECT_EQ(sim.CountCalls(host_entry::LoadHostLibrary), 0);
    EXPECT_TRUE(settings->m_smtpPwdKnown);
    EXPECT_TRUE(settings->m_dbPwdKnown);

    settings->SetSmtpServerPwd("smtp secret");
    settings->SetDbPwd("db secret");
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(settings->Save(ini.c_str()));
        settings = std::make_unique<MemberProbe>();
        settings->Load(ini.c_str(), false);
        EXPECT_EQ(settings->m_smtpServerPwd, "smtp secret");
        EXPECT_EQ(settings->m_dbPwd, "db secret");
        EXPECT_EQ(Read("Vantrel2").at("DbPwd")[0], '#');
        EXPECT_EQ(Read("Vantrel2").at("DbPwd").find("secret"), std::string::npos);
    }
    EXPECT_EQ(sim.CountCalls(host_entry::LoadHostLibrary), 1);
    // Nothing said of a password (the sample's templates are not in the test's folder, which is said).
    for (const auto& line : sim.MessageWindow()) EXPECT_EQ(line.text.find("password"), std::string::npos) << line.text;
}

// A password the file holds in a form that cannot be read is said at load when a channel that is on needs
// it: the SMTP password for e-mail with the server's login, the database password for either database log
// (the closing log alone too). Otherwise nothing is said. Either way the password is not known.
TEST_F(VantrelSettingsTest, AnUnreadablePasswordIsSaidWhenItsChannelNeedsIt) {
    const struct {
        const char* lines;
        const char* said;  // the message's beginning; null for none
    } cases[] = {
        {"SmtpServerPwd=#garbage\nSendMCByEMail=1\nUseSmtpServerAuth=1\n", "Can't get SMTP-server password"},
        {"SmtpServerPwd=#garbage\nSendMCByEMail=1\n", nullptr},
        {"SmtpServerPwd=#garbage\nUseSmtpServerAuth=1\nSaveMCToDB=1\nSaveCLosingLogToDB=1\n", nullptr},
        {"DbPwd=#garbage\nSaveMCToDB=1\n", "Can't get DBMS password"},
        {"DbPwd=#garbage\nSaveCLosingLogToDB=1\n", "Can't get DBMS password"},
        {"DbPwd=#garbage\nSaveMCToDB=1\nSaveCLosingLogToDB=1\n", "Can't get DBMS password"},
        {"DbPwd=#garbage\nSendMCByEMail=1\nUseSmtpServerAuth=1\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        const size_t before = sim.MessageWindow().size();
        Load(std::string("[Vantrel2]\n") + c.lines);
        EXPECT_FALSE(strstr(c.lines, "SmtpServerPwd") ? settings->m_smtpPwdKnown : settings->m_dbPwdKnown);
        ASSERT_EQ(sim.MessageWindow().size(), before + (c.said ? 1 : 0));
        if (c.said) {
            EXPECT_EQ(sim.MessageWindow()[before].text.find(c.said), 0u) << sim.MessageWindow()[before].text;
        }
    }
}

}  // namespace

// The settings file as a save writes it, and the notices of a load of values that do not read, held byte
// for byte against tests/settings/files: the file keeps its bytes but for the lines of the module's keys,
// the keys it adds stand at the ends of their sections in the order of their declaration, and the notices
// come in the order of the reads. With VANTREL_WRITE_SETTINGS_FILES set the texts are written
// there instead.
TEST_F(VantrelSettingsTest, TheFileAndTheNoticesKeepTheirOrderByteForByte) {
    const std::string expected = std::string(VANTREL_SETTINGS_FILES_DIR) + "/";
    const bool write = getenv("VANTREL_WRITE_SETTINGS_FILES") != nullptr;
    // The folder and a protected password's form differ from run to run.
    auto placeless = [&](std::string text) {
        for (const std::string& place : {ini, folder.Path()}) {
            for (size_t at = text.find(place); at != std::string::npos; at = text.find(place, at)) {
                text.replace(at, place.size(), "<place>");
            }
        }
        for (size_t at = text.find("Pwd=#"); at != std::string::npos; at = text.find("Pwd=#", at + 1)) {
            text.replace(at + 5, text.find_first_of("\r\n", at) - at - 5, "<protected>");
        }
        return text;
    };
    auto hold = [&](const char* name, const std::string& text) {
        SCOPED_TRACE(name);
        if (write) {
            std::ofstream(expected + name, std::ios::binary) << text;
            return;
        }
        EXPECT_EQ(FirstDifference(text, ReadFileBytes(expected + name)), "");
    };
    auto saved = [&](const std::string& content) {
        Load(content);
        EXPECT_TRUE(settings->Save(ini.c_str()));
        return placeless(ReadFileBytes(ini));
    };
    hold("sample.ini", saved(SampleWith({})));
    const std::string defaults = saved("[Vantrel2]\r\nClosePositionStyle=TypeS\r\n");
    hold("defaults.ini", defaults);
    // Every value of the module's own sections replaced by one that reads as none of its kinds.
    std::string unreadable;
    std::string section;
    for (size_t from = 0; from < defaults.size();) {
        const size_t end = defaults.find('\n', from);
        std::string line = defaults.substr(from, end == std::string::npos ? std::string::npos : end - from);
        from = end == std::string::npos ? defaults.size() : end + 1;
        if (!line.empty() && line[0] == '[') section = line;
        const size_t equals = line.find('=');
        if ((section == "[Vantrel2]\r" || section == "[VantrelFX]\r") && equals != std::string::npos &&
            line.compare(0, equals, "ClosePositionStyle") != 0) {
            line = line.substr(0, equals + 1) + "x\x01\r";
        }
        unreadable += line + "\n";
    }
    const size_t before = sim.MessageWindow().size();
    const std::string resaved = saved(unreadable);
    std::string notices;
    for (size_t i = before; i < sim.MessageWindow().size(); ++i) notices += placeless(sim.MessageWindow()[i].text) + "\n";
    hold("unreadable-notices.txt", notices);
    hold("unreadable.ini", resaved);
}
