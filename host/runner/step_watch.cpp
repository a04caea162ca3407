// The watch of the steps' time: a thread of its own, which the terminal's thread cannot starve however
// it spins (a disabled radio button clicked once spun it inside the button's group walk, where no timer
// of the terminal's thread ever ran again). A step that runs past its time ends the day there.
#include "runner.h"

#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace runner {

namespace {

struct StepClock {
    std::mutex lock;
    bool running = false;
    std::string step;        // "Step 4 (\"closepositions 6 2 0 50\")", or the part of the day
    ULONGLONG deadline = 0;  // GetTickCount64 past which the step has run past its time
    int seconds = 0;         // its time as said: the allowance and its own waits
};

StepClock g_clock;
Report* g_report = nullptr;
std::string g_title;
int g_stepSeconds = 0;

DWORD WINAPI WatchSteps(void*) {
    constexpr DWORD kLookEvery = 250;
    for (;;) {
        Sleep(kLookEvery);
        std::string step;
        int seconds = 0;
        {
            std::lock_guard<std::mutex> hold(g_clock.lock);
            if (!g_clock.running || GetTickCount64() < g_clock.deadline) continue;
            step = g_clock.step;
            seconds = g_clock.seconds;
        }
        // The report's lock keeps the day's thread out of the summary while it is written; the thread is
        // not stopped, as it may hold a lock of the runtime's that writing the summary needs.
        auto report = g_report->Hold();
        g_report->Line("  " + step + " runs past its time of " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds") +
                       ": the day ends there, with the terminal where it stands");
        g_report->Line("The day ends at " + step + ": it ran past its time");
        if (!g_report->Write(g_title)) fprintf(stderr, "hostsim: the summary could not be written\n");
        fflush(stdout);
        fflush(stderr);
        TerminateProcess(GetCurrentProcess(), kStepPastItsTimeExitCode);
    }
}

void StartClock(const std::string& step, int seconds) {
    std::lock_guard<std::mutex> hold(g_clock.lock);
    g_clock.running = true;
    g_clock.step = step;
    g_clock.seconds = seconds;
    g_clock.deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
}

}  // namespace

void WatchStepTimes(Report& report, const std::string& title, int stepSeconds) {
    g_report = &report;
    g_title = title;
    g_stepSeconds = stepSeconds > 0 ? stepSeconds : kStepSeconds;
    HANDLE watch = CreateThread(nullptr, 0, WatchSteps, nullptr, 0, nullptr);
    if (!watch) {
        fprintf(stderr, "hostsim: the watch of the steps' time could not start\n");
        return;
    }
    SetThreadPriority(watch, THREAD_PRIORITY_HIGHEST);
    CloseHandle(watch);
}

void StepClockStarts(int step, const std::string& text) {
    // The book's time is its steps'; the module's start and the day's end keep the runner's own.
    if (step > 0) StartClock("Step " + std::to_string(step) + " (\"" + text + "\")", g_stepSeconds);
    else StartClock(text, kStepSeconds);
}

void StepClockWaits(int milliseconds) {
    if (milliseconds <= 0) return;
    std::lock_guard<std::mutex> hold(g_clock.lock);
    g_clock.deadline += static_cast<ULONGLONG>(milliseconds);
    g_clock.seconds += (milliseconds + 999) / 1000;
}

void StepClockStops() {
    std::lock_guard<std::mutex> hold(g_clock.lock);
    g_clock.running = false;
}

}  // namespace runner
