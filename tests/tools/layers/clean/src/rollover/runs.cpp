#include "rollover/position/position.h"
#include "rollover/margin/margin.h"
#include "rollover/orders/orders.h"
