#pragma once
#include "framework/support/text.h"
#include "hostsim.h"
