#pragma once
#include "rollover/orders/orders.h"
#include "rollover/common/terms.h"
