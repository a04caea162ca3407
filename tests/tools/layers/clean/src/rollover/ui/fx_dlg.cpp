#include "rollover/fx/fx.h"
#include "rollover/common/terms.h"
