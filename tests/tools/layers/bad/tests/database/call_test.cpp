#include "host_test.h"
#include "closing/close.h"
