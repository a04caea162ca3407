#pragma once
#include "../../tests/model/model_fixture.h"
