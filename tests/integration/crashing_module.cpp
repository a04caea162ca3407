// A module that starts as the real one does and crashes on the terminal's first tick, as
// VANTREL_CRASH says: "access" writes through a null pointer, "overflow" spends its stack, "thread" does
// the former on a thread of its own, which the tick waits for. A day that loads it shows what the runner
// does with a module that crashes.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "framework/host/host_api.h"

namespace {

int* volatile g_nowhere = nullptr;

void WriteNowhere() { *g_nowhere = 1; }

__attribute__((noinline)) int Descend(volatile char* above) {
    volatile char frame[512];
    frame[0] = above ? above[0] : 0;
    // Deeper as long as there is stack: no frame is at address 1.
    return above == reinterpret_cast<volatile char*>(1) ? 0 : Descend(frame) + frame[1];
}

void Crash(void*, void*) {
    const char* kind = getenv("VANTREL_CRASH");
    if (kind && strcmp(kind, "overflow") == 0) {
        Descend(nullptr);
    } else if (kind && strcmp(kind, "thread") == 0) {
        std::thread(WriteNowhere).join();
    } else {
        WriteNowhere();
    }
}

void Subscribe(int) {}

int AnswerNothing(int, int*, int) { return 0; }

}  // namespace

extern "C" __declspec(dllexport) int PLUGIN_InitEx(void*, HOST_FUNCTION_TABLE*, PLUGIN_CALLBACK_TABLE* callbacks,
                                                   const char*, int, int, int*, char*, unsigned int) {
    // What the terminal calls at start-up, answered as by a module that has nothing to say.
    callbacks->SubscribeHostData = Subscribe;
    callbacks->OnHostRequest = AnswerNothing;
    callbacks->OnTick = Crash;
    return 1;
}

extern "C" __declspec(dllexport) int PLUGIN_Init(void* host, HOST_FUNCTION_TABLE* functions,
                                                 PLUGIN_CALLBACK_TABLE* callbacks, const char* iniPath) {
    return PLUGIN_InitEx(host, functions, callbacks, iniPath, 0, 0, nullptr, nullptr, 0);
}
