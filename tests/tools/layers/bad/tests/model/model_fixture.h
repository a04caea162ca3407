#pragma once
#include "host_test.h"
#include "model/rows.h"
