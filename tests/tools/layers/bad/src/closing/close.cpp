#include "close.h"
#include "margincall/call.h"
