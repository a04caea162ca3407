// Message templates: which files a settings load reads into which slots, and the accessors over the
// slots.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "host_test.h"
#include "settings/vantrel_settings.h"
#include "temp_folder.h"

namespace {

// Republishes members of the settings class as public, so tests can look at what the accessors
// don't return; it adds no state or behaviour.
class TemplateProbe : public CVantrel_Settings {
public:
    using CVantrel_Settings::m_mcallBody;
    using CVantrel_Settings::m_mdTemplates;
    using CVantrel_Settings::m_mlStatus;
};


// A test first writes its template files, then calls Load, and only then asks the static
// accessors, while `settings` is still alive.
class TemplatesTest : public HostTest {
protected:
    // The start is left to Load, because Start takes the path of an INI file that each test writes
    // itself.
    TemplatesTest() : HostTest(Startup::ByTest) {}
    void PrepareTest() override {
        UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
        // Default template paths are built under this folder, so a slot without a file key looks
        // in the test's own VantrelTemplates.
        sim.Script().templatesParentFolder = folder.Path();
        CreateDirectoryA(folder.File("VantrelTemplates").c_str(), nullptr);
    }
    void FinishTest() override { settings.reset(); }

    void Template(const char* name, const std::string& content) {
        WriteFileBytes(folder.File(std::string("VantrelTemplates\\") + name), content);
    }
    void Load(const std::string& content) {
        ini = folder.NewFile("vantrel", ".ini", content);
        Start(sim.Functions(), ini);
        // The old object must go first: a plain assignment would construct the new one while the
        // old still lived.
        settings.reset();
        settings = std::make_unique<TemplateProbe>();
        // False asks for the full load; with true the module's own sections, templates included,
        // are not read.
        settings->Load(ini.c_str(), false);
    }

    // Declared before `settings`, so it is destroyed after it.
    TempFolder folder;
    std::string ini;
    std::unique_ptr<TemplateProbe> settings;
};

TEST_F(TemplatesTest, LoadReadsTheTemplatesOfEnabledSlots) {
    Template("MargDemandBody.txt", "Demand\r\nfor %CLIENT%\r\n");
    Template("MargCloseBody.txt", "Close\rnow");
    Template("DiscRestBody.txt", "Restriction");
    Template("UGLBody.txt", "");
    Load("[Vantrel2]\nSendMLStatus1=1\nSendMLStatus2=1\nSendMDStatus0=1\nSendUnsedGlobalLimit=1\n"
         "MLStatusUseSmsTemplate1=1\nMLStatusSmsTemplateFile1=" + folder.File("VantrelTemplates\\MargDemandBody.txt") +
         "\n");
    // CRLF line ends come back as LF; a stray CR inside a line becomes a blank.
    EXPECT_EQ(CVantrel_Settings::GetMLStatusBodyText(1), "Demand\nfor %CLIENT%\n");
    // The SMS key names the body's own file, so both slots hold the same text.
    EXPECT_EQ(CVantrel_Settings::GetMLStatusSmsBodyText(1), "Demand\nfor %CLIENT%\n");
    EXPECT_EQ(CVantrel_Settings::GetMLStatusBodyText(2), "Close now");
    EXPECT_EQ(CVantrel_Settings::GetMDStatusBodyText("", 0, 0), "Restriction");
    // Sending of status 0 is off: its file is not read.
    EXPECT_EQ(CVantrel_Settings::GetMLStatusBodyText(0), "");
    // An empty file gives an empty text and no message.
    EXPECT_EQ(CVantrel_Settings::GetBodyText(3), "");
    // This covers status 0 too: MargRestBody.txt does not exist here, so trying to read it would
    // have added a line.
    EXPECT_TRUE(sim.MessageWindow().empty());
}

TEST_F(TemplatesTest, MissingTemplateIsShownAtLoadAndNotOnAQuietReload) {
    Load("[Vantrel2]\nSendMLStatus0=1\n");
    EXPECT_EQ(CVantrel_Settings::GetMLStatusBodyText(0), "");
    ASSERT_EQ(sim.MessageWindow().size(), 1u);
    // The text stops before the closing quote, and rfind from position 0 matches only at the
    // start, so the rest of the message is left open.
    const std::string expected = "Error opening file\n\"" + folder.File("VantrelTemplates\\MargRestBody.txt");
    EXPECT_EQ(sim.MessageWindow()[0].text.rfind(expected, 0), 0u) << sim.MessageWindow()[0].text;
    EXPECT_EQ(sim.MessageWindow()[0].label, "Margin Call");

    settings->ReloadTemplates(true);
    EXPECT_EQ(sim.MessageWindow().size(), 1u);
    // The file appears: the next reload reads it.
    Template("MargRestBody.txt", "Now here");
    // Quiet silences the messages only; the files are still read again.
    settings->ReloadTemplates(true);
    EXPECT_EQ(CVantrel_Settings::GetMLStatusBodyText(0), "Now here");
}

// No Send key is set, so AlwaysAllowManualSending alone causes these bodies to be read.
TEST_F(TemplatesTest, ManualSendingReadsTheTemplatesOfKindsThatAreOff) {
    Template("MargRestBody.txt", "ML0");
    Template("ForbShortBody.txt", "Short");
    Template("UGLBody.txt", "UGL");
    Template("UPBody.txt", "UP");
    Template("MLBody.txt", "Criterion");
    // Both SMS slots use a file whose text differs from their bodies, "UP" and "Criterion", so an
    // accessor returning the wrong slot would fail.
    const std::string sms = folder.File("VantrelTemplates\\UGLBody.txt");
    Load("[Vantrel]\nAlwaysAllowManualSending=1\nUPUseSmsTemplate=1\nUPSmsTemplateFile=" + sms +
         "\nMLUseSmsTemplate=1\nMLSmsTemplateFile=" + sms + "\n[Vantrel2]\n");
    EXPECT_EQ(CVantrel_Settings::GetMLStatusBodyText(0), "ML0");
    EXPECT_EQ(settings->m_mdTemplates.at("").GetShortMCallText(), "Short");
    EXPECT_EQ(CVantrel_Settings::GetBodyText(3), "UGL");
    EXPECT_EQ(CVantrel_Settings::GetBodyText(10), "UP");
    EXPECT_EQ(CVantrel_Settings::GetSmsBodyText(10), "UGL");
    EXPECT_EQ(CVantrel_Settings::GetBodyText(9), "Criterion");
    EXPECT_EQ(CVantrel_Settings::GetSmsBodyText(9), "UGL");
}

// The middle argument chooses the lookup: 0 takes the exact name only, 1 falls back to the
// template with the empty name.
TEST_F(TemplatesTest, LeverageTemplatesFallBackToTheUnnamedOneOnlyWhenAsked) {
    Template("DiscDemandBody.txt", "Default demand");
    WriteFileBytes(folder.File("vip1.txt"), "VIP demand");
    Load("[Vantrel2]\nSendMDStatus1=1\nSendMDStatus1_VIP=1\nMDStatusTemplateFile1_VIP=" + folder.File("vip1.txt") +
         "\nMDStatusUseSmsTemplate1_VIP=1\n");
    EXPECT_EQ(CVantrel_Settings::GetMDStatusBodyText("VIP", 0, 1), "VIP demand");
    EXPECT_EQ(CVantrel_Settings::GetMDStatusBodyText("Other", 1, 1), "Default demand");
    EXPECT_EQ(CVantrel_Settings::GetMDStatusBodyText("Other", 0, 1), "");
    EXPECT_TRUE(CVantrel_Settings::GetMDStatusUseSmsTemplate("VIP", 0, 1));
    // The fallback lands on the unnamed template, whose own SMS flag is not set; VIP's flag does
    // not leak into it.
    EXPECT_FALSE(CVantrel_Settings::GetMDStatusUseSmsTemplate("Other", 1, 1));
    EXPECT_EQ(CVantrel_Settings::GetMDStatusTemplateFile("VIP", 1), folder.File("vip1.txt"));
    // This accessor takes no fallback argument, so an unknown name gives an empty path although
    // the unnamed template has a file.
    EXPECT_EQ(CVantrel_Settings::GetMDStatusTemplateFile("Other", 1), "");
    EXPECT_EQ(CVantrel_Settings::GetMDStatusBodyText("VIP", 0, 3), "");
    EXPECT_NE(CVantrel_Settings::GetMDSendDescriptors("VIP", 0), nullptr);
    // Two unknown names must give the same pointer; whether it is null is left open.
    EXPECT_EQ(CVantrel_Settings::GetMDSendDescriptors("Other", 0),
              CVantrel_Settings::GetMDSendDescriptors("Missing", 0));
}

TEST_F(TemplatesTest, AccessorsOutOfRangeGiveEmptyValues) {
    Load("[Vantrel2]\n");
    for (int kind : {-1, 0, 1, 2, 5, 6, 12}) {
        EXPECT_EQ(CVantrel_Settings::GetTemplateFile(kind), "") << kind;
        EXPECT_FALSE(CVantrel_Settings::GetUseSmsTemplate(kind)) << kind;
    }
    // Kind 3 has a default path even with an empty section, which shows that the empty results
    // above come from the kind.
    EXPECT_NE(CVantrel_Settings::GetTemplateFile(3), "");
    EXPECT_EQ(CVantrel_Settings::GetMLStatusTemplateFile(3), "");
    EXPECT_EQ(CVantrel_Settings::GetMLStatusTemplateFile(-1), "");

    EXPECT_EQ(settings->GetSendSchedule(3), nullptr);
    EXPECT_EQ(settings->GetSendSchedule(0), nullptr);
    MCALL_SEND_OPTIONS* empty = settings->GetSendScheduleOrEmpty(3);
    ASSERT_NE(empty, nullptr);
    // Kinds without a schedule share one empty object, so these checks compare addresses, not
    // contents.
    EXPECT_EQ(settings->GetSendScheduleOrEmpty(1), empty);
    ASSERT_NE(settings->GetSendSchedule(5), nullptr);
    EXPECT_EQ(settings->GetSendSchedule(5)->slots, (std::set<int>{0, 1}));
    // Repeated calls must return the same object, not a fresh copy.
    EXPECT_EQ(settings->GetSendSchedule(5), settings->GetSendSchedule(5));
    EXPECT_EQ(settings->GetSendScheduleOrEmpty(2), settings->GetSendSchedule(2));
}

// Rank does not follow the number: 2 is above 1 and 3, and 0 is above 3 but not above 2. A status
// is not above itself, and 3 and 4 are not above each other in either direction.
TEST(StatusOrder, IsStatusAbove) {
    struct Case {
        int a, b;
        bool above;
    } cases[] = {{0, 3, true}, {3, 0, false}, {2, 1, true}, {1, 1, false}, {4, 3, false}, {3, 4, false},
                 {2, 3, true}, {3, 3, false}, {0, 2, false}};
    for (const Case& c : cases) EXPECT_EQ(IsStatusAbove(c.a, c.b), c.above) << c.a << "," << c.b;
}

}  // namespace
