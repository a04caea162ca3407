// The main of every test program. Its last line says that the program ran every test it holds
// ("All 339 tests of settings_test ran."), or how many it did not; tools/test-program fails a program
// whose output ends without that line. A program that crashes says so in one line, naming the test it
// was in, and ends at once (crash_report.h): under Wine it would otherwise end with status 0, or wait for
// the debugger's crash dialog, and CTest would count its tests as passed, every one after the crash
// unseen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "crash_report.h"

namespace {

class EndedTests : public testing::EmptyTestEventListener {
public:
    int Count() const { return m_count; }

private:
    void OnTestIterationStart(const testing::UnitTest&, int) override { m_count = 0; }
    void OnTestStart(const testing::TestInfo& test) override {
        test_support::SetCrashContext(std::string("in test ") + test.test_suite_name() + "." + test.name());
    }
    void OnTestEnd(const testing::TestInfo&) override {
        ++m_count;
        test_support::SetCrashContext("");
    }

    int m_count = 0;
};

bool Disabled(const char* name) { return strncmp(name, "DISABLED_", 9) == 0; }

// The program's name without its folder and extension.
std::string ProgramName(const char* path) {
    std::string name = path;
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = ProgramName(argv[0]);
    test_support::EndOnCrash(program.c_str());
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    auto* ended = new EndedTests;
    unit.listeners().Append(ended);  // the listeners own it
    const int result = RUN_ALL_TESTS();
    if (GTEST_FLAG_GET(list_tests)) return result;
    // Every test the program holds runs, but those disabled by name: a filter or a shard that left one out
    // makes the count fall short (a test that ended the process never comes here).
    int held = 0;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            if (!Disabled(suite.name()) && !Disabled(suite.GetTestInfo(t)->name())) ++held;
        }
    }
    fflush(stdout);
    if (ended->Count() >= held) {
        printf("All %d tests of %s ran.\n", held, program.c_str());
        fflush(stdout);
        return result;
    }
    printf("Only %d of the %d tests of %s ran.\n", ended->Count(), held, program.c_str());
    fflush(stdout);
    return result ? result : 1;
}
