#pragma once
#include "framework/host/host_api.h"
#include "platform/terminal_lib.h"
