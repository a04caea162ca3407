#include "pass.h"
#include "closing/close.h"
