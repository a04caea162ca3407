/*
 * Picks the window and command that worker events go to and sends them there as WM_COMMAND
 * messages, with the event and its wrapper on the heap.
 */
#include "delivery/worker_event.h"

#include "framework/host/module_identity.h"
#include "framework/host/front_client.h"

WORKER_EVENT_TARGET GetWorkerEventTarget() {
    WORKER_EVENT_TARGET target;
    if (g_notifyCommandId > 0) {
        // The module's notify window, taken at start-up; the host's main window while it has none.
        target.window = g_notifyTargetWindow ? g_notifyTargetWindow : CFrontClient::GetHostWindow(1);
        target.commandId = g_notifyCommandId;
    }
    return target;
}

bool PostWorkerEvent(const WORKER_EVENT_TARGET& target, int notifyKind, int event, int value, const char* text) {
    // Refused before anything is allocated, so there is nothing to free.
    if (!target.window || target.commandId <= 0) return false;
    WORKER_EVENT* data = new WORKER_EVENT;
    data->event = event;
    data->value = value;
    if (text) data->text = text;
    THREAD_NOTIFY* notify = new THREAD_NOTIFY{notifyKind, data};
    // SendNotifyMessageA does not wait for a window of another thread. Once it succeeds both
    // objects belong to the receiver and must not be touched here; on failure they are freed
    // below.
    if (SendNotifyMessageA(target.window, WM_COMMAND, MAKEWPARAM(LOWORD(target.commandId), 0),
                           reinterpret_cast<LPARAM>(notify))) {
        return true;
    }
    delete data;
    delete notify;
    return false;
}

