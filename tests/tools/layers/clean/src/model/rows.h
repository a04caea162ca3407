#pragma once
#include "framework/support/text.h"
