#pragma once
#include "framework/ui/window.h"
#include "hostsim.h"
