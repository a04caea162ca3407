#pragma once
#include "model/rows.h"
