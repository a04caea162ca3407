#include "framework/support/worker_thread.h"

bool WaitForWorker(HANDLE thread, DWORD milliseconds) {
    if (!thread) return true;
    if (GetThreadId(thread) == GetCurrentThreadId()) return false;
    return WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0;
}

HANDLE StartModuleWorker(LPTHREAD_START_ROUTINE procedure, void* parameter, HMODULE* moduleReference) {
    HMODULE reference = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(procedure), &reference);
    *moduleReference = reference;
    HANDLE thread = CreateThread(nullptr, 0, procedure, parameter, 0, nullptr);
    if (!thread && reference) {
        const DWORD error = GetLastError();
        FreeLibrary(reference);
        *moduleReference = nullptr;
        SetLastError(error);
    }
    return thread;
}
