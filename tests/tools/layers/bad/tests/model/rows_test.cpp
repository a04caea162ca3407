#include "model_fixture.h"
#include "closing/close.h"
#include "../closing/close_test.cpp"
