// What every part of the module knows of the module itself: its caption, the owner of its windows and
// how a worker thread hands its result to the user-interface thread.
#pragma once

#include <windows.h>

// The module's caption: the title of its menu in the host and the source name of its messages.
extern const char kModuleCaption[];

// Host command id of the worker-thread notification command; -1 while the host gave none.
extern int g_notifyCommandId;
// The host's main frame window, kept at start-up: worker threads send their notifications to it.
extern HWND g_notifyTargetWindow;

// What a worker thread hands to the user-interface thread: sent as WM_COMMAND to the host's main window
// with the notify command's host id in wParam and the record in lParam; the receiver owns both the
// record and its data.
struct THREAD_NOTIFY {
    int kind;    // 0 mail client event, 1 database writer event, 2 pair-file maps loaded
    void* data;  // kind 2: a PAIR_FILE_JOB
};
constexpr int kPairFilesLoadedNotify = 2;

// The owner of the module's message boxes and dialogs: the host main frame's last active popup, else
// the host's owner window.
HWND GetOwnerWindow();
// The module's caption as its menu shows it.
const char* GetModuleCaption();
