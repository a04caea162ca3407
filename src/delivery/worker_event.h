// What the module's worker threads hand to the user-interface thread.
#pragma once

#include <windows.h>

#include <string>

#include "framework/support/worker_thread.h"

// A worker's event; both writers send event 0, value 0 and no text once, when their worker ends.
struct WORKER_EVENT {
    int event = 0;
    int value = 0;
    std::string text;
};

// Where a worker's events go: the host window and the notify command's host id, both taken on the
// user-interface thread when the worker starts (the host's window entry is not for worker threads).
struct WORKER_EVENT_TARGET {
    HWND window = nullptr;
    int commandId = -1;
};

// The current target; a window of null when the module has no notify command.
WORKER_EVENT_TARGET GetWorkerEventTarget();
// Sends the event inside a THREAD_NOTIFY of the kind without waiting; the receiver frees both. False
// (and nothing left behind) when there is no target or the message could not be sent.
bool PostWorkerEvent(const WORKER_EVENT_TARGET& target, int notifyKind, int event, int value, const char* text);

