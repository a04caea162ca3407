#include "core/module.h"
#include "hostsim.h"
