#include "model_fixture.h"
#include "module_fixture.h"
#include "closing/close.h"
