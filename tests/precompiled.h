// The tests' precompiled header: the module's, and the test framework every test program reads.
#pragma once

#include "framework/precompiled.h"

#include <gtest/gtest.h>
