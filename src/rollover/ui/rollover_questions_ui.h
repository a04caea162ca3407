// The rollovers' questions as the terminal's message boxes: the form every run dialog installs.
#pragma once

#include <windows.h>

#include "rollover/rollover_questions.h"

// The question as a message box over `owner` (with its own buttons when it has them); the box's answer.
int ShowRolloverQuestion(HWND owner, const ROLLOVER_QUESTION& question);

// The rollover orders' questions as boxes over the terminal's main window, the export's file as the
// terminal's file dialog, and the second group's wait as the wait dialog.
void InstallRolloverOrdersUi();
