/*
 * Shows a fixed text through ShowMessage, not through a message box call.
 */
#include "closing/ui/close_dlg.h"
#include "marginpass/pass.h"
void Tell() { ShowMessage("x"); }
