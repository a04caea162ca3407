#include "fx.h"
#include "rollover/margin/margin.h"
#include "rollover/position/position.h"
