// Repo-template files: templates of REPO rates by amount threshold and the clients assigned to them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "framework/support/text_encoding.h"
#include "host_test.h"
#include "settings/repo_templates.h"
#include "settings/vantrel_settings.h"
#include "temp_folder.h"

namespace {

class RepoProbe : public CVantrel_Settings {
public:
    using CVantrel_Settings::m_repoTemplates;
    using CVantrel_Settings::m_repoTemplatesFile;
};

class RepoTemplatesTest : public HostTest {
protected:
    void PrepareTest() override { UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US); }
    std::string NewFile(const std::string& content) { return folder.NewFile("repo", ".ini", content); }
    TempFolder folder;
};

TEST_F(RepoTemplatesTest, TemplatesRatesAndClients) {
    const std::string path = NewFile(
        "[RepoTemplate_Std]\n1=5\n7 = 6.5\nLong_30=7\nabc=2\n"
        "[repotemplate_X]\n100=1\n"
        "[Clients2]\nC9=Std\n"
        "[clients]\nC1=Std\nC2=Missing\n__TEMPLATE__=X\n");
    REPO_TEMPLATE_MAP templates;
    std::string error;
    ASSERT_TRUE(ParseRepoTemplatesFile(path, templates, error)) << error;
    ASSERT_EQ(templates.size(), 2u);
    const REPO_TEMPLATE& std = templates.at("Std");
    // A key without digits is no threshold (said below); the long-position key gives no general rate.
    EXPECT_EQ(std.rates, (std::map<int64_t, double>{{1, 0.05}, {7, 0.065}}));
    EXPECT_EQ(std.longRates, (std::map<int64_t, double>{{30, 0.07}}));
    EXPECT_EQ(std.clients, (std::set<std::string>{"C1"}));
    EXPECT_EQ(templates.at("X").clients, (std::set<std::string>{"__TEMPLATE__"}));
}

TEST_F(RepoTemplatesTest, FailuresGiveTheirMessages) {
    struct Case {
        std::string content;  // empty: no file
        const char* message;
        size_t templatesLeft;
    } cases[] = {
        {"", "Error opening file\n\"", 0},
        {"[RepoTemplate_Std]\n1=5\n[Clients]\n", "Incorrect file format\n\"", 1},
        {"[Clients]\nC1=Std\n", "Incorrect file format\n\"", 0},
        {"no sections at all\n", "Incorrect file format\n\"", 0},
    };
    for (const Case& c : cases) {
        const std::string path = c.content.empty() ? folder.File("missing.ini") : NewFile(c.content);
        REPO_TEMPLATE_MAP templates = {{"Old", REPO_TEMPLATE()}};
        std::string error;
        EXPECT_FALSE(ParseRepoTemplatesFile(path, templates, error)) << c.content;
        EXPECT_EQ(error.rfind(c.message + path + "\"", 0), 0u) << error;
        EXPECT_EQ(templates.size(), c.templatesLeft) << c.content;
        EXPECT_TRUE(sim.MessageWindow().empty());
    }
}

// A rate that is no number, not finite or outside -100 % to 1,000 % is left out, as if the key were absent,
// and the message window names the file, the section and the key; the rates beside it stay.
TEST_F(RepoTemplatesTest, RatesThatAreNoRatesAreLeftOutAndSaid) {
    struct Case {
        const char* text;
        bool kept;
        double rate;
    } cases[] = {
        {"1e300", false, 0}, {"-1e300", false, 0}, {"-250", false, 0}, {"1000.5", false, 0}, {"nan", false, 0},
        {"inf", false, 0},   {"abc", false, 0},    {"5abc", false, 0}, {"-100", true, -1},
        {"1000", true, 10},  {" 7.5 ", true, 0.075},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t before = sim.MessageWindow().size();
        const std::string path = NewFile(std::string("[RepoTemplate_Std]\n1=5\nLong_0=") + c.text +
                                         "\n[Clients]\nC1=Std\n");
        REPO_TEMPLATE_MAP templates;
        std::string error;
        ASSERT_TRUE(ParseRepoTemplatesFile(path, templates, error)) << error;
        const REPO_TEMPLATE& std = templates.at("Std");
        EXPECT_EQ(std.rates, (std::map<int64_t, double>{{1, 0.05}}));
        if (c.kept) {
            ASSERT_EQ(std.longRates.size(), 1u);
            EXPECT_DOUBLE_EQ(std.longRates.at(0), c.rate);
            EXPECT_EQ(sim.MessageWindow().size(), before);
        } else {
            EXPECT_TRUE(std.longRates.empty());
            ASSERT_EQ(sim.MessageWindow().size(), before + 1);
            EXPECT_EQ(sim.MessageWindow()[before].text, "File \"" + path + "\", section [RepoTemplate_Std], key \"Long_0\": the rate \"" +
                                                       c.text + "\" is not a number from -100 to 1000 percent. The entry is left out.");
        }
    }
}

// An amount threshold that is not a decimal whole number of 0 or more is left out as a refused rate is,
// and said: read by its leading digits, "1e6" would be threshold 1 and "100 000" threshold 100.
TEST_F(RepoTemplatesTest, ThresholdsThatAreNoThresholdsAreLeftOutAndSaid) {
    struct Case {
        const char* key;
        int64_t threshold;  // -1: left out
    } cases[] = {
        {"1e6", -1}, {"100 000", -1}, {"abc", -1}, {"-5", -1}, {"+5", -1}, {"5.0", -1}, {"0x10", -1},
        {"99999999999999999999", -1}, {"Long_1e6", -1}, {"Long_", -1}, {"0", 0}, {"100000", 100000},
        {"Long_250", 250}, {"9223372036854775807", 9223372036854775807LL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const size_t before = sim.MessageWindow().size();
        const std::string path = NewFile(std::string("[RepoTemplate_Std]\n1=5\n") + c.key + "=8\n[Clients]\nC1=Std\n");
        REPO_TEMPLATE_MAP templates;
        std::string error;
        ASSERT_TRUE(ParseRepoTemplatesFile(path, templates, error)) << error;
        const REPO_TEMPLATE& std = templates.at("Std");
        const bool isLong = strncmp(c.key, "Long_", 5) == 0;
        std::map<int64_t, double> rates{{1, 0.05}}, longRates;
        if (c.threshold >= 0) (isLong ? longRates : rates)[c.threshold] = 0.08;
        EXPECT_EQ(std.rates, rates);
        EXPECT_EQ(std.longRates, longRates);
        if (c.threshold >= 0) {
            EXPECT_EQ(sim.MessageWindow().size(), before);
        } else {
            ASSERT_EQ(sim.MessageWindow().size(), before + 1);
            EXPECT_EQ(sim.MessageWindow()[before].text, "File \"" + path + "\", section [RepoTemplate_Std], key \"" +
                                                           c.key + "\": the amount threshold \"" + (c.key + (isLong ? 5 : 0)) +
                                                           "\" is not a whole number of 0 or more. The entry is left out.");
        }
    }
}

TEST_F(RepoTemplatesTest, SettingsReadTheFileOfTheKind) {
    RepoProbe settings;
    settings.m_repoTemplatesFile[1] = NewFile("[RepoTemplate_A]\n1=5\n[Clients]\nC1=A\n");
    std::string error;
    EXPECT_TRUE(settings.ReadRepoTemplatesFile(1, error));
    EXPECT_EQ(settings.m_repoTemplates[1].count("A"), 1u);
    EXPECT_TRUE(settings.m_repoTemplates[0].empty());
    EXPECT_FALSE(settings.ReadRepoTemplatesFile(4, error));
    EXPECT_FALSE(settings.ReadRepoTemplatesFile(-1, error));
    // A new read replaces the templates, also when it fails.
    settings.m_repoTemplatesFile[1] = folder.File("gone.ini");
    EXPECT_FALSE(settings.ReadRepoTemplatesFile(1, error));
    EXPECT_TRUE(settings.m_repoTemplates[1].empty());
    EXPECT_FALSE(settings.ReadCodesFilterFile(7, error));
}

// A REPO templates file whose client code is Cyrillic (К001 with template "Ставка") as editors save it: in
// the code page, and in UTF-8 or UTF-16 with the encoding's mark or without it, the client takes its
// template's rate, its code read in the code page as the terminal's rows hold it.
TEST_F(RepoTemplatesTest, AFileIsReadInItsEncodingWithOrWithoutItsMark) {
    const std::string client = "\xCA" "001";
    const std::wstring text = L"[RepoTemplate_\u0421\u0442\u0430\u0432\u043a\u0430]\r\n0=4.75\r\n"
                              L"[Clients]\r\n\u041a001=\u0421\u0442\u0430\u0432\u043a\u0430\r\n";
    const struct {
        const char* name;
        std::string bytes;
        std::string client;  // the template's client, as the terminal's rows hold its code
    } cases[] = {
        {"code page", TextInCodePage(text), client},
        {"UTF-8 with its mark", EncodedText(text, TEXT_FORM::kUtf8, true), client},
        {"UTF-16 with its mark", EncodedText(text, TEXT_FORM::kUtf16Le, true), client},
        {"plain ASCII", "[RepoTemplate_Std]\r\n0=4.75\r\n[Clients]\r\nC004=Std\r\n", "C004"},
        {"UTF-8 without a mark", EncodedText(text, TEXT_FORM::kUtf8, false), client},
        {"UTF-16 without a mark", EncodedText(text, TEXT_FORM::kUtf16Le, false), client},
        {"UTF-16 with the high byte first without a mark", EncodedText(text, TEXT_FORM::kUtf16Be, false), client},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = NewFile(c.bytes);
        REPO_TEMPLATE_MAP templates;
        std::string error;
        ASSERT_TRUE(ParseRepoTemplatesFile(path, templates, error)) << error;
        ASSERT_EQ(templates.size(), 1u);
        const REPO_TEMPLATE& repo = templates.begin()->second;
        EXPECT_EQ(repo.rates, (std::map<int64_t, double>{{0, 0.0475}}));
        EXPECT_EQ(repo.clients, (std::set<std::string>{c.client}));
    }
}

// A REPO templates file named in a settings file saved in UTF-8, as the settings page or an editor leave
// it: a name whose every character the code page has is opened; one holding a character the code page
// lacks reaches the module with "?" or a look-alike letter in its place, names no file the module can
// open, and is said so, naming the file as the module has it (with the plain "Error opening file" a
// missing file gets), and the rollover is not started.
class RepoTemplatesFileNameTest : public HostTest {
protected:
    RepoTemplatesFileNameTest() : HostTest(Startup::ByTest) {}
    void PrepareTest() override {
        UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
        sim.Script().templatesParentFolder = folder.Path();
    }
    static std::string Utf8(const std::wstring& wide) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string text(size > 0 ? size - 1 : 0, '\0');
        if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], size, nullptr, nullptr);
        return text;
    }
    TempFolder folder;
};

TEST_F(RepoTemplatesFileNameTest, ANameTheCodePageCannotCarryIsSaid) {
    const struct {
        const char* name;
        const wchar_t* onDisk;  // null: no file
        const wchar_t* named;
        const char* message;    // how the error opens; null: read
    } cases[] = {
        {"letters of the code page", L"\u0441\u0442\u0430\u0432\u043a\u0438.ini", L"\u0441\u0442\u0430\u0432\u043a\u0438.ini",
         nullptr},
        {"a character without a look-alike", L"rates\u2713.ini", L"rates\u2713.ini", "Error opening REPO templates file\n\""},
        {"a letter with a look-alike", L"rat\u00e9s.ini", L"rat\u00e9s.ini", "Error opening REPO templates file\n\""},
        {"a missing file", nullptr, L"missing.ini", "Error opening file\n\""},
        {"a missing file whose name has a look-alike", nullptr, L"gon\u00e9.ini", "Error opening file\n\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring wideFolder = DecodedText(folder.Path(), TEXT_FORM::kCodePage);
        if (c.onDisk) {
            HANDLE file = CreateFileW((wideFolder + L"\\" + c.onDisk).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            const char content[] = "[RepoTemplate_Std]\r\n0=4.75\r\n[Clients]\r\nC004=Std\r\n";
            DWORD written = 0;
            ASSERT_TRUE(WriteFile(file, content, sizeof content - 1, &written, nullptr));
            CloseHandle(file);
        }
        const std::string ini = folder.NewFile(
            "vantrel", ".ini",
            "\xEF\xBB\xBF[Vantrel2]\r\nClosePositionStyle=TypeS\r\nUseMarginalRolloverRepoTemplates=1\r\n"
            "MarginalRolloverRepoTemplatesFile=" + Utf8(wideFolder + L"\\" + c.named) + "\r\n");
        Start(sim.Functions(), ini);
        RepoProbe settings;
        settings.Load(ini.c_str(), false);
        const std::string path = settings.m_repoTemplatesFile[1];
        std::string error;
        EXPECT_EQ(settings.ReadRepoTemplatesFile(1, error), !c.message) << error;
        if (!c.message) {
            ASSERT_EQ(settings.m_repoTemplates[1].size(), 1u);
            EXPECT_EQ(settings.m_repoTemplates[1].at("Std").rates, (std::map<int64_t, double>{{0, 0.0475}}));
            continue;
        }
        EXPECT_TRUE(settings.m_repoTemplates[1].empty());
        EXPECT_EQ(error.rfind(c.message + path + "\"", 0), 0u) << error;
        if (strstr(c.message, "REPO")) {
            EXPECT_NE(error.find("code page " + std::to_string(GetACP()) + " does not have"), std::string::npos) << error;
        }
    }
}

}  // namespace
