#pragma once
#include "core/module.h"
