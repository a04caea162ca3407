/*
 * Asks through a modal dialog and hands its result back unchanged.
 */
#include "closing/close.h"
#include "margincall/call.h"
int Ask() { return DoModal(); }
#include "marginpass/pass.h"
