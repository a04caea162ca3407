// The files a user hands the module, as another program, an editor or a crash leaves them: held for a
// while, saved in another encoding, cut by a zero byte or the end-of-file character, or missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/host/host_api.h"
#include "settings/main_section.h"
#include "held_files.h"
#include "hostsim.h"
#include "margincall/mc_senders.h"
#include "module_fixture.h"
#include "settings/codes_filter.h"
#include "settings/pair_files.h"
#include "rollover/common/rollover_collect.h"
#include "temp_folder.h"

namespace {

// C002 of the spot market, judged by its margin level, below it at the moved prices: its notices of kind 2
// go as trader messages to user 77, by the message templates and the pair file of user ids.
class NoticeFilesTest : public ModuleTest {
protected:
    void SetUp() override {
        templateFile = folder.NewFile("level", ".txt", "Dear client, your margin level is low.\r\n");
        uidFile = folder.NewFile("uids", ".txt", "C002=77\r\n");
        std::string keys = "SendMCByTraderMsg=1\r\nCodeUIDsPairsFile=" + uidFile +
                           "\r\nSystemMsgOnMCall=1\r\nSwitchMCModeAtStart=1\r\nSilentPeriodSeconds=0\r\nMaxSilentPeriodSeconds=0\r\n";
        for (int status = 0; status < 3; ++status) {
            keys += "SendMLStatus" + std::to_string(status) + "=1\r\nMLStatusTemplateFile" + std::to_string(status) +
                    "=" + templateFile + "\r\n";
        }
        margincall_testing::ResetUndelivered();
        sendMarginCall = SendMarginCall;
        beforeStart = [this] {
            sim.Script().language = LANG_ENGLISH;
            sim.Script().subLanguage = SUBLANG_ENGLISH_US;
            if (atStart) atStart();
        };
        Begin(keys);
        sim.Market().prices = {{"GAZP", 6}};
    }
    void BuildMarket() override {
        AddClient("C002", 0, 2, -400);
        sim.Market().AddDepoPosition(kFirm, "C002", "L01", "GAZP", 0, 100);
    }
    // The pair files' loaders have ended: what they read is there for the next notice.
    void WaitForPairLoaders() {
        for (int kind = 0; kind < kPairKindCount; ++kind) {
            HANDLE loader = GetPairFileLoaderThread(kind);
            if (!loader) continue;
            HANDLE own = nullptr;
            ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), loader, GetCurrentProcess(), &own, SYNCHRONIZE, FALSE, 0));
            EXPECT_EQ(WaitForSingleObject(own, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
            CloseHandle(own);
        }
    }
    size_t TraderMessages() const { return sim.CallsTo(host_entry::SendUserMessage).size(); }
    size_t SendingLines() const {
        size_t lines = 0;
        for (const HostMessageLine& line : sim.MessageWindow()) {
            if (line.text.find("Sending Margin Call") != std::string::npos) ++lines;
        }
        return lines;
    }
    // A pass a minute and a half after the one before: a notice no channel took is tried again.
    void PassLater() {
        g_now += 90;
        WaitForPairLoaders();
        Pass();
    }
    std::string Said() const {
        std::string text;
        for (const HostMessageLine& line : sim.MessageWindow()) text += line.text + "\n";
        return text;
    }

    std::string templateFile;
    std::string uidFile;
    // Runs as the terminal starts the module.
    std::function<void()> atStart;
};

// A message template held at the connection: for a moment, it is read there and the first pass sends;
// past the reader's wait after a start that read it, the text read then goes, which the connection says.
// Held from before the start past every wait, and let go after the first pass, no pass says it sends a
// notice that goes nowhere, and the next pass reads the template and sends.
TEST_F(NoticeFilesTest, ATemplateHeldAtTheConnectionIsReadAtItsNextUseAndNoPassSaysItSendsWhatWentNowhere) {
    for (const double seconds : {4.0, 0.0}) {
        SCOPED_TRACE(seconds ? "held for a moment" : "held past the wait");
        SetUp();
        HeldFiles held;
        held.Hold(templateFile, seconds);
        Connect();
        ASSERT_TRUE(module->IsMarginCallModeOn());
        const bool keptSaid = Said().find(templateFile + "\"\n(") != std::string::npos &&
                              Said().find("what was read from it before is used") != std::string::npos;
        EXPECT_EQ(keptSaid, seconds == 0) << Said();
        PassLater();
        EXPECT_EQ(TraderMessages(), 1u) << Said();
        EXPECT_EQ(SendingLines(), 1u) << Said();
    }
    HeldFiles held;
    atStart = [&] { held.Hold(templateFile); };
    SetUp();
    Connect();
    ASSERT_TRUE(module->IsMarginCallModeOn());
    PassLater();
    EXPECT_EQ(TraderMessages(), 0u);
    EXPECT_EQ(SendingLines(), 0u) << Said();
    held.Release(templateFile);
    PassLater();
    PassLater();
    EXPECT_EQ(TraderMessages(), 1u) << Said();
    EXPECT_EQ(SendingLines(), TraderMessages()) << Said();
}

// The pair file of user ids held at the connection: for a moment, it is read there; past the reader's wait
// after a start that read it, the pairs read then stay, which the connection says. Held from before the
// start past every wait, and let go after the first pass, the next notice that needs it reads it again and
// the one after it goes.
TEST_F(NoticeFilesTest, APairFileHeldAtTheConnectionIsReadAtItsNextUse) {
    for (const double seconds : {4.0, 0.0}) {
        SCOPED_TRACE(seconds ? "held for a moment" : "held past the wait");
        SetUp();
        WaitForPairLoaders();
        HeldFiles held;
        held.Hold(uidFile, seconds);
        Connect();
        WaitForPairLoaders();
        const bool keptSaid = Said().find(uidFile + "\"\n(") != std::string::npos &&
                              Said().find("what was read from it before is used") != std::string::npos;
        EXPECT_EQ(keptSaid, seconds == 0) << Said();
        PassLater();
        EXPECT_EQ(TraderMessages(), 1u) << Said();
    }
    HeldFiles held;
    atStart = [&] { held.Hold(uidFile); };
    SetUp();
    Connect();
    ASSERT_TRUE(module->IsMarginCallModeOn());
    PassLater();
    EXPECT_EQ(TraderMessages(), 0u);
    held.Release(uidFile);
    PassLater();
    PassLater();
    PassLater();
    EXPECT_EQ(TraderMessages(), 1u) << Said();
}

// ----- client lists saved by an editor in UTF-8 without its mark --------------------------------------

// "К001" (a Cyrillic К) in the module's code page, as the terminal's rows hold it, and in UTF-8.
const std::string kCyrillicCode = "\xCA" "001";
const std::string kCyrillicCodeUtf8 = "\xD0\x9A" "001";

class ClientListFilesTest : public ModuleTest {
protected:
    void BuildMarket() override {
        AddClient(kCyrillicCode.c_str(), 0, 2, 100);
        AddClient("C002", 0, 2, 100);
    }
};

TEST_F(ClientListFilesTest, ACodesFilterInUtf8WithoutItsMarkNamesTheClientsOfTheCodePage) {
    CODES_FILTER filter;
    filter.SetFileName(folder.NewFile("filter", ".ini", "[Filter]\r\nIncludeClients=" + kCyrillicCodeUtf8 + ",C002\r\n"));
    std::string error;
    ASSERT_TRUE(ReadClientFilterFile(filter, error)) << error;
    EXPECT_TRUE(filter.includeMode);
    EXPECT_EQ(filter.codes, (std::set<std::string>{kCyrillicCode, "C002"}));
}

TEST_F(ClientListFilesTest, AGrossLimitFileInUtf8WithoutItsMarkGivesTheClientsOfTheCodePageTheirLimits) {
    settings->SetGrossLimit(100);
    settings->SetGrossLimitByClientFile(
        folder.NewFile("limits", ".ini", "[Clients]\r\n" + kCyrillicCodeUtf8 + "=5\r\nC002=7\r\n"));
    settings->LoadGrossLimitByClientFile(false);
    EXPECT_EQ(CVantrel_MarginCallKinds::GetGrossLimit(kCyrillicCode.c_str()), 5);
    EXPECT_EQ(CVantrel_MarginCallKinds::GetGrossLimit("C002"), 7);
}

TEST_F(ClientListFilesTest, ADonorsFileInUtf8WithoutItsMarkNamesTheDonorsOfTheCodePage) {
    Pass();
    settings->SetUseDonorCodesFromFile(true);
    const std::string donors = folder.NewFile("donors", ".ini", "[Donors]\r\nIncludeClients=" + kCyrillicCodeUtf8 + ",C002\r\n");
    settings->SetDonorCodesFile(donors.c_str());
    ROLLOVER_PARAMS params(0);
    params.SetPorts(module->GetRolloverPorts());
    params.SetSettings(POSITION_ROLLOVER_SETTINGS::FromSettings(0));
    ASSERT_TRUE(LoadRolloverDonors(nullptr, params));
    std::vector<std::string> codes;
    for (const FIRM_CLIENT& donor : params.GetDonors()) codes.push_back(donor.GetClientCode());
    EXPECT_EQ(codes, (std::vector<std::string>{kCyrillicCode, "C002"}));
}

// ----- the settings file -------------------------------------------------------------------------------

class SettingsFileTest : public ModuleTest {
protected:
    void BuildMarket() override {}
    std::string Bytes() const { return ReadFileBytes(iniPath); }
    std::string Said() const {
        std::string text;
        for (const HostMessageLine& line : sim.MessageWindow()) text += line.text + "\n";
        return text;
    }
};

// UTF-16 with the low byte first and without its mark, as some editors save it.
std::string Utf16(const std::string& ascii) {
    std::string bytes;
    for (char c : ascii) bytes += std::string(1, c) + '\0';
    return bytes;
}

// A settings file saved in UTF-16 without its mark is read in UTF-16, and an OK writes it in UTF-16.
TEST_F(SettingsFileTest, ASettingsFileInUtf16WithoutItsMarkIsReadAndWrittenInUtf16) {
    const std::string text = "[Vantrel2]\r\nSmtpServerUrl=mail.utf16.example\r\nSmtpServerPort=2525\r\n";
    beforeStart = [&] { WriteFileBytes(iniPath, Utf16(text)); };
    Begin("");
    EXPECT_STREQ(CVantrel_Settings::GetSmtpServerUrl(), "mail.utf16.example") << Said();
    settings->SetSmtpServerPort(2626);
    settings->Save(iniPath.c_str());
    const std::string saved = Bytes();
    ASSERT_EQ(saved.size() % 2, 0u);
    bool ascii = true;
    for (size_t i = 1; i < saved.size(); i += 2) ascii = ascii && saved[i] == '\0';
    EXPECT_TRUE(ascii) << saved.substr(0, 200);
    settings->Load(iniPath.c_str(), false);
    EXPECT_STREQ(CVantrel_Settings::GetSmtpServerUrl(), "mail.utf16.example");
    EXPECT_EQ(CVantrel_NoticeChannels::GetSmtpServerPort(), 2626);
}

// A settings file held through the load past every try: the shut-down says that nothing was saved, and
// nothing is.
TEST_F(SettingsFileTest, AfterALoadThatReadNothingTheShutDownWritesNothing) {
    HeldFiles held;
    beforeStart = [&] { held.Hold(iniPath); };
    Begin("SmtpServerPort=2525\r\n");
    held.ReleaseAll();
    const std::string before = Bytes();
    module->Shutdown();
    module.reset();
    EXPECT_EQ(Bytes(), before) << Said();
}

// ----- every file a user hands the module, as another program, an editor or a crash leaves it -------------

// What a row of the table does to the file: holds it for seconds at the moment it is read, saves it in
// UTF-8 or UTF-16 without the encoding's mark, puts a zero byte or the end-of-file character into it with
// more after it, or leaves it out.
enum class Trial { kHeld, kUtf8, kUtf16, kNul, kEof, kMissing };

const char* TrialName(Trial trial) {
    switch (trial) {
        case Trial::kHeld: return "held";
        case Trial::kUtf8: return "UTF-8 without its mark";
        case Trial::kUtf16: return "UTF-16 without its mark";
        case Trial::kNul: return "a zero byte";
        case Trial::kEof: return "the end-of-file character";
        case Trial::kMissing: return "missing";
    }
    return "";
}

class UserFilesTable;

// A moment a file is read at, and what the module then holds of it: `read` once it was read whole,
// `unread` when it could not be (missing, or held past the reader's wait).
struct Moment {
    const char* name;
    std::function<void(UserFilesTable&)> act;  // null: the start
    std::string read;
    std::string unread;
    bool says = true;  // whether a file not read there is said there (a read again at a use is quiet)
    double patience = 9.5;  // the seconds the moment waits for the file: its reads' waits
    double later = 0;  // the seconds that pass before it, since the moment before
};

// A file the module reads: its text (a '^' stands where the rows of a zero byte and of the end-of-file
// character put theirs, with more after it; the other rows leave it out), the settings keys that name it,
// or the settings it is given by, the moments it is read at in the order of a day (the start, the
// connection, its use), what the module holds of it, and what it holds of the text cut where a text file
// ends.
struct UserFileCase {
    const char* name;
    std::wstring text;
    std::function<std::string(const std::string& path)> keys;
    std::function<void(CVantrel_Settings&, const std::string& path)> named;
    std::vector<Moment> moments;
    std::function<std::string(UserFilesTable&)> values;
    std::string cut;
    // For a file read only at its use: what the module holds of it made as a fresh module has it, so that
    // the rows of the file share one module.
    std::function<void(UserFilesTable&)> fresh = nullptr;
};

// К001 and C002 of the spot market, judged by their margin level.
class UserFilesTable : public ModuleTest {
public:
    using ModuleTest::Connect;
    using ModuleTest::iniPath;
    using ModuleTest::module;
    using ModuleTest::Pass;
    using ModuleTest::settings;

    void SetUp() override {}
    void BuildMarket() override {
        AddClient(kCyrillicCode.c_str(), 0, 2, 100);
        AddClient("C002", 0, 2, 100);
    }
    // The module started on a settings file that names the file at `path` by its keys (the start reads it
    // when it reads such files), with "Margin Call" mode switched on by the connection.
    void Start(const UserFileCase& file, const std::string& path) {
        margincall_testing::ResetUndelivered();
        beforeStart = [this] {
            sim.Script().language = LANG_ENGLISH;
            sim.Script().subLanguage = SUBLANG_ENGLISH_US;
            if (onStart) onStart();
        };
        const std::string keys = file.keys ? file.keys(path) : std::string();
        const std::string otherTemplate =
            keys.find("MLStatusTemplateFile0") == std::string::npos
                ? "MLStatusTemplateFile0=" + folder.NewFile("level", ".txt", "Your margin level is low.\r\n") + "\r\n"
                : std::string();
        Begin("SendMCByTraderMsg=1\r\nSwitchMCModeAtStart=1\r\nSilentPeriodSeconds=0\r\nMaxSilentPeriodSeconds=0\r\n"
              "SendMLStatus0=1\r\nEmailSubject=Notice\r\n" + otherTemplate + keys);
    }
    void WaitForPairLoaders() {
        for (int kind = 0; kind < kPairKindCount; ++kind) {
            HANDLE loader = GetPairFileLoaderThread(kind);
            if (!loader) continue;
            HANDLE own = nullptr;
            ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), loader, GetCurrentProcess(), &own, SYNCHRONIZE, FALSE, 0));
            EXPECT_EQ(WaitForSingleObject(own, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
            CloseHandle(own);
            // A notice that needs the pairs takes the loader's work.
            settings->PairListState(kind);
        }
    }
    std::string SaidSince(size_t mark) const {
        std::string text;
        for (size_t i = mark; i < sim.MessageWindow().size(); ++i) text += sim.MessageWindow()[i].text + "\n";
        return text;
    }

    void PlayRow(const UserFileCase& file, Trial trial, double seconds, size_t heldAt);
    // A codes filter that leaves no client out, as a module that read none has it.
    std::string NoFilter() { return folder.NewFile("nofilter", ".ini", "[Filter]\r\nExcludeClients=\r\n"); }

    HeldFiles held;
    std::function<void()> onStart;
    std::set<std::string> donors;
    int rows = 0;
    std::string startedFor;
};

// The file's bytes for the row.
std::string FileBytes(const std::wstring& text, Trial trial) {
    std::wstring wide = text;
    const size_t cut = wide.find(L'^');
    if (cut != std::wstring::npos) {
        if (trial == Trial::kNul) wide[cut] = L'\0';
        else if (trial == Trial::kEof) wide[cut] = static_cast<wchar_t>(0x1A);
        else wide.erase(cut, 1);
    }
    if (trial == Trial::kUtf8) return EncodedText(wide, TEXT_FORM::kUtf8, false);
    if (trial == Trial::kUtf16) return EncodedText(wide, TEXT_FORM::kUtf16Le, false);
    return TextInCodePage(wide);
}

std::string Number(double value) {
    char text[32];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string Joined(const std::set<std::string>& codes) {
    std::string text;
    for (const std::string& code : codes) text += (text.empty() ? "" : ",") + code;
    return text;
}

// "Ставка", the REPO template's name, in the code page.
const std::string kTemplateName = "\xD1\xF2\xE0\xE2\xEA\xE0";

// The files of notices, read at the start, at the connection and at the first pass in "Margin Call" mode.
Moment AtLoad(std::string read, std::string unread) { return {"start", nullptr, std::move(read), std::move(unread)}; }
Moment AtConnection(std::string read, std::string unread) {
    return {"connection", [](UserFilesTable& t) { t.Connect(); }, std::move(read), std::move(unread)};
}
Moment AtPass(std::string read, std::string unread) {
    return {"use",
            [](UserFilesTable& t) {
                t.WaitForPairLoaders();
                t.Pass();
                t.WaitForPairLoaders();
            },
            std::move(read), std::move(unread), false, 9.5, 90};
}

// The files a rollover or a closing reads as its dialog starts it, each time: one that cannot be read is
// said by the dialog, which starts nothing.
Moment AtUse(std::function<bool(UserFilesTable&, std::string& error)> read, std::string values,
             std::string unread = "") {
    return {"use",
            [read](UserFilesTable& t) {
                std::string error;
                if (!read(t, error)) main_section::ShowNotice(error);
            },
            std::move(values), std::move(unread)};
}

UserFileCase RepoTemplatesCase(int kind, const char* name) {
    return {name,
            L"[RepoTemplate_\u0421\u0442\u0430\u0432\u043a\u0430]\r\n0=4.75\r\n[Clients]\r\nC002=\u0421\u0442\u0430\u0432\u043a\u0430\r\n"
            L"\u041a001=\u0421\u0442\u0430\u0432^\u043a\u0430\r\n",
            nullptr, [kind](CVantrel_Settings& s, const std::string& path) { s.SetRepoTemplatesFile(kind, path.c_str()); },
            {AtUse([kind](UserFilesTable& t, std::string& error) { return t.settings->ReadRepoTemplatesFile(kind, error); },
                   kTemplateName + ":C002," + kCyrillicCode)},
            [kind](UserFilesTable&) {
                std::string text;
                for (const auto& entry : CVantrel_Settings::GetRepoTemplates(kind)) {
                    text += entry.first + ":" + Joined(entry.second.clients);
                }
                return text;
            },
            kTemplateName + ":C002", [kind](UserFilesTable& t) { t.settings->SetRepoTemplates(kind, {}); }};
}

UserFileCase CodesFilterCase(int kind, const char* name) {
    return {name, L"[Filter]\r\nIncludeClients=\u041a001,^C002\r\n", nullptr,
            [kind](CVantrel_Settings& s, const std::string& path) {
                s.SetLoadCodesFilter(kind, true);
                s.SetCodesFilterFile(kind, path.c_str());
            },
            {AtUse([kind](UserFilesTable& t, std::string& error) { return t.settings->ReadCodesFilterFile(kind, error); },
                   "C002," + kCyrillicCode)},
            [kind](UserFilesTable&) { return Joined(CVantrel_Settings::FindCodesFilter(kind)->codes); }, "",
            [kind](UserFilesTable& t) {
                std::string error;
                t.settings->SetCodesFilterFile(kind, t.NoFilter().c_str());
                EXPECT_TRUE(t.settings->ReadCodesFilterFile(kind, error)) << error;
            }};
}

std::vector<UserFileCase> UserFileCases() {
    // "Требование", the subject of the notices, in the code page.
    const std::string kSubject = "\xD2\xF0\xE5\xE1\xEE\xE2\xE0\xED\xE8\xE5";
    const std::string body = "Dear \xCA" "001,\nyour margin level is low.\n";
    const std::string wholeBody = body + "\nRegards\n";
    std::vector<UserFileCase> cases = {
        {"settings file", L"[Vantrel2]\r\nEmailSubject=\u0422\u0440\u0435\u0431\u043e\u0432\u0430\u043d\u0438\u0435\r\n"
                          L"SmtpServerPort=25^25\r\n",
         nullptr, nullptr,
         // The start reads the file twice: the terminal's own options, then every setting.
         {{"start", nullptr, kSubject + "|2525", "|25", true, 19},
          {"OK", [](UserFilesTable& t) { t.settings->Save(t.iniPath.c_str()); }, kSubject + "|2525", kSubject + "|2525"}},
         [](UserFilesTable&) {
             return std::string(CVantrel_NoticeChannels::GetEmailSubject()) + "|" +
                    std::to_string(CVantrel_NoticeChannels::GetSmtpServerPort());
         },
         kSubject + "|25"},
        {"message template", L"Dear \u041a001,\r\nyour margin level is low.\r\n^\r\nRegards\r\n",
         [](const std::string& path) { return "MLStatusTemplateFile0=" + path + "\r\n"; }, nullptr,
         {AtLoad(wholeBody, ""), AtConnection(wholeBody, wholeBody), AtPass(wholeBody, wholeBody)},
         [](UserFilesTable&) { return CVantrel_Settings::GetMLStatusBodyText(0); }, body},
        {"pair file of user ids", L"\u041a001=77\r\nC002=7^8\r\n",
         [](const std::string& path) { return "CodeUIDsPairsFile=" + path + "\r\n"; }, nullptr,
         {AtLoad("77|78", "|"), AtConnection("77|78", "77|78"), AtPass("77|78", "77|78")},
         [](UserFilesTable& t) {
             t.WaitForPairLoaders();
             const std::set<int>* first = t.settings->FindClientUIDs(kCyrillicCode.c_str(), kFirm);
             const std::set<int>* second = t.settings->FindClientUIDs("C002", kFirm);
             return (first && first->size() == 1 ? std::to_string(*first->begin()) : "") + "|" +
                    (second && second->size() == 1 ? std::to_string(*second->begin()) : "");
         },
         "77|"},
        {"pair file of e-mail addresses", L"\u041a001=k@x.ru\r\nC002=c@x^.ru\r\n",
         [](const std::string& path) { return "SendMCByEMail=1\r\nCodeEMailsPairsFile=" + path + "\r\n"; }, nullptr,
         {AtLoad("k@x.ru|c@x.ru", "|"), AtConnection("k@x.ru|c@x.ru", "k@x.ru|c@x.ru"),
          AtPass("k@x.ru|c@x.ru", "k@x.ru|c@x.ru")},
         [](UserFilesTable& t) {
             t.WaitForPairLoaders();
             const std::vector<std::string>* first = t.settings->FindClientEMails(kCyrillicCode.c_str(), kFirm);
             const std::vector<std::string>* second = t.settings->FindClientEMails("C002", kFirm);
             return (first && first->size() == 1 ? first->front() : "") + "|" +
                    (second && second->size() == 1 ? second->front() : "");
         },
         "k@x.ru|"},
        {"gross-limit clients file", L"[Clients]\r\n\u041a001=5\r\nC002=7^0\r\n",
         [](const std::string& path) {
             return "[Vantrel]\r\nSendGrossLimit=1\r\nGrossLimit=100\r\nGrossLimitByClientFile=" + path + "\r\n";
         },
         nullptr, {AtLoad("5|70", "100|100"), AtConnection("5|70", "5|70"), AtPass("5|70", "5|70")},
         [](UserFilesTable&) {
             return std::to_string(static_cast<int>(CVantrel_MarginCallKinds::GetGrossLimit(kCyrillicCode.c_str()))) + "|" +
                    std::to_string(static_cast<int>(CVantrel_MarginCallKinds::GetGrossLimit("C002")));
         },
         "5|100"},
        {"donors file", L"[Donors]\r\nIncludeClients=C002,^\u041a001\r\n", nullptr,
         [](CVantrel_Settings& s, const std::string& path) {
             s.SetUseDonorCodesFromFile(true);
             s.SetDonorCodesFile(path.c_str());
         },
         {{"use",
           [](UserFilesTable& t) {
               t.Pass();
               ROLLOVER_PARAMS params(0);
               // What the rollover asks goes where the table reads what is said.
               auto ports = std::make_shared<ROLLOVER_PORTS>(*t.module->GetRolloverPorts());
               ports->askPosition = [](const ROLLOVER_QUESTION& question) {
                   main_section::ShowNotice(question.text);
                   return IDOK;
               };
               params.SetPorts(ports);
               params.SetSettings(POSITION_ROLLOVER_SETTINGS::FromSettings(0));
               t.donors.clear();
               if (!LoadRolloverDonors(nullptr, params)) return;
               for (const FIRM_CLIENT& donor : params.GetDonors()) t.donors.insert(donor.GetClientCode());
           },
           "C002," + kCyrillicCode, ""}},
         [](UserFilesTable& t) { return Joined(t.donors); }, "", [](UserFilesTable& t) { t.donors.clear(); }},
        {"codes filter of the closing", L"[Filter]\r\nIncludeClients=\u041a001,^C002\r\n", nullptr,
         [](CVantrel_Settings& s, const std::string& path) {
             s.SetLoadCloseCodesFilter(true);
             s.SetCloseCodesFilterFile(path.c_str());
         },
         {AtUse([](UserFilesTable& t, std::string& error) { return t.settings->ReadCloseCodesFilterFile(error); },
                "C002," + kCyrillicCode, "C002," + kCyrillicCode + ",C003")},
         [](UserFilesTable&) {
             std::string text;
             for (const char* client : {"C002", kCyrillicCode.c_str(), "C003"}) {
                 if (CVantrel_Settings::CloseCodesFilterAllows(client)) text += (text.empty() ? "" : ",") + std::string(client);
             }
             return text;
         },
         // The filter read of no file lets every client through: the closing, told the file was not read,
         // does not start.
         "C002," + kCyrillicCode + ",C003",
         [](UserFilesTable& t) {
             std::string error;
             t.settings->SetCloseCodesFilterFile(t.NoFilter().c_str());
             EXPECT_TRUE(t.settings->ReadCloseCodesFilterFile(error)) << error;
         }},
    };
    cases.push_back(RepoTemplatesCase(0, "REPO templates of the position rollover"));
    cases.push_back(RepoTemplatesCase(1, "REPO templates of the margin positions rollover"));
    cases.push_back(RepoTemplatesCase(kRolloverFx, "REPO templates of the FX rollover"));
    cases.push_back(CodesFilterCase(0, "codes filter of the position rollover"));
    cases.push_back(CodesFilterCase(1, "codes filter of the margin positions rollover"));
    cases.push_back(CodesFilterCase(kRolloverFx, "codes filter of the FX rollover"));
    return cases;
}

// Every file in every trial: read whole, the module holds its values; not read, a notice names the file
// and what the module holds is what it uses instead, which the notice says; never a value taken unsaid. A
// file held for 0.5, 4 and 9 seconds at a moment it is read at is read there; one held for 12 seconds is
// said there and read at the next moment, or at its next use. A text cut where a text file ends keeps what
// stands before, and what it leaves out is said.
TEST_F(UserFilesTable, EveryFileInEveryTrialGivesItsValuesOrANoticeNamingIt) {
    for (const UserFileCase& file : UserFileCases()) {
        SCOPED_TRACE(file.name);
        for (const Trial trial : {Trial::kHeld, Trial::kUtf8, Trial::kUtf16, Trial::kNul, Trial::kEof, Trial::kMissing}) {
            SCOPED_TRACE(TrialName(trial));
            const std::vector<double> holds = trial == Trial::kHeld ? std::vector<double>{0.5, 4, 9, 12} : std::vector<double>{0};
            for (const double seconds : holds) {
                for (size_t at = 0; at < (trial == Trial::kHeld ? file.moments.size() : 1); ++at) {
                    PlayRow(file, trial, seconds, at);
                }
            }
        }
    }
}

void UserFilesTable::PlayRow(const UserFileCase& file, Trial trial, double seconds, size_t heldAt) {
    SCOPED_TRACE(trial == Trial::kHeld ? Number(seconds) + " s at " + file.moments[heldAt].name : std::string());
    held.ReleaseAll();
    const bool settingsFile = !file.keys && !file.named;
    const std::string bytes = FileBytes(file.text, trial);
    std::string path;
    if (!settingsFile) {
        path = trial == Trial::kMissing ? folder.File("missing" + std::to_string(++rows) + ".txt")
                                        : folder.NewFile("user", ".txt", bytes);
    }
    const bool heldAtStart = trial == Trial::kHeld && heldAt == 0 && !file.moments[0].act;
    onStart = [&] {
        if (settingsFile) {
            path = iniPath;
            if (trial == Trial::kMissing) DeleteFileA(iniPath.c_str());
            else WriteFileBytes(iniPath, bytes);
        }
        if (heldAtStart) held.Hold(path, seconds);
    };
    if (file.fresh && module && startedFor == file.name) {
        file.fresh(*this);
        file.named(*settings, path);
    } else {
        Start(file, path);
        if (file.fresh) file.fresh(*this);
        if (file.named) file.named(*settings, path);
    }
    startedFor = file.name;
    const bool cut = trial == Trial::kNul || trial == Trial::kEof;
    for (size_t at = 0; at < file.moments.size(); ++at) {
        const Moment& moment = file.moments[at];
        SCOPED_TRACE(moment.name);
        const size_t mark = moment.act ? sim.MessageWindow().size() : 0;
        g_now += static_cast<time_t>(moment.later);
        held.Pass(moment.later);
        if (moment.act) {
            if (trial == Trial::kHeld && at == heldAt) held.Hold(path, seconds);
            moment.act(*this);
        }
        const bool unread = trial == Trial::kMissing || (trial == Trial::kHeld && at == heldAt && seconds > moment.patience);
        const std::string values = file.values(*this);
        const std::string said = SaidSince(mark);
        if (cut) {
            EXPECT_EQ(values, file.cut) << said;
            // What the character cuts off is said, naming the file, where the file is first read.
            if (at == 0) {
                EXPECT_NE(said.find(path), std::string::npos) << said;
            }
            continue;
        }
        EXPECT_EQ(values, unread ? moment.unread : moment.read) << said;
        if (unread && moment.says) {
            EXPECT_NE(said.find(path), std::string::npos) << said;
        } else if (!unread) {
            EXPECT_EQ(said.find(path), std::string::npos) << said;
        }
        if (trial == Trial::kMissing) break;
    }
    // Held past the wait at its last moment, the file is read at its next use.
    if (trial == Trial::kHeld && seconds > file.moments[heldAt].patience && heldAt + 1 == file.moments.size() &&
        file.moments[heldAt].act) {
        SCOPED_TRACE("its next use");
        file.moments[heldAt].act(*this);
        EXPECT_EQ(file.values(*this), file.moments[heldAt].read);
    }
    held.ReleaseAll();
}

}  // namespace
