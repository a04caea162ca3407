// Protected setting values through the real stand-in of YVault.dll, loaded from the program's folder
// by the simulated terminal, with a real INI file.
// A few tests load this program itself in place of the library: it exports the three entry points,
// answering as the test scripts them, to show what the stand-in never answers.
#define YVAULT_API __declspec(dllexport)

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/support/protected_values.h"
#include "host_test.h"

namespace {

constexpr char kSection[] = "Vantrel2";
constexpr char kKey[] = "DbPwd";

class ProtectedValuesTest : public HostTest {
protected:
    void PrepareTest() override {
        UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US);
        char folder[MAX_PATH];
        GetTempPathA(sizeof folder, folder);
        ini = std::string(folder) + "vantrel_protected_" + std::to_string(GetCurrentProcessId()) + ".ini";
        DeleteFileA(ini.c_str());
    }
    void FinishTest() override {
        DeleteFileA(ini.c_str());
        // Kept by the reads and writes until the module's shut-down releases it, which leaves nothing
        // loaded.
        ReleaseProtectedValueLibrary();
        EXPECT_EQ(GetModuleHandleA("YVault.dll"), nullptr);
    }

    std::string Stored() const {
        char text[2048];
        GetPrivateProfileStringA(kSection, kKey, "(missing)", text, sizeof text, ini.c_str());
        return text;
    }
    void Store(const char* text) { WritePrivateProfileStringA(kSection, kKey, text, ini.c_str()); }

    bool Read(std::string* value, bool* isProtected) {
        error[0] = '\0';
        return ReadProtectedIniValue(ini.c_str(), kSection, kKey, value, isProtected, error, sizeof error);
    }
    bool Write(const char* value, bool protect = true) {
        error[0] = '\0';
        return WriteProtectedIniValue(ini.c_str(), kSection, kKey, value, protect, error, sizeof error);
    }

    std::string ini;
    char error[257] = {};
};

TEST_F(ProtectedValuesTest, WrittenValueIsStoredProtectedAndReadsBack) {
    ASSERT_TRUE(Write("s3cr3t пароль")) << error;
    const std::string stored = Stored();
    EXPECT_EQ(stored[0], '#');
    EXPECT_EQ(stored.find("s3cr3t"), std::string::npos);
    EXPECT_LE(stored.size(), 1000u);

    std::string value;
    bool isProtected = false;
    ASSERT_TRUE(Read(&value, &isProtected)) << error;
    EXPECT_EQ(value, "s3cr3t пароль");
    EXPECT_TRUE(isProtected);
    EXPECT_EQ(Stored(), stored);  // a read of a protected value rewrites nothing

    // The library is asked for by its full path in the folder of the host's executable.
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string expected(exe);
    expected = expected.substr(0, expected.rfind('\\') + 1) + "YVault.dll";
    ASSERT_EQ(sim.CountCalls(host_entry::LoadHostLibrary), 1);  // one loading serves the write and the read
    EXPECT_EQ(sim.CallsTo(host_entry::LoadHostLibrary)[0].args, expected);
    EXPECT_NE(GetModuleHandleA("YVault.dll"), nullptr);

    // Released, it is loaded again by the next read.
    ReleaseProtectedValueLibrary();
    EXPECT_EQ(GetModuleHandleA("YVault.dll"), nullptr);
    ASSERT_TRUE(Read(&value, &isProtected)) << error;
    EXPECT_EQ(value, "s3cr3t пароль");
    EXPECT_EQ(sim.CountCalls(host_entry::LoadHostLibrary), 2);
}

struct StoredCase {
    const char* name;
    const char* stored;  // null: the key is missing
    const char* value;
    bool isProtected;
    bool rewritten;
};

class StoredValue : public ProtectedValuesTest, public testing::WithParamInterface<StoredCase> {};

TEST_P(StoredValue, ReadsAsTheLibraryAnswers) {
    const StoredCase& c = GetParam();
    if (c.stored) Store(c.stored);
    const std::string before = Stored();
    std::string value = "old";
    bool isProtected = !c.isProtected;
    ASSERT_TRUE(Read(&value, &isProtected)) << error;
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(isProtected, c.isProtected);
    // No stored password, nothing for the library to do: it is not loaded.
    EXPECT_EQ(sim.CountCalls(host_entry::LoadHostLibrary), c.stored && c.stored[0] ? 1 : 0);
    if (!c.rewritten) {
        EXPECT_EQ(Stored(), before);
        return;
    }
    // A plain value marked "$" is protected in the file at this read, and reads the same afterwards.
    EXPECT_EQ(Stored()[0], '#');
    ASSERT_TRUE(Read(&value, &isProtected)) << error;
    EXPECT_EQ(value, c.value);
    EXPECT_TRUE(isProtected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, StoredValue,
    testing::ValuesIn(std::vector<StoredValue::ParamType>{
        StoredCase{"Missing", nullptr, "", false, false}, StoredCase{"Empty", "", "", false, false},
        // An administrator's plain value keeps working.
        StoredCase{"Plain", "plain text", "plain text", false, false},
        StoredCase{"MarkedForProtection", "$typed by hand", "typed by hand", true, true}}),
    [](const testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

TEST_F(ProtectedValuesTest, UnreadableProtectedValueFailsWithTheLibrarysError) {
    Store("#not a protected value");
    std::string value = "old";
    bool isProtected = true;
    EXPECT_FALSE(Read(&value, &isProtected));
    EXPECT_STREQ(error,
                 "Could not get value of setting [DbPwd] from YVault <Unsupported return code: 0, extended error code: "
                 "13 (The stored value is not a protected value.)>");
    EXPECT_EQ(value, "old");
    EXPECT_EQ(Stored(), "#not a protected value");
}

TEST_F(ProtectedValuesTest, PasswordIsNeverWrittenInTheClear) {
    Store("#kept");
    EXPECT_FALSE(Write("s3cr3t", false));
    EXPECT_STREQ(error, "Could not set value of setting [DbPwd]: passwords are only stored in protected form");
    EXPECT_EQ(Stored(), "#kept");
    EXPECT_EQ(sim.CountCalls(host_entry::LoadHostLibrary), 0);  // refused without the library
}

struct RuleCase {
    const char* value;
    bool accepted;
};

class PasswordRule : public ProtectedValuesTest, public testing::WithParamInterface<RuleCase> {};

TEST_P(PasswordRule, RefusesAMarkAsTheFirstCharacter) {
    const RuleCase& c = GetParam();
    char text[64] = "Check: ";
    EXPECT_EQ(CheckProtectedValueText(c.value, text, sizeof text), c.accepted);
    EXPECT_STREQ(text, c.accepted ? "Check: " : "Check: Password can't begin with symbols '$' and '#'.");

    // Every new password meets the rule, so a clear one cannot lose its first character later.
    Store("#kept");
    EXPECT_EQ(Write(c.value), c.accepted) << error;
    if (!c.accepted) {
        EXPECT_STREQ(error, "Password can't begin with symbols '$' and '#'.");
        EXPECT_EQ(Stored(), "#kept");
    }
}

INSTANTIATE_TEST_SUITE_P(Values, PasswordRule,
                         testing::ValuesIn(std::vector<PasswordRule::ParamType>{
                             RuleCase{"", true}, RuleCase{"abc", true}, RuleCase{"a$b#", true},
                             RuleCase{"$abc", false}, RuleCase{"#abc", false}}));

TEST_F(ProtectedValuesTest, RuleTextIsCutAndFollowsTheHostsLanguage) {
    sim.Script().language = LANG_RUSSIAN;
    sim.Script().subLanguage = SUBLANG_DEFAULT;
    char text[12] = "";
    EXPECT_FALSE(CheckProtectedValueText("$", text, sizeof text));
    EXPECT_STREQ(text, "Пароль не д");
    EXPECT_FALSE(CheckProtectedValueText("#", nullptr, 0));
}

HMODULE RefuseLibrary(const char*, char* error, int size) {
    snprintf(error, static_cast<size_t>(size), "%s", "Библиотека не найдена.");
    return nullptr;
}

// A library that lacks the three entry points.
HMODULE LoadOtherLibrary(const char*, char*, int) { return LoadLibraryA("vovuv.dll"); }

struct LoadCase {
    const char* name;
    HostEntry<host_entry::LoadHostLibrary>::Fn entry;
    const char* text;
};

class LibraryLoad : public ProtectedValuesTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(LibraryLoad, FailureStopsReadsAndWritesWithItsText) {
    const LoadCase& c = GetParam();
    HOST_FUNCTION_TABLE table = sim.Functions();
    SetHostEntry<host_entry::LoadHostLibrary>(table, c.entry);
    Start(table);
    Store("#kept");
    std::string value = "old";
    bool isProtected = true;
    EXPECT_FALSE(Read(&value, &isProtected));
    EXPECT_STREQ(error, c.text);
    EXPECT_EQ(value, "old");
    EXPECT_FALSE(Write("new"));
    EXPECT_STREQ(error, c.text);
    EXPECT_EQ(Stored(), "#kept");

    HMODULE module = reinterpret_cast<HMODULE>(1);
    YVaultLastErrorFn lastError;
    YVaultReservedFn reserved;
    YVaultConvertFn convert;
    EXPECT_FALSE(LoadProtectedValueLibrary(&module, &lastError, &reserved, &convert, nullptr, 0));
    EXPECT_EQ(module, nullptr);

    // A failed load is not kept: once the terminal loads the library, the next write does.
    Start();
    EXPECT_TRUE(Write("new")) << error;
    EXPECT_EQ(Stored()[0], '#');
}

INSTANTIATE_TEST_SUITE_P(
    Failures, LibraryLoad,
    testing::Values(LoadCase{"HostLoadsNothing", RefuseLibrary, "Библиотека не найдена."},
                    LoadCase{"EntryPointsMissing", LoadOtherLibrary, "Failed loading \"YVault.dll\""}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST_F(ProtectedValuesTest, ValueTooLongToStoreProtectedIsRefused) {
    Store("#kept");
    const std::string value(999, 'p');
    EXPECT_FALSE(Write(value.c_str()));
    EXPECT_STREQ(error,
                 "Could not get value of setting [DbPwd] from YVault <Unsupported return code: 0, extended error code: "
                 "122 (The protected value is longer than a setting holds.)>");
    EXPECT_EQ(Stored(), "#kept");

    // A password longer than a stored value is refused before the library sees it, never cut.
    const std::string longer(1500, 'p');
    EXPECT_FALSE(Write(longer.c_str()));
    EXPECT_STREQ(error, "Could not set value of setting [DbPwd]: the value is longer than 999 characters");
    EXPECT_EQ(Stored(), "#kept");
}

// ----- a library that answers as scripted ---------------------------------------------------------

struct ScriptedVault {
    int code = 0;
    std::string output;
    bool fillBuffer = false;  // the whole output buffer, without a terminator
    bool hasLastError = false;
    int lastErrorCode = 0;
    std::string lastErrorText;
    // What "fn_3" was given.
    std::string section, key, input;
    int inputLength = -1, outputSize = -1;
};
ScriptedVault g_vault;

}  // namespace

extern "C" int fn_1(int* code, char* text, int size) {
    if (!g_vault.hasLastError) return 0;
    *code = g_vault.lastErrorCode;
    snprintf(text, static_cast<size_t>(size), "%s", g_vault.lastErrorText.c_str());
    return 1;
}

extern "C" int fn_2() { return 0; }

extern "C" int fn_3(const char* section, const char* key, const char* input, int inputLength, char* output,
                    int* outputSize) {
    g_vault.section = section;
    g_vault.key = key;
    g_vault.input.assign(input, static_cast<size_t>(inputLength));
    g_vault.inputLength = inputLength;
    g_vault.outputSize = *outputSize;
    if (g_vault.fillBuffer) {
        memset(output, 'f', static_cast<size_t>(*outputSize));
    } else {
        snprintf(output, static_cast<size_t>(*outputSize), "%s", g_vault.output.c_str());
    }
    return g_vault.code;
}

namespace {

HMODULE LoadThisProgram(const char*, char*, int) {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    return LoadLibraryA(path);
}

class ScriptedVaultTest : public ProtectedValuesTest {
protected:
    void PrepareTest() override {
        ProtectedValuesTest::PrepareTest();
        g_vault = ScriptedVault();
    }
    void UseScriptedVault() {
        HOST_FUNCTION_TABLE table = sim.Functions();
        SetHostEntry<host_entry::LoadHostLibrary>(table, LoadThisProgram);
        Start(table);
    }
};

TEST_F(ScriptedVaultTest, ReadHandsTheStoredTextOver) {
    UseScriptedVault();
    Store("#stored form");
    g_vault.code = 2;
    g_vault.output = "plain";
    std::string value;
    bool isProtected = false;
    ASSERT_TRUE(Read(&value, &isProtected)) << error;
    EXPECT_EQ(value, "plain");
    EXPECT_TRUE(isProtected);
    EXPECT_EQ(g_vault.section, kSection);
    EXPECT_EQ(g_vault.key, kKey);
    EXPECT_EQ(g_vault.input, "#stored form");
    EXPECT_EQ(g_vault.inputLength, 12);
    EXPECT_EQ(g_vault.outputSize, 1024);
    EXPECT_EQ(Stored(), "#stored form");
}

TEST_F(ScriptedVaultTest, WriteHandsTheMarkedValueOverAndStoresTheAnswer) {
    UseScriptedVault();
    g_vault.code = 3;
    g_vault.output = std::string(1000, 'x');  // the longest form a stored value holds
    ASSERT_TRUE(Write("pass word")) << error;
    EXPECT_EQ(g_vault.section, kSection);
    EXPECT_EQ(g_vault.key, kKey);
    EXPECT_EQ(g_vault.input, "$pass word");
    EXPECT_EQ(g_vault.inputLength, 10);
    EXPECT_EQ(g_vault.outputSize, 1024);
    EXPECT_EQ(Stored(), g_vault.output);
}

struct AnswerCase {
    const char* name;
    bool write;
    int code;
    bool hasLastError;
    const char* text;
};

class UnsupportedAnswer : public ScriptedVaultTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(UnsupportedAnswer, FailsNamingTheKeyAndTheCode) {
    const AnswerCase& c = GetParam();
    UseScriptedVault();
    g_vault.code = c.code;
    g_vault.output = "#never stored";
    g_vault.hasLastError = c.hasLastError;
    g_vault.lastErrorCode = 5;
    g_vault.lastErrorText = "Access denied";
    Store("#kept");
    std::string value = "old";
    bool isProtected = true;
    EXPECT_FALSE(c.write ? Write("new") : Read(&value, &isProtected));
    EXPECT_STREQ(error, c.text);
    EXPECT_EQ(value, "old");
    EXPECT_EQ(Stored(), "#kept");
}

INSTANTIATE_TEST_SUITE_P(
    Codes, UnsupportedAnswer,
    testing::ValuesIn(std::vector<UnsupportedAnswer::ParamType>{
        AnswerCase{"ReadWithoutLastError", false, 7, false,
                   "Could not get value of setting [DbPwd] from YVault <Unsupported return code: 7>"},
        AnswerCase{"ReadWithLastError", false, -1, true,
                   "Could not get value of setting [DbPwd] from YVault <Unsupported return code: -1, extended error "
                   "code: 5 (Access denied)>"},
        // A write needs the form to store; the texts say "get value" there too.
        AnswerCase{"WriteAnsweredAsStoredValue", true, 1, false,
                   "Could not get value of setting [DbPwd] from YVault <Unsupported return code: 1>"},
        AnswerCase{"WriteAnsweredAsPlainValue", true, 2, true,
                   "Could not get value of setting [DbPwd] from YVault <Unsupported return code: 2, extended error "
                   "code: 5 (Access denied)>"}}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(ScriptedVaultTest, OutputBeyondAStoredValueIsNeverStored) {
    UseScriptedVault();
    // A plain value is taken at most 1000 characters long.
    Store("#stored form");
    g_vault.code = 2;
    g_vault.fillBuffer = true;
    std::string value;
    bool isProtected = false;
    ASSERT_TRUE(Read(&value, &isProtected)) << error;
    EXPECT_EQ(value, std::string(1000, 'f'));

    // A form that would be read back cut is refused at a write...
    g_vault.code = 3;
    EXPECT_FALSE(Write("new"));
    EXPECT_STREQ(error, "Could not set value of setting [DbPwd]: the protected value is longer than 1000 characters");
    EXPECT_EQ(Stored(), "#stored form");
    g_vault.fillBuffer = false;
    g_vault.output = std::string(1001, 'x');
    EXPECT_FALSE(Write("new"));
    EXPECT_EQ(Stored(), "#stored form");

    // ...and not put in place of a value marked for protection, which still reads.
    Store("$typed by hand");
    ASSERT_TRUE(Read(&value, &isProtected)) << error;
    EXPECT_EQ(value, "typed by hand");
    EXPECT_EQ(Stored(), "$typed by hand");
}

}  // namespace
