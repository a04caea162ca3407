#include "hostsim.h"
#include "closing/close.h"
