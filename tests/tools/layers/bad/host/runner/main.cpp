#include "hostsim.h"
