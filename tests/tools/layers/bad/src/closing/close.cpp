#include "close.h"
#include "margincall/call.h"
// Above the engines the settings are read where a run starts.
int Limit() { return CLimits::GetLimit(); }
