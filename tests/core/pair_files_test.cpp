// Pair files of client codes with e-mail addresses and user ids: the line format, the reader, and the
// loaders that hand their maps over to the user-interface thread through the host's main window.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/vantrel_module.h"
#include "host_test.h"
#include "resources/resource.h"
#include "settings/pair_files.h"
#include "settings/vantrel_settings.h"
#include "temp_folder.h"

namespace {

class PairProbe : public CVantrel_Settings {
public:
    using CVantrel_Settings::m_codeEMailsPairsFile;
    using CVantrel_Settings::m_codeUIDsPairsFile;
};


void CollectEMails(const char* line, void* data) { ParseEMailPairLine(line, *static_cast<EMAIL_PAIR_MAP*>(data)); }
void CollectUIDs(const char* line, void* data) { ParseUIDPairLine(line, *static_cast<UID_PAIR_MAP*>(data)); }

// ----- the format, read from hand-written files -------------------------------------------------------

class PairFileFormatTest : public HostTest {
protected:
    void PrepareTest() override { UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US); }
    std::string NewFile(const std::string& content) { return folder.NewFile("pairs", ".txt", content); }
    EMAIL_PAIR_MAP ReadEMails(const std::string& content) {
        EMAIL_PAIR_MAP map;
        EXPECT_TRUE(ReadPairFileLines(NewFile(content), false, CollectEMails, &map, nullptr));
        return map;
    }
    UID_PAIR_MAP ReadUIDs(const std::string& content) {
        UID_PAIR_MAP map;
        EXPECT_TRUE(ReadPairFileLines(NewFile(content), false, CollectUIDs, &map, nullptr));
        return map;
    }
    TempFolder folder;
};

TEST_F(PairFileFormatTest, EMailLines) {
    const std::string longAddress(257, 'a');
    // A line of about 1100 characters is read whole, past the reader's first buffer.
    std::string longLine = "C9=";
    std::vector<std::string> many;
    for (int i = 0; i < 100; ++i) {
        many.push_back("m" + std::to_string(1000 + i) + "@x.ru");
        longLine += many.back() + ", ";
    }
    struct Case {
        std::string content;
        EMAIL_PAIR_MAP expected;
    } cases[] = {
        {"C1=mailA, mailB\r\n", {{{"C1", ""}, {"mailA", "mailB"}}}},
        {"C1,F1=mailA\nC1=mailB\n", {{{"C1", "F1"}, {"mailA"}}, {{"C1", ""}, {"mailB"}}}},
        {"C1=first\nC1=second\n", {{{"C1", ""}, {"first"}}}},
        {"no pair here\n\n=orphan\nC2=\n", {{{"", ""}, {"orphan"}}}},
        {"C1=x=y\n", {{{"C1", ""}, {"x=y"}}}},
        {"C1=,a,,b,a\n", {{{"C1", ""}, {"a", "b", "a"}}}},
        {"C1=a," + longAddress + ",c\nC2=" + longAddress + "\n", {{{"C1", ""}, {"a"}}}},
        {longLine + "\n", {{{"C9", ""}, many}}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadEMails(c.content), c.expected) << c.content.substr(0, 60);
}

TEST_F(PairFileFormatTest, UIDLines) {
    struct Case {
        std::string content;
        UID_PAIR_MAP expected;
    } cases[] = {
        {"C1=,,123,,45\n", {{{"C1", ""}, {45, 123}}}},
        {"C1,F1 = 7 , 7 , 8\n", {{{"C1", "F1"}, {7, 8}}}},
        // An item that is not a positive number is skipped: it must not become user 0 or another id.
        {"C1=-5,abc\n", {}},
        {"C1=-5\n", {}},
        {"C1=0,12x,5\n", {{{"C1", ""}, {5}}}},
        {"C1=99999999999\n", {}},
        // An item of 13 characters ends the list; the items before it stay.
        {"C1=4,1234567890123,6\n", {{{"C1", ""}, {4}}}},
        {"C1=4\r\nC1=5\r\n", {{{"C1", ""}, {4}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadUIDs(c.content), c.expected) << c.content;
}

// The file is read as bytes: a line ends only at a line feed. A text file ends at a zero byte or the
// end-of-file character: the entry before one that only blanks and such characters follow is read, as
// when a crash or an old editor left them; with more after it the line was cut where it stands and could
// name another user, so it is left out, as a line holding another control character is. Its neighbours
// are read.
TEST_F(PairFileFormatTest, AControlCharacterSpoilsOnlyItsOwnLine) {
    using namespace std::string_literals;
    struct Case {
        std::string content;
        UID_PAIR_MAP expected;
    } cases[] = {
        {"C1=1\nC2=2\0\nC3=3\n"s, {{{"C1", ""}, {1}}, {{"C2", ""}, {2}}, {{"C3", ""}, {3}}}},
        {"C1=1\x1A\nC2=2\n", {{{"C1", ""}, {1}}, {{"C2", ""}, {2}}}},
        {"C1=1\0 \0\x1A\t\r\nC2=2\x1A"s, {{{"C1", ""}, {1}}, {{"C2", ""}, {2}}}},
        {"C1=12\0" "3\nC2=2\n"s, {{{"C2", ""}, {2}}}},
        {"C1=1\x1Ajunk\nC2=2\n", {{{"C2", ""}, {2}}}},
        {"C1=1\x01\nC2=2\n", {{{"C2", ""}, {2}}}},
        // A line ends at a line feed, a carriage return or both; the last line needs no end.
        {"C1=1\rC2=2\nC3=3\r\nC4=4\n\rC5=5", {{{"C1", ""}, {1}}, {{"C2", ""}, {2}}, {{"C3", ""}, {3}}, {{"C4", ""}, {4}}, {{"C5", ""}, {5}}}},
        // Tabs are blanks, as an editor's alignment: they go with the spaces.
        {"\tC1\t=\t7\t,\t8\nC2 , F1\t=8", {{{"C1", ""}, {7, 8}}, {{"C2", "F1"}, {8}}}},
        {"C1=7.5,8\nC2=1e3,9\n", {{{"C1", ""}, {8}}, {{"C2", ""}, {9}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadUIDs(c.content), c.expected) << c.content;
}

// A pair file saved in UTF-8 or UTF-16, with its mark or without, is read in that encoding, its codes in the
// code page as the terminal's rows hold them; else it is the code page's. A line with a character the code
// page lacks could match no client nor reach an address: it is left out and said; a text that is not in
// the encoding its mark names is not read at all, and said.
TEST_F(PairFileFormatTest, APairFileIsReadInItsEncodingWithOrWithoutItsMark) {
    using namespace std::string_literals;
    // К001 in code page 1251.
    const std::string cyrillic = "\xCA" "001";
    const EMAIL_PAIR_MAP both = {{{cyrillic, "F1"}, {"a@x.ru"}}, {{"C2", ""}, {"b@x.ru"}}};
    const struct {
        const char* name;
        std::string bytes;
        bool read;
        EMAIL_PAIR_MAP expected;
        const char* said;  // besides the file's name; null: nothing is said
    } cases[] = {
        {"code page", cyrillic + ",F1=a@x.ru\r\nC2=b@x.ru\r\n", true, both, nullptr},
        {"plain ASCII", "C2=b@x.ru\n", true, {{{"C2", ""}, {"b@x.ru"}}}, nullptr},
        {"UTF-8 without a mark", "\xD0\x9A" "001,F1=a@x.ru\rC2=b@x.ru", true, both, nullptr},
        {"UTF-16 LE without a mark", "\x1A\x04" "0\0" "0\0" "1\0,\0F\0" "1\0=\0a\0@\0x\0.\0r\0u\0\n\0C\0" "2\0=\0b\0@\0x\0.\0r\0u\0"s,
         true, both, nullptr},
        {"UTF-8", "\xEF\xBB\xBF\xD0\x9A" "001,F1=a@x.ru\rC2=b@x.ru", true, both, nullptr},
        {"UTF-16 LE", "\xFF\xFE\x1A\x04" "0\0" "0\0" "1\0,\0F\0" "1\0=\0a\0@\0x\0.\0r\0u\0\n\0C\0" "2\0=\0b\0@\0x\0.\0r\0u\0"s,
         true, both, nullptr},
        {"UTF-16 BE", "\xFE\xFF\x04\x1A\0" "0\0" "0\0" "1\0,\0F\0" "1\0=\0a\0@\0x\0.\0r\0u\0\r\0\n\0C\0" "2\0=\0b\0@\0x\0.\0r\0u"s,
         true, both, nullptr},
        {"UTF-8 with a character the code page lacks", "\xEF\xBB\xBF" "C1=\xE2\x9C\x93@x.ru\nC2=b@x.ru\n", true,
         {{{"C2", ""}, {"b@x.ru"}}}, "(1)"},
        {"broken UTF-8", "\xEF\xBB\xBF" "C2=b@x.ru\n\xD0", false, {}, "UTF-8"},
        {"UTF-16 of an odd length", "\xFF\xFE" "C\0" "2\0=\0b\0@\0x\0y"s, false, {}, "UTF-16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = NewFile(c.bytes);
        const size_t shown = sim.MessageWindow().size();
        EMAIL_PAIR_MAP map;
        EXPECT_EQ(ReadPairFileLines(path, false, CollectEMails, &map, nullptr), c.read);
        EXPECT_EQ(map, c.expected);
        if (!c.said) {
            EXPECT_EQ(sim.MessageWindow().size(), shown);
            continue;
        }
        ASSERT_EQ(sim.MessageWindow().size(), shown + 1);
        const HostMessageLine& line = sim.MessageWindow().back();
        EXPECT_NE(line.text.find(path), std::string::npos) << line.text;
        EXPECT_NE(line.text.find(c.said), std::string::npos) << line.text;
        EXPECT_TRUE(line.fromWorker);
        // Quiet, nothing is said and the same is read.
        map.clear();
        EXPECT_EQ(ReadPairFileLines(path, true, CollectEMails, &map, nullptr), c.read);
        EXPECT_EQ(map, c.expected);
        EXPECT_EQ(sim.MessageWindow().size(), shown + 1);
    }
}

// A line that cannot be read is left out and said once for the file, with the file's name, how many
// such lines it holds and the first of them; a quiet read says nothing and leaves out the same.
TEST_F(PairFileFormatTest, ALineThatCannotBeReadIsSaidWithItsFileAndLine) {
    using namespace std::string_literals;
    const struct {
        const char* name;
        std::string bytes;
        size_t entries;
        int leftOut;
        const char* said;  // after the file's name; null: nothing
    } cases[] = {
        {"zero bytes after an entry", "C1=a@x.ru\0\0\r\nC2=b@x.ru\x1A"s, 2, 0, nullptr},
        {"a zero byte inside an address", "C1=a@x.ru\r\nC2=b@x\0.ru\r\nC3=c@x.ru\r\n"s, 2, 1,
         "\"\nholds lines that cannot be read, as they hold a control character: 1 of them, the first being line 2."},
        {"the end-of-file character and an escape", "C1=a@x.ru\x1A" "b@x.ru\nC2=b@x.ru\n\x1B[0m\nC3=c@x.ru",
         2, 2, ": 2 of them, the first being line 1."},
        {"a line of UTF-8 with a character the code page lacks", "\xEF\xBB\xBF" "C1=\xE2\x9C\x93@x.ru\nC2=b@x.ru\n", 1,
         1, "holds characters (1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = NewFile(c.bytes);
        const size_t shown = sim.MessageWindow().size();
        EMAIL_PAIR_MAP map;
        int leftOut = -1;
        EXPECT_TRUE(ReadPairFileLines(path, false, CollectEMails, &map, nullptr, &leftOut));
        EXPECT_EQ(map.size(), c.entries);
        EXPECT_EQ(leftOut, c.leftOut);
        if (!c.said) {
            EXPECT_EQ(sim.MessageWindow().size(), shown);
            continue;
        }
        ASSERT_EQ(sim.MessageWindow().size(), shown + 1);
        const HostMessageLine& line = sim.MessageWindow().back();
        EXPECT_EQ(line.text.rfind("File\n\"" + path + "\"\n", 0), 0u) << line.text;
        EXPECT_NE(line.text.find(c.said), std::string::npos) << line.text;
        EXPECT_TRUE(line.fromWorker);
        map.clear();
        EXPECT_TRUE(ReadPairFileLines(path, true, CollectEMails, &map, nullptr, &leftOut));
        EXPECT_EQ(map.size(), c.entries);
        EXPECT_EQ(leftOut, c.leftOut);
        EXPECT_EQ(sim.MessageWindow().size(), shown + 1);
    }
}

TEST_F(PairFileFormatTest, MutatedPairFilesKeepTheirIntactLines) {
    std::mt19937 random(4121);
    for (int round = 0; round < 300; ++round) {
        const int spoiled = static_cast<int>(random() % 10);
        std::string content;
        EMAIL_PAIR_MAP expected;
        for (int i = 0; i < 10; ++i) {
            std::string line = "C" + std::to_string(i) + ",F1=m" + std::to_string(i) + "@x.ru, n" + std::to_string(i) + "@x.ru";
            bool kept = i != spoiled;
            if (!kept) {
                char c;
                do c = static_cast<char>(random() % 32); while (c == '\t' || c == '\n' || c == '\r');
                const size_t at = random() % (line.size() + 1);
                // At the line's end a zero byte or the end-of-file character only ends its text.
                kept = (c == '\0' || c == '\x1A') && at == line.size();
                line.insert(at, 1, c);
            }
            if (kept) {
                expected[{"C" + std::to_string(i), "F1"}] = {"m" + std::to_string(i) + "@x.ru", "n" + std::to_string(i) + "@x.ru"};
            }
            content += line + (round % 2 ? "\r\n" : "\n");
        }
        ASSERT_EQ(ReadEMails(content), expected) << round;
    }
}

TEST_F(PairFileFormatTest, MissingFileIsShownUnlessQuiet) {
    const std::string missing = folder.File("none.txt");
    EMAIL_PAIR_MAP map;
    EXPECT_FALSE(ReadPairFileLines(missing, true, CollectEMails, &map, nullptr));
    EXPECT_TRUE(sim.MessageWindow().empty());

    EXPECT_FALSE(ReadPairFileLines(missing, false, CollectEMails, &map, nullptr));
    ASSERT_EQ(sim.MessageWindow().size(), 1u);
    const HostMessageLine& line = sim.MessageWindow()[0];
    EXPECT_EQ(line.text.rfind("Error opening file\n\"" + missing + "\"\n(", 0), 0u) << line.text;
    EXPECT_EQ(line.kind, 3);
    EXPECT_EQ(line.label, "Margin Call");
    EXPECT_TRUE(line.fromWorker);

    // A loader whose result is no longer wanted shows nothing.
    PAIR_LOADER_CONTROL control;
    control.cancelled = true;
    EXPECT_FALSE(ReadPairFileLines(missing, false, CollectEMails, &map, &control));
    EXPECT_EQ(sim.MessageWindow().size(), 1u);
    EXPECT_TRUE(map.empty());
}

// ----- loaders and the hand-over ---------------------------------------------------------------------

constexpr int kNotifyHostId = 31000;
UINT_PTR g_handedOver = 0;
// Answers the host's window loses before it hands the next on, as a terminal may.
int g_answersLost = 0;

// The host's main window hands its commands to the module, as the terminal does.
LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == kNotifyHostId && lParam && g_answersLost > 0) {
        --g_answersLost;
        return 0;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == kNotifyHostId && lParam) {
        EXPECT_TRUE(
            CVantrel_Module::ApplyThreadNotify(ID_CMD_THREAD_NOTIFY, reinterpret_cast<THREAD_NOTIFY*>(lParam), nullptr));
        ++g_handedOver;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class PairLoaderTest : public PairFileFormatTest {
protected:
    void PrepareTest() override {
        PairFileFormatTest::PrepareTest();
        g_notifyCommandId = kNotifyHostId;
        g_handedOver = 0;
        g_answersLost = 0;
        window = sim.MainWindow();
        original = SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HostWindowProc));
        settings = std::make_unique<PairProbe>();
    }
    void FinishTest() override {
        settings.reset();
        SetWindowLongPtrA(window, GWLP_WNDPROC, original);
        g_notifyCommandId = -1;
    }
    // Pumps the test thread's messages until `count` jobs were handed over; at most a few seconds.
    bool WaitForHandOver(UINT_PTR count) {
        const DWORD deadline = GetTickCount() + 10000;
        while (g_handedOver < count) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            if (g_handedOver >= count) break;
            const DWORD now = GetTickCount();
            if (now >= deadline) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, deadline - now, QS_ALLINPUT);
        }
        return true;
    }
    // Waits until the running loader of the kind has ended; its answer is then in the queue.
    void WaitForLoaderEnd(int kind) {
        HANDLE loader = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetPairFileLoaderThread(kind), GetCurrentProcess(), &loader,
                                    SYNCHRONIZE, FALSE, 0));
        EXPECT_EQ(WaitForSingleObject(loader, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
        CloseHandle(loader);
    }
    void PumpAll() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    void LoadEMails(const std::string& path, bool quiet) {
        settings->m_codeEMailsPairsFile = path;
        settings->LoadPairFileAsync(path.c_str(), kEMailPairKind, quiet);
    }

    HWND window = nullptr;
    LONG_PTR original = 0;
    std::unique_ptr<PairProbe> settings;
};

TEST_F(PairLoaderTest, LoadedMapsAreInstalledAndLookedUpByFirmThenWithout) {
    LoadEMails(NewFile("C1,F1=mailA\nC1=mailB\n"), false);
    const std::string uids = NewFile("C1=5,3\nVERYLONGCLIENTCODE=7\n");
    settings->m_codeUIDsPairsFile = uids;
    settings->LoadPairFileAsync(uids.c_str(), kUIDPairKind, false);
    ASSERT_TRUE(WaitForHandOver(2));

    const std::vector<std::string>* mails = settings->FindClientEMails("C1", "F1");
    ASSERT_NE(mails, nullptr);
    EXPECT_EQ(*mails, std::vector<std::string>{"mailA"});
    mails = settings->FindClientEMails("C1", "F2");
    ASSERT_NE(mails, nullptr);
    EXPECT_EQ(*mails, std::vector<std::string>{"mailB"});
    EXPECT_EQ(settings->FindClientEMails("C2", "F1"), nullptr);
    EXPECT_EQ(settings->FindClientEMails("C1", nullptr), nullptr);
    const std::set<int>* ids = settings->FindClientUIDs("C1", "ANY");
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(*ids, (std::set<int>{3, 5}));
    // Installed keys hold client codes of at most 12 characters.
    ASSERT_NE(settings->FindClientUIDs("VERYLONGCLIE", ""), nullptr);
    EXPECT_EQ(GetPairFileLoaderThread(kEMailPairKind), nullptr);
}

// A file read to its end that yields no entry sends to no one: that is said once, naming the file, and a
// quiet reload says nothing. When lines were left out as they could not be read, that is said first, and
// the file is not said to have no line with a client code, "=" and a list.
TEST_F(PairLoaderTest, AFileThatYieldsNoEntryIsSaid) {
    const struct {
        std::string content;
        size_t said;
        const char* last;
    } cases[] = {
        {"", 1, "gives no client's addresses: none of its lines holds a client code"},
        {"no pairs here\r\nC1=\r\n", 1, "gives no client's addresses: none of its lines holds a client code"},
        {"C1=mailA\x01\r\n", 2, "gives no client's addresses: apart from the lines left out, none of its lines"},
    };
    for (const auto& c : cases) {
        const size_t shown = sim.MessageWindow().size();
        const std::string path = NewFile(c.content);
        LoadEMails(path, false);
        ASSERT_TRUE(WaitForHandOver(g_handedOver + 1));
        ASSERT_EQ(sim.MessageWindow().size(), shown + c.said) << c.content;
        const std::string& text = sim.MessageWindow().back().text;
        EXPECT_NE(text.find(path), std::string::npos) << text;
        EXPECT_NE(text.find(c.last), std::string::npos) << text;
    }
    const size_t shown = sim.MessageWindow().size();
    // A quiet reload reads a file whose time is not that of the last start: an hour later.
    const std::string quiet = NewFile("\r\n");
    HANDLE file = CreateFileA(quiet.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME time;
    GetSystemTimeAsFileTime(&time);
    ULARGE_INTEGER later = {{time.dwLowDateTime, time.dwHighDateTime}};
    later.QuadPart += 36000000000ull;
    time = {later.LowPart, later.HighPart};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
    LoadEMails(quiet, true);
    ASSERT_TRUE(WaitForHandOver(g_handedOver + 1));
    EXPECT_EQ(sim.MessageWindow().size(), shown);
}

TEST_F(PairLoaderTest, QuietReloadOfAVanishedFileKeepsTheRoutes) {
    const std::string path = NewFile("C1=mailA\n");
    LoadEMails(path, false);
    ASSERT_TRUE(WaitForHandOver(1));
    ASSERT_NE(settings->FindClientEMails("C1", ""), nullptr);

    // The file is gone: its time reads 0, which differs from the time of the last start, so the quiet
    // reload runs, fails to open the file, shows nothing and keeps the installed pairs.
    ASSERT_TRUE(DeleteFileA(path.c_str()));
    LoadEMails(path, true);
    ASSERT_TRUE(WaitForHandOver(2));
    EXPECT_TRUE(sim.MessageWindow().empty());
    ASSERT_NE(settings->FindClientEMails("C1", ""), nullptr);

    // Still missing: the time is unchanged, nothing starts.
    LoadEMails(path, true);
    EXPECT_EQ(GetPairFileLoaderThread(kEMailPairKind), nullptr);

    // A load the user asked for empties the routes and says why.
    LoadEMails(path, false);
    ASSERT_TRUE(WaitForHandOver(3));
    EXPECT_EQ(settings->FindClientEMails("C1", ""), nullptr);
    ASSERT_EQ(sim.MessageWindow().size(), 1u);
    EXPECT_EQ(sim.MessageWindow()[0].text.rfind("Error opening file", 0), 0u);
}

TEST_F(PairLoaderTest, QuietReloadOfAnotherFileThatIsMissingEmptiesTheRoutes) {
    LoadEMails(NewFile("C1=mailA\n"), false);
    ASSERT_TRUE(WaitForHandOver(1));
    LoadEMails(folder.File("other.txt"), true);
    ASSERT_TRUE(WaitForHandOver(2));
    EXPECT_EQ(settings->FindClientEMails("C1", ""), nullptr);
}

// A named pipe stands in for a file on a slow share: the loader waits in its read until the test
// writes, so the test decides when the loader may go on.
class SlowFile {
public:
    explicit SlowFile(const std::string& name) : m_path("\\\\.\\pipe\\" + name) {
        m_pipe = CreateNamedPipeA(m_path.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                  nullptr);
    }
    ~SlowFile() { Close(); }
    const std::string& Path() const { return m_path; }
    bool Valid() const { return m_pipe != INVALID_HANDLE_VALUE; }
    bool WaitForReader() { return ConnectNamedPipe(m_pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED; }
    void Write(const std::string& text) {
        DWORD written = 0;
        ::WriteFile(m_pipe, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    void Close() {
        if (m_pipe != INVALID_HANDLE_VALUE) CloseHandle(m_pipe);
        m_pipe = INVALID_HANDLE_VALUE;
    }

private:
    std::string m_path;
    HANDLE m_pipe = INVALID_HANDLE_VALUE;
};

TEST_F(PairLoaderTest, StoppedLoaderEndsOnItsOwnAndHandsNothingOver) {
    SlowFile slow("vantrel_pairs_" + std::to_string(GetCurrentProcessId()));
    ASSERT_TRUE(slow.Valid());
    LoadEMails(slow.Path(), false);
    HANDLE running = GetPairFileLoaderThread(kEMailPairKind);
    ASSERT_NE(running, nullptr);
    HANDLE loader = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), running, GetCurrentProcess(), &loader, SYNCHRONIZE, FALSE, 0));
    ASSERT_TRUE(slow.WaitForReader());
    slow.Write("C1=mailA\n");

    // A second start while the loader runs does nothing.
    LoadEMails(NewFile("C2=mailB\n"), false);
    EXPECT_EQ(GetPairFileLoaderThread(kEMailPairKind), running);

    // Shut-down does not wait for the read to finish; the loader is left to end by itself.
    CVantrel_NoticeChannels::StopPairFileLoaders(0);
    EXPECT_EQ(GetPairFileLoaderThread(kEMailPairKind), nullptr);
    slow.Write("C3=mailC\n");
    slow.Close();
    EXPECT_EQ(WaitForSingleObject(loader, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(loader);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    EXPECT_EQ(g_handedOver, 0u);
    EXPECT_EQ(settings->FindClientEMails("C1", ""), nullptr);
    EXPECT_TRUE(sim.MessageWindow().empty());
}

TEST_F(PairLoaderTest, JobOfAStoppedLoaderIsNotInstalled) {
    LoadEMails(NewFile("C1=mailA\n"), false);
    HANDLE loader = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetPairFileLoaderThread(kEMailPairKind), GetCurrentProcess(),
                                &loader, SYNCHRONIZE, FALSE, 0));
    // The loader has sent its job before the stop; the message is still in the queue.
    ASSERT_EQ(WaitForSingleObject(loader, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(loader);
    CVantrel_NoticeChannels::StopPairFileLoaders(kPairLoaderStopWaitMs);
    ASSERT_TRUE(WaitForHandOver(1));
    EXPECT_EQ(settings->FindClientEMails("C1", ""), nullptr);
}

// The terminal's window lost the loader's answer: the next need of the list installs what the loader
// read, and later loads of the kind are not refused as if the first were still running.
TEST_F(PairLoaderTest, ALostAnswerLeavesTheListToTheNextNeed) {
    g_answersLost = 1;
    LoadEMails(NewFile("C1=mailA\n"), false);
    WaitForLoaderEnd(kEMailPairKind);
    PumpAll();
    EXPECT_EQ(g_handedOver, 0u);
    EXPECT_EQ(settings->FindClientEMails("C1", ""), nullptr);

    EXPECT_EQ(settings->PairListState(kEMailPairKind), PAIR_LIST_STATE::kLoaded);
    ASSERT_NE(settings->FindClientEMails("C1", ""), nullptr);
    EXPECT_EQ(GetPairFileLoaderThread(kEMailPairKind), nullptr);

    LoadEMails(NewFile("C2=mailB\n"), false);
    ASSERT_TRUE(WaitForHandOver(1));
    EXPECT_NE(settings->FindClientEMails("C2", ""), nullptr);
    EXPECT_EQ(settings->FindClientEMails("C1", ""), nullptr);
}

// The answer is only late: the list was taken when it was needed, and the answer that arrives after a
// newer load has started installs nothing of the older file.
TEST_F(PairLoaderTest, ALateAnswerInstallsNothingStale) {
    LoadEMails(NewFile("C1=mailA\n"), false);
    WaitForLoaderEnd(kEMailPairKind);
    EXPECT_EQ(settings->PairListState(kEMailPairKind), PAIR_LIST_STATE::kLoaded);
    ASSERT_NE(settings->FindClientEMails("C1", ""), nullptr);

    SlowFile slow("vantrel_late_" + std::to_string(GetCurrentProcessId()));
    ASSERT_TRUE(slow.Valid());
    LoadEMails(slow.Path(), false);
    ASSERT_TRUE(WaitForHandOver(1));  // the first loader's answer, late
    ASSERT_NE(settings->FindClientEMails("C1", ""), nullptr);
    ASSERT_TRUE(slow.WaitForReader());
    slow.Write("C2=mailB\n");
    slow.Close();
    ASSERT_TRUE(WaitForHandOver(2));
    EXPECT_EQ(settings->FindClientEMails("C1", ""), nullptr);
    EXPECT_NE(settings->FindClientEMails("C2", ""), nullptr);
}

// Whether a client missing from a list may be said to be missing: only once the list was read.
TEST_F(PairLoaderTest, TheListSaysWhetherItWasRead) {
    EXPECT_EQ(settings->PairListState(kUIDPairKind), PAIR_LIST_STATE::kLoaded);  // no file named: nothing to wait for

    g_answersLost = 2;
    SlowFile slow("vantrel_state_" + std::to_string(GetCurrentProcessId()));
    ASSERT_TRUE(slow.Valid());
    settings->m_codeUIDsPairsFile = slow.Path();
    settings->LoadPairFileAsync(slow.Path().c_str(), kUIDPairKind, false);
    EXPECT_EQ(settings->PairListState(kUIDPairKind), PAIR_LIST_STATE::kNotLoaded);
    ASSERT_TRUE(slow.WaitForReader());
    slow.Close();
    WaitForLoaderEnd(kUIDPairKind);
    PumpAll();
    EXPECT_EQ(settings->PairListState(kUIDPairKind), PAIR_LIST_STATE::kLoaded);

    const std::string missing = folder.File("gone.txt");
    settings->m_codeUIDsPairsFile = missing;
    settings->LoadPairFileAsync(missing.c_str(), kUIDPairKind, false);
    WaitForLoaderEnd(kUIDPairKind);
    PumpAll();
    EXPECT_EQ(settings->PairListState(kUIDPairKind), PAIR_LIST_STATE::kFailed);
}

TEST_F(PairLoaderTest, SettingsLoadStartsTheLoadersOfTheChannelsThatAreOn) {
    const std::string mails = NewFile("C1=mailA\n");
    const std::string uids = NewFile("C1=5\n");
    const std::string ini = folder.NewFile("vantrel", ".ini",
                                           "[Vantrel2]\nSendMCByEMail=1\nCodeEMailsPairsFile=" + mails +
                                               "\nSendMCBySMS=0\nCodeUIDsPairsFile=" + uids + "\n");
    settings->Load(ini.c_str(), false);
    ASSERT_TRUE(WaitForHandOver(1));
    EXPECT_NE(settings->FindClientEMails("C1", ""), nullptr);
    EXPECT_EQ(settings->FindClientUIDs("C1", ""), nullptr);
    EXPECT_EQ(GetPairFileLoaderThread(kUIDPairKind), nullptr);
}

}  // namespace
