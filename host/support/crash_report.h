// A program of ours that crashes says so and ends at once. Under Wine an unhandled exception otherwise
// starts the debugger, whose crash dialog waits for a user (a test then ends at its time limit), and a
// process that the debugger ends, or that spent its stack, leaves no sign of it but a missing end: its
// exit status can be 0.
#pragma once

#include <string>

namespace test_support {

// The exit status of a program that crashed.
constexpr unsigned kCrashExitCode = 70;

// From now on a crash on any thread of the process, a stack overflow among them, prints one line to the
// standard error, "PROGRAM crashed WHERE: exception 0xC0000005 (access violation) at MODULE+0x1A2B",
// and ends the process with kCrashExitCode, running nothing of the program's own.
void EndOnCrash(const char* program);

// What the program is doing, said as WHERE in the line above ("in step 3 (\"tick\")"); cut to fit.
void SetCrashContext(const std::string& where);

}  // namespace test_support
