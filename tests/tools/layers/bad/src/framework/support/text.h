#pragma once
#include "framework/host/host_api.h"
