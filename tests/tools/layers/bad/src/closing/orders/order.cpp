#include "order.h"
#include "closing/plan/plan.h"
