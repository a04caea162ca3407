// The rollovers' questions as the terminal's message boxes, and the ports the module hands its rollover
// runs and orders' windows.
#pragma once

#include <windows.h>

#include "rollover/common/rollover_ports.h"
#include "rollover/common/rollover_questions.h"

// The question as a message box over `owner` (with its own buttons when it has them); the box's answer.
int ShowRolloverQuestion(HWND owner, const ROLLOVER_QUESTION& question);

// The ports of the dialogs: the position rollover's questions as boxes over the run's owner and its
// manual price through the price dialog, the FX rollover's questions over the window active when asked,
// the orders' questions over the terminal's main window, the export's file through the terminal's file
// dialog and the second group's wait as the wait dialog. The tables' notice and the run are the
// module's to add.
ROLLOVER_PORTS MakeRolloverDialogPorts();
