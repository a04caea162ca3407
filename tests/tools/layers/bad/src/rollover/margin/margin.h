#pragma once
#include "rollover/orders/orders.h"
