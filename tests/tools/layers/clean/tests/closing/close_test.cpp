#include "../model/model_fixture.h"
#include "closing/ui/close_dlg.h"
