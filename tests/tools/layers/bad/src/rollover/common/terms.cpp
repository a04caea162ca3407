#include "terms.h"
#include "rollover/orders/orders.h"
