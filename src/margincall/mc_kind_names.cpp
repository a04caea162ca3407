#include "margincall/mc_kind_names.h"

int MarginCallKindNameId(int kind) {
    static const int kIds[] = {4300, 4301, 4302, 4303, 4411, 4412, 4413, 4414, 4415, 4416, 4417, 4483};
    return kind >= 0 && kind < 12 ? kIds[kind] : 0;
}
