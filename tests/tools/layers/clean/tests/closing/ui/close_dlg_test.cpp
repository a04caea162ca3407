#include "../close_test.cpp"
#include "closing/ui/close_dlg.h"
#include "margincall/call.h"
