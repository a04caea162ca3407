#include "fx.h"
#include "rollover/orders/orders.h"
