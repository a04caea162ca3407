#include "closing/close.h"
