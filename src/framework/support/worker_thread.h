// Waiting for the module's worker threads.
#pragma once

#include <windows.h>

// Waits at most the time for the worker to end; never for the calling thread itself. A worker that
// holds the last reference on the module ends by unloading it, and the unload destroys the worker's
// owner on that very thread: waiting there would only sit out the whole period.
bool WaitForWorker(HANDLE thread, DWORD milliseconds);
