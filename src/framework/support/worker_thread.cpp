/*
 * Runs a function on a thread that holds a reference on its own module, so that the code stays
 * loaded while it runs. The client hands name, body and reference over in one heap record, which
 * the thread deletes once the body has returned. Client and worker then share just the signals: a
 * running flag and a wake event.
 */
#include "framework/support/worker_thread.h"

#include <memory>

#include "framework/host/plugin_module.h"

namespace {

struct WORKER_START {
    std::string name;
    std::function<void()> body;
    HMODULE moduleReference = nullptr;
};

// The body and what it holds are destroyed before the module reference goes: their code is the
// module's.
DWORD WINAPI WorkerThreadProc(void* parameter) {
    WORKER_START* start = static_cast<WORKER_START*>(parameter);
    // Kept in a local, since the record is deleted before the reference is given back.
    const HMODULE self = start->moduleReference;
    CallHost<host_entry::NameThread>(GetCurrentThreadId(), start->name.c_str());
    start->body();
    delete start;
    // Freeing and exiting are one call because a return after a plain FreeLibrary could land in
    // code already unloaded.
    if (self) FreeLibraryAndExitThread(self, 0);
    return 0;
}

}  // namespace

bool WaitForWorker(HANDLE thread, DWORD milliseconds) {
    if (!thread) return true;
    if (GetThreadId(thread) == GetCurrentThreadId()) return false;
    return WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0;
}

HANDLE StartModuleWorker(LPTHREAD_START_ROUTINE procedure, void* parameter, HMODULE* moduleReference) {
    HMODULE reference = nullptr;
    // Any address inside a module identifies it, here that of the thread procedure. The reference
    // is stored for the caller before the thread exists, because the worker may read it at once.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(procedure), &reference);
    *moduleReference = reference;
    HANDLE thread = CreateThread(nullptr, 0, procedure, parameter, 0, nullptr);
    if (!thread && reference) {
        // Kept across FreeLibrary, which may overwrite the error of CreateThread.
        const DWORD error = GetLastError();
        FreeLibrary(reference);
        *moduleReference = nullptr;
        SetLastError(error);
    }
    return thread;
}

WORKER_SIGNALS::WORKER_SIGNALS(int stopWait)
    : stopWaitMs(stopWait), wake(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

WORKER_SIGNALS::~WORKER_SIGNALS() {
    if (wake) CloseHandle(wake);
}

bool WORKER_SIGNALS::WaitWhileRunning(int periodMs) {
    const DWORD start = GetTickCount();
    while (running) {
        // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to 0x10 gives
        // 32 ms. A wake while still running only rechecks the flag, then the rest of the period is
        // waited out.
        const DWORD passed = GetTickCount() - start;
        if (passed >= static_cast<DWORD>(periodMs)) return true;
        WaitForSingleObject(wake, static_cast<DWORD>(periodMs) - passed);
    }
    return false;
}

CWorkerThread::~CWorkerThread() {
    if (m_thread) CloseHandle(m_thread);
}

bool CWorkerThread::Start(const std::string& name, std::function<void()> body) {
    auto start = std::make_unique<WORKER_START>();
    start->name = name;
    start->body = std::move(body);
    // Set before the thread starts, or the body could see false and end at once. The reset drops a
    // wake left from an earlier stop.
    m_signals.running = true;
    ResetEvent(m_signals.wake);
    HANDLE thread = StartModuleWorker(WorkerThreadProc, start.get(), &start->moduleReference);
    if (!thread) {
        const DWORD error = GetLastError();
        m_signals.running = false;
        // Destroyed before the error is restored, as the body's destructors may change it.
        start.reset();
        SetLastError(error);
        return false;
    }
    // The worker owns the record now and may have deleted it already; release only drops the
    // pointer.
    start.release();
    m_thread = thread;
    return true;
}

void CWorkerThread::AskToStop() {
    // The flag goes first, so that a worker woken by the event finds it cleared.
    m_signals.running = false;
    SetEvent(m_signals.wake);
}

bool CWorkerThread::WaitForEnd(DWORD milliseconds) {
    // After a timeout the handle is kept, so the wait can be repeated.
    if (!WaitForWorker(m_thread, milliseconds)) return false;
    if (m_thread) CloseHandle(m_thread);
    m_thread = nullptr;
    return true;
}
