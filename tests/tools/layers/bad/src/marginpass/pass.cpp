#include "pass.h"
#include "closing/ui/close_dlg.h"
// The pass tells through a notice.
void Tell() { MessageBoxA(nullptr, "x", "y", 0); }
