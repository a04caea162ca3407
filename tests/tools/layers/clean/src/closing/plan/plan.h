#pragma once
#include "closing/orders/order.h"
