// Waiting for the module's worker threads.
#pragma once

#include <windows.h>

// Starts a worker that keeps the module loaded until it ends: the module reference it takes goes into
// `moduleReference`, which the worker gives back when it ends (FreeLibraryAndExitThread). Null, with
// the reference given back, when no thread could be started.
HANDLE StartModuleWorker(LPTHREAD_START_ROUTINE procedure, void* parameter, HMODULE* moduleReference);

// Waits at most the time for the worker to end; never for the calling thread itself. A worker that
// holds the last reference on the module ends by unloading it, and the unload destroys the worker's
// owner on that very thread: waiting there would only sit out the whole period.
bool WaitForWorker(HANDLE thread, DWORD milliseconds);
