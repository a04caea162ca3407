// The options of margin-call kinds 4 to 11: section "Vantrel" of the INI file, their accessors, the
// template bodies and the per-client gross limits.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "host_test.h"
#include "settings/mc_settings.h"
#include "resources/resource.h"
#include "settings/ini_formats.h"
#include "settings/template_body.h"
#include "settings/vantrel_settings.h"
#include "temp_folder.h"

namespace {

// Reaches what the settings keep for the per-kind fields and the schedules.
class TestSettings : public CVantrel_Settings {
public:
    using CVantrel_Settings::KindSendOptions;
    using CVantrel_Settings::m_alwaysAllowManualSending;
    using CVantrel_Settings::m_mc;
    using CVantrel_Settings::m_mcallBody;
    using CVantrel_Settings::m_mcallSmsBody;
    using CVantrel_Settings::m_mcallSmsTemplateFile;
    using CVantrel_Settings::m_mcallTemplateFile;
    using CVantrel_Settings::m_mcallUseSmsTemplate;
    using CVantrel_Settings::m_sendMCall;

    // Replaces just the first character and leaves the rest of the field as it was. The user id
    // test uses it to choose a separator of its own.
    void SetListSeparator(char separator) { m_values.listSeparator[0] = separator; }

    // Everything that section "Vantrel" holds, one value a line, for comparing two objects whole.
    std::string Dump() {
        // The text is built from whatever the object holds, so two dumps are equal only if the
        // printed values, ids, times and slots agree in order as well.
        std::ostringstream out;
        // Seventeen significant digits tell any two doubles apart. With the stream's usual six,
        // 1234567.89 would print as 1.23457e+06 and a small loss in saving would go unseen.
        out.precision(17);
        out << "manual " << m_alwaysAllowManualSending << "\n";
        // Kinds 5 and 6 are left out because their flags and files are kept per level in m_mc.sfr
        // and m_mc.sfrFp, which are printed further down.
        for (int kind : {4, 7, 8, 9, 10, 11}) {
            out << "kind " << kind << " " << m_sendMCall[kind] << " [" << m_mcallTemplateFile[kind] << "] "
                << m_mcallUseSmsTemplate[kind] << " [" << m_mcallSmsTemplateFile[kind] << "]\n";
        }
        // Schedules exist for kinds 5 and 6 too, so this loop runs over the whole range. It asks
        // each kind for its own slots, since the number differs: kind 5 has slots 0 and 1, kind 9
        // only slot 0.
        for (int kind = 4; kind <= 11; ++kind) {
            const MCALL_SEND_OPTIONS& options = KindSendOptions(kind);
            out << "schedule " << kind;
            for (int slot : options.slots) out << " " << slot << ":" << options.IsChecked(slot) << ":" << options.GetText(slot);
            for (int time : options.GetList()) out << " @" << time;
            out << "\n";
        }
        for (int level = 0; level < 2; ++level) {
            // The two groups have the same layout, so one loop body prints both. The line does not
            // name the group; the order, sfr before sfrFp, tells them apart.
            for (const SFR_LEVEL_SETTINGS* sfr : {&m_mc.sfr[level], &m_mc.sfrFp[level]}) {
                out << "sfr " << level << " " << sfr->send << " " << sfr->level << " [" << sfr->templateFile << "] "
                    << sfr->useSms << " [" << sfr->smsTemplateFile << "]\n";
            }
        }
        out << m_mc.dontSendSFRifCLGO << " " << m_mc.valCLGOforSFR << " " << m_mc.dontSendSFRifCLGOFp << " "
            << m_mc.valCLGOforSFRFp << "\n";
        out << m_mc.clgoLevel << " " << m_mc.clgoLimitType << " " << m_mc.clgoUseVMAI << " " << m_mc.eclgoLevel << "\n";
        for (const COMP_CRITERION_SLOT& slot : m_mc.compCriterion) {
            out << "slot " << slot.send << " " << slot.riskParam << " " << slot.riskParamVal << " " << slot.riskParam2
                << " " << slot.riskParamVal2 << " " << slot.riskParam3 << " " << slot.riskParamVal3 << "\n";
        }
        // The name of the per-client file is printed but not the limits read from it: those come
        // from that other file and are not part of what a save and load of the section must keep.
        out << m_mc.grossLimit << " [" << m_mc.grossLimitByClientFile << "] " << m_mc.grossLimitSendBySMS << " uids";
        for (int32_t uid : m_mc.grossLimitUIDs) out << " " << uid;
        out << "\n" << m_mc.upParam << " " << m_mc.upLevel << " " << m_mc.onlyUnitedPos << "\n";
        return out.str();
    }
};

// Only joins the texts. Nothing is created, so the result may name a file that does not exist,
// which the stale path cases depend on.
std::string HostFile(const char* name) { return HostExecutableFolder() + "\\" + name; }

// A null module handle asks for the path of the running executable, which gives the path cases a
// file that surely exists.
std::string ThisProgram() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}

// An absent key comes back as "<missing>", so a test can tell a key that was never written from
// one written with an empty value. The buffer cuts values longer than 1023 characters.
std::string ReadKey(const std::string& file, const char* key) {
    char text[1024] = {};
    GetPrivateProfileStringA(kMarginCallSection, key, "<missing>", text, sizeof text, file.c_str());
    return text;
}

class MarginCallSettings : public HostTest {
protected:
    void PrepareTest() override {
        // The folder is made but stays empty. Default template paths are compared as text, so the
        // files they name need not exist.
        templates = tmp.Path() + "\\VantrelTemplates";
        CreateDirectoryA(templates.c_str(), nullptr);
    }

    // The platform keeps INI files it has read and may not notice a rewrite of the same size within
    // the same instant, so every file written here by hand gets a name never used before.
    std::string NewFile(const char* stem, const char* extension = ".ini") {
        // The counter is static, so it goes on across the tests of one run instead of starting
        // again with each fixture. The first two calls could give vantrel1.ini and empty2.ini.
        // Only a path is made: the caller writes the file, or leaves it out when a test needs a
        // file that is not there.
        static int counter = 0;
        return tmp.File(stem + std::to_string(++counter) + extension);
    }

    // Loads a section "Vantrel" of these lines into the settings.
    void LoadSection(const std::string& lines, TestSettings& into) {
        // The member takes the new name, so a later save or ReadKey through ini works on the very
        // file that was loaded here.
        ini = NewFile("vantrel");
        WriteFileBytes(ini, "[Vantrel]\r\n" + lines + "\r\n");
        LoadMarginCallSettings(into, ini.c_str(), templates);
    }
    std::string Template(const char* name) const { return templates + "\\" + name; }

    // Must stay declared before ini: members are initialised in order of declaration, and the
    // initialiser of ini calls NewFile, which uses this folder.
    TempFolder tmp;
    std::string templates;
    std::string ini = NewFile("vantrel");
    TestSettings settings;
};

// ----- loading: defaults and single keys --------------------------------------------------------------

TEST_F(MarginCallSettings, EmptyFileLoadsTheDefaults) {
    // Values that differ from the defaults first, so that the load must set each of them.
    LoadSection("SendLowFundsMsg=1\nSFRWarningLevel=7\nCLGOLimitType=2\nCompCriterionRiskParamML=3\nUPParam=5\n"
                "GrossLimitUIDs=9\nLFSchedule=10:00\nSFRTopic2=Subject\nSmsSFRWarningFile=c:\\sms.txt",
                settings);
    // A new name again, so that the load cannot be answered from what the platform kept of the
    // section just read.
    ini = NewFile("empty");
    WriteFileBytes(ini, "");
    LoadMarginCallSettings(settings, ini.c_str(), templates);

    EXPECT_FALSE(settings.m_alwaysAllowManualSending);
    // Kind 9 is not in this list because its sending is switched by the three SendMLMsg slots, and
    // kinds 5 and 6 are switched per level, as checked below.
    for (int kind : {4, 7, 8, 10, 11}) EXPECT_FALSE(settings.m_sendMCall[kind]) << kind;
    for (int level = 0; level < 2; ++level) {
        // These getters are called without an object and still give what was loaded through
        // settings, so both sides work on the same data. That is why the tests may set values on
        // one side and read them on the other.
        EXPECT_FALSE(CVantrel_MarginCallKinds::GetSendSFRMsg(level));
        EXPECT_FALSE(CVantrel_MarginCallKinds::GetSendSFRMsgFp(level));
        EXPECT_FALSE(CVantrel_MarginCallKinds::GetUseSmsSFRFile(level));
        EXPECT_EQ(settings.GetSmsSFRFile(level), "");
        EXPECT_EQ(settings.GetSmsSFRFileFp(level), "");
    }
    // The two levels have different defaults, 1 for the first and 0 for the second, in both
    // groups.
    EXPECT_EQ(CVantrel_MarginCallKinds::GetSFRLevel(0), 1.0);
    EXPECT_EQ(CVantrel_MarginCallKinds::GetSFRLevel(1), 0.0);
    EXPECT_EQ(CVantrel_MarginCallKinds::GetSFRLevelFp(0), 1.0);
    EXPECT_EQ(CVantrel_MarginCallKinds::GetSFRLevelFp(1), 0.0);
    EXPECT_EQ(CVantrel_MarginCallKinds::GetValCLGOforSFR(), 1.0);
    EXPECT_EQ(CVantrel_MarginCallKinds::GetValCLGOforSFRFp(), 1.0);
    // 5 is the value in memory; the file uses other numbers for it. See the CLGOLimitType cases
    // below and the saving tests.
    EXPECT_EQ(CVantrel_MarginCallKinds::GetCLGOLimitType(), 5);
    // The slots follow the key endings: 0 is MD, 1 is ML and 2 is F. The middle one has a default
    // of its own.
    EXPECT_EQ(CVantrel_MarginCallKinds::GetCompCriterionRiskParam(0), 28);
    EXPECT_EQ(CVantrel_MarginCallKinds::GetCompCriterionRiskParam(1), 30);
    EXPECT_EQ(CVantrel_MarginCallKinds::GetCompCriterionRiskParam(2), 28);
    EXPECT_EQ(CVantrel_MarginCallKinds::GetUPParam(), 0);
    EXPECT_TRUE(CVantrel_MarginCallKinds::GetGrossLimitUIDs().empty());

    // The expected paths come from the folder handed to the load, not from the host's folder. SMS
    // templates have no such default and stay empty.
    EXPECT_EQ(settings.GetSFRFile(0), Template("SFRBody.txt"));
    EXPECT_EQ(settings.GetSFRFile(1), Template("SFR2Body.txt"));
    EXPECT_EQ(settings.GetSFRFileFp(0), Template("SFR_fpBody.txt"));
    EXPECT_EQ(settings.GetSFRFileFp(1), Template("SFR2_fpBody.txt"));
    const std::pair<int, const char*> bodies[] = {{4, "LowFundsBody.txt"}, {7, "CLGOBody.txt"}, {8, "ECLGOBody.txt"},
                                                  {9, "MLBody.txt"},       {10, "UPBody.txt"},  {11, "GrossLimitExceed.txt"}};
    for (const auto& [kind, name] : bodies) {
        EXPECT_EQ(settings.m_mcallTemplateFile[kind], Template(name)) << kind;
        EXPECT_EQ(settings.m_mcallSmsTemplateFile[kind], "") << kind;
    }
    // Walking the slots that a kind itself reports also covers kinds with two of them. The two
    // checks after the loop pin the slot numbers, since an empty set would let the loop pass
    // without testing anything.
    for (int kind = 4; kind <= 11; ++kind) {
        const MCALL_SEND_OPTIONS& options = settings.KindSendOptions(kind);
        EXPECT_TRUE(options.GetList().empty()) << kind;
        for (int slot : options.slots) {
            EXPECT_FALSE(options.IsChecked(slot)) << kind;
            EXPECT_EQ(options.GetText(slot), "") << kind;
        }
    }
    EXPECT_EQ(settings.KindSendOptions(5).slots, (std::set<int>{0, 1}));
    EXPECT_EQ(settings.KindSendOptions(9).slots, (std::set<int>{0}));
}

// One key, or a few lines, and the getter that must show the result. The getter is a plain
// function pointer, which works because the lambdas capture nothing; flags and whole numbers are
// converted to double so that one type serves for all cases.
struct KeyCase {
    const char* lines;
    double (*value)();
    double expected;
};

class MarginCallKeys : public MarginCallSettings, public testing::WithParamInterface<KeyCase> {};

TEST_P(MarginCallKeys, LoadAs) {
    // Each case starts from a new file holding only its own lines, so other keys are at their
    // defaults. The lines are printed on failure because the case itself has no readable name.
    LoadSection(GetParam().lines, settings);
    EXPECT_DOUBLE_EQ(GetParam().value(), GetParam().expected) << GetParam().lines;
}

// Some results are not the stored text. CLGOLimitType=2 loads as 4, while 1, 7 and x load as 5.
// UPParam takes 33 but turns 34 and -1 into 0. A key with no text after the sign, as in
// "ValCLGOforSFR=", gives 0, although the absent key gives 1. Cases that use a key of one SFR
// group and read the other show that the groups do not mix.
INSTANTIATE_TEST_SUITE_P(
    Section, MarginCallKeys,
    testing::ValuesIn(std::vector<MarginCallKeys::ParamType>{
        KeyCase{"SFRWarningLevel=2.5", [] { return CVantrel_MarginCallKinds::GetSFRLevel(0); }, 2.5},
        KeyCase{"SFRCriticalLevel=abc", [] { return CVantrel_MarginCallKinds::GetSFRLevel(1); }, 0},
        KeyCase{"SFRCriticalLevel_fp=0.35", [] { return CVantrel_MarginCallKinds::GetSFRLevelFp(1); }, 0.35},
        KeyCase{"SFRCriticalLevel=0.35", [] { return CVantrel_MarginCallKinds::GetSFRLevelFp(1); }, 0},
        KeyCase{"SendSFRCriticalMsg_fp=5", [] { return double(CVantrel_MarginCallKinds::GetSendSFRMsgFp(1)); }, 1},
        KeyCase{"UseSmsSFRWarningFile=1", [] { return double(CVantrel_MarginCallKinds::GetUseSmsSFRFile(0)); }, 1},
        KeyCase{"DontSendSFRifCLGO_fp=1", [] { return double(CVantrel_MarginCallKinds::GetDontSendSFRifCLGOFp()); }, 1},
        KeyCase{"DontSendSFRifCLGO_fp=1", [] { return double(CVantrel_MarginCallKinds::GetDontSendSFRifCLGO()); }, 0},
        KeyCase{"ValCLGOforSFR=", [] { return CVantrel_MarginCallKinds::GetValCLGOforSFR(); }, 0},
        KeyCase{"CLGOLevel=1.5", [] { return CVantrel_MarginCallKinds::GetCLGOLevel(); }, 1.5},
        KeyCase{"CLGOLimitType=2", [] { return double(CVantrel_MarginCallKinds::GetCLGOLimitType()); }, 4},
        KeyCase{"CLGOLimitType=1", [] { return double(CVantrel_MarginCallKinds::GetCLGOLimitType()); }, 5},
        KeyCase{"CLGOLimitType=7", [] { return double(CVantrel_MarginCallKinds::GetCLGOLimitType()); }, 5},
        KeyCase{"CLGOLimitType=x", [] { return double(CVantrel_MarginCallKinds::GetCLGOLimitType()); }, 5},
        KeyCase{"CLGOUseVMAI=1", [] { return double(CVantrel_MarginCallKinds::GetCLGOUseVMAI()); }, 1},
        KeyCase{"ECLGOLevel=0.75", [] { return CVantrel_MarginCallKinds::GetECLGOLevel(); }, 0.75},
        KeyCase{"CompCriterionRiskParamML=12",
                [] { return double(CVantrel_MarginCallKinds::GetCompCriterionRiskParam(1)); }, 12},
        KeyCase{"MLLevel=1.25", [] { return CVantrel_MarginCallKinds::GetCompCriterionRiskParamVal(1); }, 1.25},
        KeyCase{"CompCriterionRiskParamValF=3",
                [] { return CVantrel_MarginCallKinds::GetCompCriterionRiskParamVal(2); }, 3},
        KeyCase{"CompCriterionRiskParam3MD=17",
                [] { return double(CVantrel_MarginCallKinds::GetCompCriterionRiskParam3(0)); }, 17},
        KeyCase{"CompCriterionRiskParamVal2F=-2",
                [] { return CVantrel_MarginCallKinds::GetCompCriterionRiskParamVal2(2); }, -2},
        KeyCase{"UPParam=33", [] { return double(CVantrel_MarginCallKinds::GetUPParam()); }, 33},
        KeyCase{"UPParam=34", [] { return double(CVantrel_MarginCallKinds::GetUPParam()); }, 0},
        KeyCase{"UPParam=-1", [] { return double(CVantrel_MarginCallKinds::GetUPParam()); }, 0},
        KeyCase{"UPLevel=0.1", [] { return CVantrel_MarginCallKinds::GetUPLevel(); }, 0.1},
        KeyCase{"OnlyUnitedPos=1", [] { return double(CVantrel_MarginCallKinds::GetOnlyUnitedPos()); }, 1},
        KeyCase{"GrossLimit=1e3", [] { return CVantrel_MarginCallKinds::GetGrossLimit(); }, 1000},
        KeyCase{"GrossLimitSendBySMS=1", [] { return double(CVantrel_MarginCallKinds::GetGrossLimitSendBySMS()); }, 1},
        // The older single flag of the composite criterion counts only while no slot has its own.
        KeyCase{"SendMLMsg=1",
                [] {
                    // The sum counts the slots that are on, so 3 means that the single flag
                    // reached all of them.
                    return double(CVantrel_MarginCallKinds::GetSendMLMsg(0) +
                                  CVantrel_MarginCallKinds::GetSendMLMsg(1) +
                                  CVantrel_MarginCallKinds::GetSendMLMsg(2));
                },
                3},
        KeyCase{"SendMLMsg=1\nSendMLMsgML=0",
                [] {
                    // One slot with its own key is enough to switch the older flag off for all
                    // three, even when that key says 0. Slots MD and F have no key here and still
                    // end up off, hence the sum 0.
                    return double(CVantrel_MarginCallKinds::GetSendMLMsg(0) +
                                  CVantrel_MarginCallKinds::GetSendMLMsg(1) +
                                  CVantrel_MarginCallKinds::GetSendMLMsg(2));
                },
                0},
        KeyCase{"SendMLMsg=0\nsendmlmsgf=1", [] { return double(CVantrel_MarginCallKinds::GetSendMLMsg(2)); }, 1}}));

TEST_F(MarginCallSettings, SchedulesAndSubjectsLoadPerKind) {
    // Spaces around a subject are part of the input on purpose: "  Critical  " must load as
    // "Critical". Times are separated by a comma with a space after it.
    LoadSection("UseSFRWarnSchedule=1\nSFRSchedule=9:05, 23:59\nSFRTopic=Warn\nSFRTopic2=  Critical  \n"
                "UseSFRCritSchedule_fp=1\nSFRTopic2_fp=Fp\n"
                "UseUPSchedule=1\nUPSchedule=10:00\nUPTopic=Parameter\n"
                "GrossLimitEmailSubject=Gross\n",
                settings);
    const MCALL_SEND_OPTIONS& sfr = settings.KindSendOptions(5);
    // Slot 0 takes the Warn keys and slot 1 the Crit keys, each with its own mark and subject.
    EXPECT_TRUE(sfr.IsChecked(0));
    EXPECT_FALSE(sfr.IsChecked(1));
    // A time is kept as hours times 100 plus minutes: 9:05 becomes 905 and 23:59 becomes 2359. The
    // kind has one list of times, whatever the number of its slots.
    EXPECT_EQ(sfr.GetList(), (std::set<int>{905, 2359}));
    EXPECT_EQ(sfr.GetText(0), "Warn");
    EXPECT_EQ(sfr.GetText(1), "Critical");
    const MCALL_SEND_OPTIONS& sfrFp = settings.KindSendOptions(6);
    EXPECT_FALSE(sfrFp.IsChecked(0));
    EXPECT_TRUE(sfrFp.IsChecked(1));
    EXPECT_EQ(sfrFp.GetText(1), "Fp");
    EXPECT_TRUE(settings.KindSendOptions(10).IsChecked(0));
    EXPECT_EQ(settings.KindSendOptions(10).GetList(), (std::set<int>{1000}));
    EXPECT_EQ(settings.KindSendOptions(11).GetText(0), "Gross");
    // No key of kind 7 was in the section, so marks set for other kinds must not show up here.
    EXPECT_FALSE(settings.KindSendOptions(7).IsChecked(0));
}

// ----- template paths -----------------------------------------------------------------------------------

struct PathCase {
    const char* key;
    std::string text;      // as stored in the file
    std::string expected;  // empty: the key's default file in the templates folder
    int kind;              // -1: kind 5's level 0
};

TEST_F(MarginCallSettings, BodyPathsFollowTheStaleRule) {
    // The case needs this file to be absent from the host's folder; nothing here creates it.
    const std::string gone = HostFile("vantrel_gone_template.txt");
    // Absent as well, but in the temporary folder. The two names together show that a lost file
    // counts as stale only under the host's folder.
    const std::string elsewhere = tmp.File("gone_too.txt");
    const PathCase cases[] = {
        // Gone from the host's folder: the default of the templates folder.
        {"CLGOFile", gone, "", 7},
        {"LowFundsFile", gone, "", 4},
        {"MLFile", gone, "", 9},
        {"UPFile", gone, "", 10},
        {"ECLGOFile", gone, "", 8},
        // Kinds 5 and 11 keep any text they have.
        {"SFRFile", gone, gone, -1},
        {"GrossLimitTemplateFile", gone, gone, 11},
        // Still there, or gone from another folder: kept.
        {"CLGOFile", ThisProgram(), ThisProgram(), 7},
        {"CLGOFile", elsewhere, elsewhere, 7},
        // Relative texts are never stale; they are taken from the host's folder.
        {"CLGOFile", "vantrel_gone_template.txt", gone, 7},
    };
    // Holds only the kinds whose cases leave the expected path empty. A new case of that sort for
    // another kind needs an entry here, or at() throws.
    const std::map<int, const char*> defaults = {{7, "CLGOBody.txt"}, {4, "LowFundsBody.txt"}, {9, "MLBody.txt"},
                                                 {10, "UPBody.txt"},  {8, "ECLGOBody.txt"}};
    for (const PathCase& c : cases) {
        LoadSection(std::string(c.key) + "=" + c.text, settings);
        // Kind 5 keeps its path per level and not in m_mcallTemplateFile, so its case carries -1
        // and is read through the accessor.
        const std::string loaded = c.kind < 0 ? settings.GetSFRFile(0) : settings.m_mcallTemplateFile[c.kind];
        const std::string expected = c.expected.empty() ? Template(defaults.at(c.kind)) : c.expected;
        EXPECT_EQ(loaded, expected) << c.key << "=" << c.text;
    }
}

TEST_F(MarginCallSettings, PathsUnderTheHostFolderSaveRelativeAndLoadBack) {
    // Neither file exists. The body path survives the load only because it is saved as a relative
    // text, which is never stale; saved in full it would be replaced by the default CLGOBody.txt.
    const std::string body = HostFile("VantrelTemplates\\Mine.txt");
    const std::string sms = HostFile("sms\\CLGO.txt");
    settings.m_mcallTemplateFile[7] = body;
    settings.m_mcallSmsTemplateFile[7] = sms;
    // Outside the host's folder, so there is no relative form and the full path must be written.
    settings.SetSmsSFRFileFp(1, tmp.File("elsewhere.txt"));
    SaveMarginCallSettings(settings, ini.c_str());

    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with ".\".
    EXPECT_EQ(ReadKey(ini, "CLGOFile").rfind(".\\", 0), 0u) << ReadKey(ini, "CLGOFile");
    EXPECT_EQ(ReadKey(ini, "SmsSFRCriticalFile_fp"), tmp.File("elsewhere.txt"));
    // Cleared so that the comparisons below can pass only if the load puts the full paths back.
    settings.m_mcallTemplateFile[7].clear();
    settings.m_mcallSmsTemplateFile[7].clear();
    LoadMarginCallSettings(settings, ini.c_str(), templates);
    EXPECT_EQ(settings.m_mcallTemplateFile[7], body);
    EXPECT_EQ(settings.m_mcallSmsTemplateFile[7], sms);
    EXPECT_EQ(settings.GetSmsSFRFileFp(1), tmp.File("elsewhere.txt"));
}

// ----- saving ------------------------------------------------------------------------------------------

void FillEveryValue(TestSettings& s, const TempFolder& tmp) {
    // Neighbouring values are made to differ where their type allows it, so that two keys swapped
    // in saving or loading change the dump. A setting added to the section needs a line here and
    // one in Dump, or the round trip does not cover it.
    s.m_alwaysAllowManualSending = true;
    int n = 1;
    // Kind 9 is switched by its slots further down, and kinds 5 and 6 by their levels.
    for (int kind : {4, 7, 8, 10, 11}) s.m_sendMCall[kind] = true;
    for (int kind : {4, 7, 8, 9, 10, 11}) {
        s.m_mcallTemplateFile[kind] = tmp.File("body" + std::to_string(kind) + ".txt");
        // True for the even kinds, false for 7 and 9, so that both values pass through the file.
        s.m_mcallUseSmsTemplate[kind] = kind % 2 == 0;
        s.m_mcallSmsTemplateFile[kind] = tmp.File("sms" + std::to_string(kind) + ".txt");
    }
    for (int kind = 4; kind <= 11; ++kind) {
        MCALL_SEND_OPTIONS& options = s.KindSendOptions(kind);
        for (int slot : options.slots) {
            // Marks alternate over kind and slot: kind 4 slot 0 is on, kind 5 slot 0 is off and
            // its slot 1 is on. Kind 11 gets a subject but neither marks nor times.
            options.SetChecked(slot, (kind + slot) % 2 == 0 && kind != 11);
            options.SetText(slot, "Subject " + std::to_string(kind) + "." + std::to_string(slot));
        }
        // Times are hours and minutes in one number, so kind 4 gets 904 and 1730, that is 9:04 and
        // 17:30. With kinds up to 10 the minutes stay valid.
        if (kind != 11) options.SetTimes({900 + kind, 1730});
    }
    for (int level = 0; level < 2; ++level) {
        s.SetSendSFRMsg(level, true);
        // The counter goes on through both groups: level 0 gets 0.25 * 2 = 0.5 and 0.5 * 3 = 1.5,
        // level 1 gets 0.25 * 4 = 1 and 0.5 * 5 = 2.5. No two levels are alike.
        s.SetSFRLevel(level, 0.25 * ++n);
        s.SetSFRFile(level, tmp.File("sfr" + std::to_string(level) + ".txt"));
        s.SetUseSmsSFRFile(level, level == 1);
        s.SetSmsSFRFile(level, tmp.File("smssfr" + std::to_string(level) + ".txt"));
        s.SetSendSFRMsgFp(level, level == 0);
        s.SetSFRLevelFp(level, 0.5 * ++n);
        s.SetSFRFileFp(level, tmp.File("fp" + std::to_string(level) + ".txt"));
        s.SetUseSmsSFRFileFp(level, true);
        s.SetSmsSFRFileFp(level, tmp.File("smsfp" + std::to_string(level) + ".txt"));
    }
    s.SetDontSendSFRifCLGO(true);
    s.SetValCLGOforSFR(1.75);
    s.SetDontSendSFRifCLGOFp(true);
    s.SetValCLGOforSFRFp(2.25);
    s.SetCLGOLevel(0.9);
    // Given as it is kept in memory. The file must then hold 2, which the round trip test checks.
    s.SetCLGOLimitType(4);
    s.SetCLGOUseVMAI(true);
    s.SetECLGOLevel(1.1);
    for (int slot = 0; slot < 3; ++slot) {
        s.SetSendMLMsg(slot, slot != 1);
        // Tens tell the three parameters apart and units the slots: slot 1 gets 11, 21 and 31.
        s.SetCompCriterionRiskParam(slot, 10 + slot);
        s.SetCompCriterionRiskParamVal(slot, 1.5 + slot);
        s.SetCompCriterionRiskParam2(slot, 20 + slot);
        // Negative on purpose, from -0.25 to -2.25, so that the sign has to survive as well.
        s.SetCompCriterionRiskParamVal2(slot, -0.25 - slot);
        s.SetCompCriterionRiskParam3(slot, 30 + slot);
        s.SetCompCriterionRiskParamVal3(slot, 100.25 * (slot + 1));
    }
    s.SetGrossLimit(1234567.89);
    s.SetGrossLimitByClientFile(tmp.File("limits.ini"));
    // False means that the text is split at commas, as in the file, and not at the user's list
    // separator.
    s.SetGrossLimitUIDs("12,5,7", false);
    s.SetGrossLimitSendBySMS(true);
    // The highest number that the key cases show as accepted; 34 would come back from the file as
    // 0 and break the comparison.
    s.SetUPParam(33);
    s.SetUPLevel(0.05);
    s.SetOnlyUnitedPos(true);
}

TEST_F(MarginCallSettings, SaveAndLoadKeepEveryValue) {
    FillEveryValue(settings, tmp);
    // Taken before saving, so it also catches a save that changes the object: the last comparison
    // is made against this text.
    const std::string before = settings.Dump();
    SaveMarginCallSettings(settings, ini.c_str());
    const std::string firstFile = ReadFileBytes(ini);

    // Back to the defaults, then the saved file again.
    const std::string empty = NewFile("empty");
    WriteFileBytes(empty, "");
    LoadMarginCallSettings(settings, empty.c_str(), templates);
    // Without this check the next comparison could pass although the load did nothing. It stops
    // the test if the defaults did not replace the filled values.
    ASSERT_NE(settings.Dump(), before);
    LoadMarginCallSettings(settings, ini.c_str(), templates);
    EXPECT_EQ(settings.Dump(), before);

    // A second save of what was loaded writes the same file.
    const std::string second = NewFile("second");
    // A file of another name, so nothing of the first save can take part in it. Equal bytes mean
    // that order, number format and paths are stable after one round trip.
    SaveMarginCallSettings(settings, second.c_str());
    EXPECT_EQ(ReadFileBytes(second), firstFile);
    // 4 in memory is 2 in the file.
    EXPECT_EQ(ReadKey(ini, "CLGOLimitType"), "2");
    EXPECT_EQ(ReadKey(ini, "GrossLimitUIDs"), "12,5,7");
    // The older single flag is written as well. It is 1 here although slot 1 is off, since slots 0
    // and 2 are on.
    EXPECT_EQ(ReadKey(ini, "SendMLMsg"), "1");
}

TEST_F(MarginCallSettings, SaveWritesTwoDecimalsAndTheStoredLimitType) {
    // 7 is no known limit type and loads as 5, which is written back as 1 below, so the unknown
    // number does not survive a save.
    LoadSection("CLGOLimitType=7\nSendMLMsg=1", settings);
    settings.SetCLGOLevel(1.236);
    settings.SetCompCriterionRiskParam(0, 28);
    SaveMarginCallSettings(settings, ini.c_str());
    // Two decimals where they hold the value; a value they would change is written so that it reads back.
    EXPECT_EQ(ReadKey(ini, "CLGOLevel"), "1.236");
    EXPECT_EQ(ReadKey(ini, "CLGOLimitType"), "1");
    EXPECT_EQ(ReadKey(ini, "CompCriterionRiskParamMD"), "28");
    // Never set here: defaults are written out too, with two decimals.
    EXPECT_EQ(ReadKey(ini, "SFRWarningLevel"), "1.00");
    // The older flag had switched on all three slots. The save writes a key for each slot beside
    // it, so from the next load on the slots' own keys decide.
    for (const char* key : {"SendMLMsg", "SendMLMsgMD", "SendMLMsgML", "SendMLMsgF"}) {
        EXPECT_EQ(ReadKey(ini, key), "1") << key;
    }
    LoadMarginCallSettings(settings, ini.c_str(), templates);
    EXPECT_DOUBLE_EQ(CVantrel_MarginCallKinds::GetCLGOLevel(), 1.236);
}

TEST_F(MarginCallSettings, SaveKeepsOtherKeysAndSections) {
    ini = NewFile("other");
    // The first section's name begins like the right one, so a search that matched only the start
    // of the name would write into the wrong place. CustomKey is a key the settings do not know,
    // and CLGOLevel is one they must replace.
    WriteFileBytes(ini, "[Vantrel2]\r\nOther=1\r\n[Vantrel]\r\nCustomKey=kept\r\nCLGOLevel=5\r\n");
    settings.SetCLGOLevel(2);
    SaveMarginCallSettings(settings, ini.c_str());
    EXPECT_EQ(ReadKey(ini, "CustomKey"), "kept");
    EXPECT_EQ(ReadKey(ini, "CLGOLevel"), "2.00");
    char other[16] = {};
    GetPrivateProfileStringA("Vantrel2", "Other", "", other, sizeof other, ini.c_str());
    EXPECT_STREQ(other, "1");

    // A file without the section gets it.
    const std::string fresh = NewFile("fresh");
    WriteFileBytes(fresh, "[Vantrel2]\r\nOther=1\r\n");
    SaveMarginCallSettings(settings, fresh.c_str());
    // An absent key would read as "<missing>", so the empty text proves that the key was written
    // without a value.
    EXPECT_EQ(ReadKey(fresh, "GrossLimitEmailSubject"), "");
    EXPECT_EQ(ReadKey(fresh, "UseUPSchedule"), "0");
}

// ----- accessors ---------------------------------------------------------------------------------------

TEST_F(MarginCallSettings, IndexesOutsideTheirRangeGiveNothingAndStoreNothing) {
    // The one valid call, made first, so that the calls after it would show if they overwrote a
    // neighbour.
    settings.SetSFRLevel(1, 0.5);
    settings.SetSFRLevel(2, 9);
    settings.SetSendSFRMsg(-1, true);
    settings.SetSendMLMsg(3, true);
    EXPECT_EQ(CVantrel_MarginCallKinds::GetSFRLevel(1), 0.5);
    // The value 9 was dropped, not stored beyond the end. Getters answer such an index with 0,
    // false or an empty text.
    EXPECT_EQ(CVantrel_MarginCallKinds::GetSFRLevel(2), 0.0);
    EXPECT_EQ(CVantrel_MarginCallKinds::GetSFRLevelFp(-1), 0.0);
    EXPECT_FALSE(CVantrel_MarginCallKinds::GetSendSFRMsg(2));
    EXPECT_FALSE(CVantrel_MarginCallKinds::GetSendMLMsg(3));
    EXPECT_FALSE(CVantrel_MarginCallKinds::GetSendMLMsg(-1));
    EXPECT_EQ(CVantrel_MarginCallKinds::GetCompCriterionRiskParam(3), 0);
    EXPECT_EQ(CVantrel_MarginCallKinds::GetCompCriterionRiskParamVal3(-1), 0.0);
    EXPECT_EQ(settings.GetSFRFile(5), "");
    EXPECT_EQ(CVantrel_MarginCallKinds::GetSmsSFRBodyFp(2), "");
    // Looks at the valid indexes once more: the calls with -1 and 3 must not have been turned into
    // one of them.
    EXPECT_FALSE(CVantrel_MarginCallKinds::GetSendSFRMsg(0) || CVantrel_MarginCallKinds::GetSendSFRMsg(1));
    EXPECT_FALSE(CVantrel_MarginCallKinds::GetSendMLMsg(0) || CVantrel_MarginCallKinds::GetSendMLMsg(1) ||
                 CVantrel_MarginCallKinds::GetSendMLMsg(2));
}

TEST_F(MarginCallSettings, GrossLimitOfAClientIsItsOwnExactly) {
    settings.SetGrossLimit(100);
    // A client's own limit of 0 is a limit like any other and does not mean that the general one
    // applies.
    settings.m_mc.grossLimitByClient["A1"] = 0;
    settings.m_mc.grossLimitByClient["B2"] = 50;
    EXPECT_EQ(CVantrel_MarginCallKinds::GetGrossLimit("A1"), 0);
    EXPECT_EQ(CVantrel_MarginCallKinds::GetGrossLimit("B2"), 50);
    // Client names are compared with their case, so "a1" is not "A1" and gets the general limit,
    // as do an empty name and a call without one.
    EXPECT_EQ(CVantrel_MarginCallKinds::GetGrossLimit("a1"), 100);
    EXPECT_EQ(CVantrel_MarginCallKinds::GetGrossLimit(), 100);
    EXPECT_EQ(CVantrel_MarginCallKinds::GetGrossLimit(""), 100);
}

// A text, the separator rule to read it with and the ids that must remain, in order.
struct UidCase {
    const char* text;
    bool useListSeparator;
    std::vector<int32_t> uids;
};

TEST_F(MarginCallSettings, UserIdsParseAndFormat) {
    settings.SetListSeparator(';');
    // Items that are empty, zero, negative or not a number are dropped, and a repeated id keeps
    // its first place. Digits at the start count, so "3abc" gives 3. 2147483647 is the largest
    // int32_t and is kept; 2147483648 is dropped and not wrapped to a negative id.
    const UidCase cases[] = {
        {"5, 7, , 5, -3, x, 12", false, {5, 7, 12}},
        {"5; 7;;5;-3;x;12", true, {5, 7, 12}},
        {"5;7", false, {5}},  // ';' is not the file's separator: the item "5;7" reads as 5
        {"", false, {}},
        {"0,3abc,2147483647,2147483648,99999999999", false, {3, 2147483647}},
    };
    for (const UidCase& c : cases) {
        settings.SetGrossLimitUIDs(c.text, c.useListSeparator);
        EXPECT_EQ(CVantrel_MarginCallKinds::GetGrossLimitUIDs(), c.uids) << c.text;
    }

    settings.SetGrossLimitUIDs("5,7,12", false);
    std::string text;
    settings.FormatGrossLimitUIDs(text, false);
    // The form for the file has bare commas; the form with the list separator adds a space after
    // each one.
    EXPECT_EQ(text, "5,7,12");
    settings.FormatGrossLimitUIDs(text, true);
    EXPECT_EQ(text, "5; 7; 12");
    // Changed between two calls to show that the character is looked up at each call.
    settings.SetListSeparator('|');
    settings.FormatGrossLimitUIDs(text, true);
    EXPECT_EQ(text, "5| 7| 12");
    // The text has the space that formatting adds, so what is shown to the user can be read back.
    settings.SetGrossLimitUIDs("4| 8", true);
    EXPECT_EQ(CVantrel_MarginCallKinds::GetGrossLimitUIDs(), (std::vector<int32_t>{4, 8}));
}

// ----- per-client gross limits --------------------------------------------------------------------------

TEST_F(MarginCallSettings, GrossLimitFileFillsTheClients) {
    const std::string file = NewFile("limits");
    // The section name is in small letters here and has a capital in another test, so its case
    // must not matter. The entries cover the sign rule: -5 is no limit and is skipped, "abc" reads
    // as 0, and -0.000000001 is so close to zero that it is kept as 0.
    WriteFileBytes(file, "[Other]\r\nX=1\r\n[clients]\r\nNEG=-5\r\nABC=abc\r\nA1=2.5\r\nTINY=-0.000000001\r\n");
    settings.SetGrossLimit(100);
    // An entry from before, which must be gone afterwards: the load replaces the clients and does
    // not add to them.
    settings.m_mc.grossLimitByClient["OLD"] = 1;
    settings.SetGrossLimitByClientFile(file);
    settings.LoadGrossLimitByClientFile(false);

    const std::map<std::string, double> expected = {{"ABC", 0}, {"A1", 2.5}, {"TINY", 0}};
    EXPECT_EQ(settings.m_mc.grossLimitByClient, expected);
    // A skipped client has no entry and so falls back to the general limit of 100.
    EXPECT_EQ(CVantrel_MarginCallKinds::GetGrossLimit("NEG"), 100);
    EXPECT_TRUE(sim.MessageWindow().empty());
}

TEST_F(MarginCallSettings, GrossLimitFileFailuresEmptyTheClientsAndTellUnlessSilent) {
    // Only a path: the file is never written, so opening it must fail.
    const std::string missing = NewFile("missing");
    const std::string noSection = NewFile("nosection");
    WriteFileBytes(noSection, "[Limits]\r\nA1=5\r\n");
    const std::string openError = LoadResString(IDS_FILE_OPEN_ERROR);
    // The message is compared up to the end of the file name only. What follows the name in the
    // text is left unchecked.
    const std::string openPrefix = openError.substr(0, openError.find("%s"));
    char formatError[512] = {};
    // Built from the same resource text as the notice, so the check does not depend on its
    // wording.
    snprintf(formatError, sizeof formatError, LoadResString(IDS_INCORRECT_FILE_FORMAT).c_str(), noSection.c_str());

    for (bool silent : {true, false}) {
        for (const std::string& file : {missing, noSection}) {
            // The window keeps its lines from one round to the next, so each round compares with
            // the count at its own start.
            const size_t before = sim.MessageWindow().size();
            // Put back in each round, because the round before has emptied the clients.
            settings.m_mc.grossLimitByClient["OLD"] = 1;
            settings.SetGrossLimitByClientFile(file);
            settings.LoadGrossLimitByClientFile(silent);
            EXPECT_TRUE(settings.m_mc.grossLimitByClient.empty()) << file;
            if (silent) {
                EXPECT_EQ(sim.MessageWindow().size(), before) << file;
                continue;
            }
            ASSERT_EQ(sim.MessageWindow().size(), before + 1) << file;
            const HostMessageLine& line = sim.MessageWindow().back();
            if (file == missing) {
                EXPECT_EQ(line.text.rfind(openPrefix + missing, 0), 0u) << line.text;
            } else {
                EXPECT_EQ(line.text, formatError);
            }
            EXPECT_EQ(line.kind, 3);
            EXPECT_EQ(line.flag, 1);
            EXPECT_EQ(line.source, kModuleCaption);
            EXPECT_EQ(line.label, "Margin Call");
        }
    }

    // No file named: nothing to read and nothing to tell.
    const size_t before = sim.MessageWindow().size();
    settings.m_mc.grossLimitByClient["OLD"] = 1;
    settings.SetGrossLimitByClientFile("");
    settings.LoadGrossLimitByClientFile(false);
    EXPECT_TRUE(settings.m_mc.grossLimitByClient.empty());
    EXPECT_EQ(sim.MessageWindow().size(), before);
}

// ----- template bodies ----------------------------------------------------------------------------------

TEST_F(MarginCallSettings, TemplateReaderTurnsCarriageReturnsIntoLineEnds) {
    const std::string file = tmp.File("body.txt");
    // The number of host memory blocks before reading. It must be the same after the calls below,
    // so the reader has to give back what it takes.
    const size_t blocks = sim.LiveHostBlocks();
    WriteFileBytes(file, "Dear %CLIENT%,\r\nyour funds\rare low.\r\n");
    // A carriage return with a line feed becomes one line feed, while a carriage return alone
    // becomes a space: "funds\rare" reads as "funds are".
    EXPECT_EQ(ReadTemplateBody(file, false), "Dear %CLIENT%,\nyour funds are low.\n");
    WriteFileBytes(file, "");
    EXPECT_EQ(ReadTemplateBody(file, false), "");
    // No name is not a failure: the text is empty and no notice appears, although the call is not
    // silent.
    EXPECT_EQ(ReadTemplateBody("", false), "");
    EXPECT_TRUE(sim.MessageWindow().empty());
    EXPECT_EQ(sim.LiveHostBlocks(), blocks);

    const std::string missing = tmp.File("missing.txt");
    // Silent or not, the result for a file that cannot be opened is an empty text; only the notice
    // differs.
    EXPECT_EQ(ReadTemplateBody(missing, true), "");
    EXPECT_TRUE(sim.MessageWindow().empty());
    EXPECT_EQ(ReadTemplateBody(missing, false), "");
    ASSERT_EQ(sim.MessageWindow().size(), 1u);
    const HostMessageLine& line = sim.MessageWindow()[0];
    const std::string openError = LoadResString(IDS_FILE_OPEN_ERROR);
    EXPECT_EQ(line.text.rfind(openError.substr(0, openError.find("%s")) + missing, 0), 0u) << line.text;
    EXPECT_EQ(line.kind, 3);
    EXPECT_EQ(line.flag, 1);
    EXPECT_EQ(line.source, kModuleCaption);
    EXPECT_EQ(line.label, "Margin Call");
}

TEST_F(MarginCallSettings, BodiesLoadOnlyForKindsThatCanBeSent) {
    for (const char* name : {"clgo.txt", "clgo_sms.txt", "up.txt", "up_sms.txt", "sfr.txt", "sfr_sms.txt", "ml.txt"}) {
        // Each file holds its own name, so a body shows which file it was read from.
        WriteFileBytes(tmp.File(name), std::string("text of ") + name);
    }
    // Kind 7 gets files, the SMS flag and an old body, but its send flag stays off. The files
    // alone must not cause a load.
    settings.m_mcallTemplateFile[7] = tmp.File("clgo.txt");
    settings.m_mcallSmsTemplateFile[7] = tmp.File("clgo_sms.txt");
    settings.m_mcallUseSmsTemplate[7] = true;
    settings.m_mcallBody[7] = "old clgo";
    settings.m_sendMCall[10] = true;
    settings.m_mcallTemplateFile[10] = tmp.File("up.txt");
    settings.m_mcallSmsTemplateFile[10] = tmp.File("up_sms.txt");
    settings.m_mcallSmsBody[10] = "old up sms";  // without its flag the SMS text stays
    settings.SetSendSFRMsg(1, true);
    settings.SetSFRFile(1, tmp.File("sfr.txt"));
    settings.SetUseSmsSFRFile(1, true);
    settings.SetSmsSFRFile(1, tmp.File("sfr_sms.txt"));
    // Level 0 names a good file but is not switched on, unlike level 1, so its old body must stay.
    settings.SetSFRFile(0, tmp.File("sfr.txt"));
    settings.SetSFRBody(0, "old sfr");
    // A single slot of the composite criterion is enough to make kind 9 load its one shared
    // template.
    settings.SetSendMLMsg(2, true);
    settings.m_mcallTemplateFile[9] = tmp.File("ml.txt");

    settings.LoadMarginCallBodies(false);
    // A kind that is off keeps its old text; it is neither read nor emptied.
    EXPECT_EQ(settings.m_mcallBody[7], "old clgo");
    EXPECT_EQ(settings.m_mcallBody[10], "text of up.txt");
    EXPECT_EQ(settings.m_mcallSmsBody[10], "old up sms");
    EXPECT_EQ(CVantrel_MarginCallKinds::GetSFRBody(1), "text of sfr.txt");
    EXPECT_EQ(CVantrel_MarginCallKinds::GetSmsSFRBody(1), "text of sfr_sms.txt");
    EXPECT_EQ(CVantrel_MarginCallKinds::GetSFRBody(0), "old sfr");
    EXPECT_EQ(settings.m_mcallBody[9], "text of ml.txt");
    EXPECT_TRUE(sim.MessageWindow().empty());

    // Manual sending of any kind needs every kind's texts.
    settings.m_alwaysAllowManualSending = true;
    settings.LoadMarginCallBodies(false);
    EXPECT_EQ(settings.m_mcallBody[7], "text of clgo.txt");
    EXPECT_EQ(settings.m_mcallSmsBody[7], "text of clgo_sms.txt");
    EXPECT_EQ(CVantrel_MarginCallKinds::GetSFRBody(0), "text of sfr.txt");
}

TEST_F(MarginCallSettings, SilentReloadWithMissingFilesEmptiesAndTellsNothing) {
    // The kind must be on, or the load would leave its old body alone and the empty text below
    // would prove nothing.
    settings.m_sendMCall[11] = true;
    settings.m_mcallTemplateFile[11] = tmp.File("missing_body.txt");
    settings.m_mcallBody[11] = "old";
    settings.SetGrossLimitByClientFile(tmp.File("missing_limits.ini"));
    settings.m_mc.grossLimitByClient["OLD"] = 1;

    settings.LoadMarginCallBodies(true);
    // An enabled kind whose file cannot be read loses its old text, so an outdated message cannot
    // go out in its place.
    EXPECT_EQ(settings.m_mcallBody[11], "");
    // With kind 11 on, loading the bodies also reads the per-client file, and its failure empties
    // the clients in the same way.
    EXPECT_TRUE(settings.m_mc.grossLimitByClient.empty());
    EXPECT_TRUE(sim.MessageWindow().empty());

    // Not silent: one notice for the template and one for the per-client file.
    settings.LoadMarginCallBodies(false);
    EXPECT_EQ(sim.MessageWindow().size(), 2u);
}

TEST_F(MarginCallSettings, EnabledGrossLimitLoadsTheClientFile) {
    const std::string file = NewFile("limits");
    WriteFileBytes(file, "[Clients]\r\nC1=10\r\n");
    // The general limit of 3 differs from the client's 10, so the two checks below show which one
    // is in force.
    LoadSection("SendGrossLimit=1\nGrossLimitByClientFile=" + file + "\nGrossLimit=3", settings);
    EXPECT_EQ(CVantrel_MarginCallKinds::GetGrossLimit("C1"), 3);  // the load alone reads no client file
    settings.LoadMarginCallBodies(true);
    EXPECT_EQ(CVantrel_MarginCallKinds::GetGrossLimit("C1"), 10);
}

}  // namespace
