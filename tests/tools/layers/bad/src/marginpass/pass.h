#pragma once
#include "margincall/call.h"
