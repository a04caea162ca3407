// The module's worker threads: starting one that keeps the module loaded, waking it, asking it to stop
// and waiting for it.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

// Starts a worker that keeps the module loaded until it ends: the module reference it takes goes into
// `moduleReference`, which the worker gives back when it ends (FreeLibraryAndExitThread). Null, with
// the reference given back, when no thread could be started.
HANDLE StartModuleWorker(LPTHREAD_START_ROUTINE procedure, void* parameter, HMODULE* moduleReference);

// Waits at most the time for the worker to end; never for the calling thread itself. A worker that
// holds the last reference on the module ends by unloading it, and the unload destroys the worker's
// owner on that very thread: waiting there would only sit out the whole period.
bool WaitForWorker(HANDLE thread, DWORD milliseconds);

// What a client shares with its worker to run it: the worker goes on while it is asked to run and
// sleeps on the wake event, which the client sets when it asks it to stop or has work for it. A
// client's state that its worker keeps a share of (so that it outlives a client gone before its
// worker) derives from it.
struct WORKER_SIGNALS {
    explicit WORKER_SIGNALS(int stopWaitMs);
    ~WORKER_SIGNALS();
    WORKER_SIGNALS(const WORKER_SIGNALS&) = delete;
    WORKER_SIGNALS& operator=(const WORKER_SIGNALS&) = delete;

    // Waits up to the period while the worker is asked to run; false once it is asked to stop.
    bool WaitWhileRunning(int periodMs);

    std::atomic<bool> running{false};
    // How long the client waits for its worker to end when it stops it.
    std::atomic<int> stopWaitMs;
    HANDLE wake;  // resets itself when a wait ends on it
};

// A client's worker thread over its signals, which must outlive this object.
class CWorkerThread {
public:
    explicit CWorkerThread(WORKER_SIGNALS& signals) : m_signals(signals) {}
    // Lets go of the thread without waiting for it.
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Asks the worker to run and runs the body on a thread of that name, which keeps the module loaded
    // until the body has returned and is destroyed. False, the worker not asked to run and the error
    // left for GetLastError, when no thread could be started.
    bool Start(const std::string& name, std::function<void()> body);
    void Wake() { SetEvent(m_signals.wake); }
    // Asks the worker to end; does not wait for it.
    void AskToStop();
    // True once no worker is left, waiting at most the time for one to end (never on itself).
    bool WaitForEnd(DWORD milliseconds);
    bool HasThread() const { return m_thread != nullptr; }

private:
    WORKER_SIGNALS& m_signals;
    HANDLE m_thread = nullptr;
};
