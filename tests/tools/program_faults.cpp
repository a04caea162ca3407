// A test program of three tests (and a disabled one) whose second test goes wrong as VANTREL_FAULT says,
// for the cases of tools/test-program (test_program_cases.sh): "fail" fails it, "exit" ends the process
// in it, "access" writes through a null pointer, "overflow" spends the stack, "thread" crashes on a thread
// of its own, "after" crashes after every test ran, as the process ends, "hang" never ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string Fault() {
    const char* fault = getenv("VANTREL_FAULT");
    return fault ? fault : "";
}

int* volatile g_nowhere = nullptr;

void WriteNowhere() { *g_nowhere = 1; }

__attribute__((noinline)) int Descend(volatile char* above) {
    volatile char frame[512];
    frame[0] = above ? above[0] : 0;
    // Deeper as long as there is stack: no frame is at address 1.
    return above == reinterpret_cast<volatile char*>(1) ? 0 : Descend(frame) + frame[1];
}

struct CrashAtEnd {
    ~CrashAtEnd() {
        if (Fault() == "after") WriteNowhere();
    }
} g_crashAtEnd;

}  // namespace

TEST(Faults, First) { EXPECT_EQ(1 + 1, 2); }

TEST(Faults, Second) {
    const std::string fault = Fault();
    if (fault == "fail") ADD_FAILURE() << "the planted failure";
    if (fault == "exit") exit(0);
    if (fault == "access") WriteNowhere();
    if (fault == "overflow") Descend(nullptr);
    if (fault == "thread") std::thread(WriteNowhere).join();
    while (fault == "hang") std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST(Faults, Third) { EXPECT_EQ(2 + 2, 4); }

TEST(Faults, DISABLED_Fourth) { FAIL() << "a disabled test never runs"; }
