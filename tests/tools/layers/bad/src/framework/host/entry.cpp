#include "framework/host/host_api.h"
#include "framework/ui/window.h"
