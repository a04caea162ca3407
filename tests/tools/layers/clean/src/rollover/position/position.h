#pragma once
#include "rollover/common/terms.h"
