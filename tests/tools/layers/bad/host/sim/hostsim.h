#pragma once
#include "framework/host/host_api.h"
#include "model/rows.h"
#include "platform/terminal_lib.h"
