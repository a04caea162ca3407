#pragma once
#include "model/rows.h"
#include "closing/plan/plan.h"
