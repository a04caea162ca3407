#include "margin.h"
#include "rollover/fx/fx.h"
