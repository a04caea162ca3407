#include "crash_report.h"

#include <windows.h>
#include <psapi.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace test_support {

namespace {

// Filled before any crash: nothing that says it allocates or takes a lock of the program's, since the
// crash may have come while the heap or the output's lock was held.
char g_program[64] = "program";
char g_context[256] = "";
LONG g_reporting = 0;

const char* ExceptionName(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_INT_OVERFLOW: return "integer overflow";
    case EXCEPTION_IN_PAGE_ERROR: return "page not readable";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "array bounds exceeded";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "misaligned data";
    case EXCEPTION_BREAKPOINT: return "breakpoint";
    case EXCEPTION_NONCONTINUABLE_EXCEPTION: return "exception continued that cannot be";
    case EXCEPTION_INVALID_DISPOSITION: return "invalid disposition";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK: return "floating-point fault";
    case 0x20474343: return "C++ exception not caught";  // the toolchain's own code for one
    default: return "unknown exception";
    }
}

// "MODULE+0xOFFSET" of the address, or the bare address outside every module. Asked of the memory's
// mapping, not of the loader, whose lock the crashed thread may hold (a crash while a library loads).
void WhereInModule(const void* address, char* text, size_t size) {
    MEMORY_BASIC_INFORMATION memory = {};
    char path[MAX_PATH] = {};
    if (VirtualQuery(address, &memory, sizeof memory) == sizeof memory && memory.Type == MEM_IMAGE &&
        GetMappedFileNameA(GetCurrentProcess(), memory.AllocationBase, path, sizeof path)) {
        const char* name = strrchr(path, '\\');
        name = name ? name + 1 : path;
        snprintf(text, size, "%s+0x%llX", name,
                 static_cast<unsigned long long>(static_cast<const char*>(address) -
                                                 static_cast<const char*>(memory.AllocationBase)));
    } else {
        snprintf(text, size, "0x%llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
    }
}

EXCEPTION_RECORD g_record;
// The stack a spent one is said on: the crashed thread's handler gets a few hundred bytes of its own, too
// few to say it. (A thread kept waiting to say it instead can make the process's end noisy under Wine.)
alignas(16) char g_spareStack[64 * 1024];

[[noreturn]] void SayCrash() {
    char where[MAX_PATH + 32];
    WhereInModule(g_record.ExceptionAddress, where, sizeof where);
    char line[640];
    const int length = snprintf(line, sizeof line, "%s crashed%s%s: exception 0x%08lX (%s) at %s\n", g_program,
                                g_context[0] ? " " : "", g_context, g_record.ExceptionCode,
                                ExceptionName(g_record.ExceptionCode), where);
    DWORD written = 0;
    if (length > 0) {
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(strnlen(line, sizeof line)), &written, nullptr);
    }
    TerminateProcess(GetCurrentProcess(), kCrashExitCode);
    for (;;) Sleep(INFINITE);
}

// Only the first crash is said; a later one (on another thread, or while saying) waits for the end.
bool FirstCrash(const EXCEPTION_RECORD* record) {
    if (InterlockedExchange(&g_reporting, 1) != 0) return false;
    g_record = *record;
    return true;
}

// A spent stack never reaches the last handler (a second fault on the way ends the process silently): the
// first look at the exception sends the thread on to say it on the spare stack.
LONG WINAPI FirstLook(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) return EXCEPTION_CONTINUE_SEARCH;
    if (!FirstCrash(exception->ExceptionRecord)) {
        for (;;) Sleep(INFINITE);
    }
    // As if called there: its home space above the return address, the stack aligned as at a call.
    const uintptr_t top = reinterpret_cast<uintptr_t>(g_spareStack + sizeof g_spareStack) & ~static_cast<uintptr_t>(15);
    exception->ContextRecord->Rsp = top - 64 - 8;
    exception->ContextRecord->Rip = reinterpret_cast<DWORD64>(&SayCrash);
    return EXCEPTION_CONTINUE_EXECUTION;
}

LONG WINAPI LastHandler(EXCEPTION_POINTERS* exception) {
    if (FirstCrash(exception->ExceptionRecord)) SayCrash();
    for (;;) Sleep(INFINITE);
}

}  // namespace

void EndOnCrash(const char* program) {
    snprintf(g_program, sizeof g_program, "%s", program);
    AddVectoredExceptionHandler(1, FirstLook);
    SetUnhandledExceptionFilter(LastHandler);
}

void SetCrashContext(const std::string& where) { snprintf(g_context, sizeof g_context, "%s", where.c_str()); }

}  // namespace test_support
