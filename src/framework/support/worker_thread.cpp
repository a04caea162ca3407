#include "framework/support/worker_thread.h"

bool WaitForWorker(HANDLE thread, DWORD milliseconds) {
    if (!thread) return true;
    if (GetThreadId(thread) == GetCurrentThreadId()) return false;
    return WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0;
}
