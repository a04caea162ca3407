#pragma once
#include "framework/host/host_rows.h"
