/*
 * Turns a margin-call kind into its title through the kind table.
 */
#include "margincall/mc_kind_names.h"

#include "margincall/mc_dispatch.h"

int MarginCallKindNameId(int kind) {
    const MCALL_KIND_ENTRY* entry = MarginCallKindEntry(kind);
    return entry ? entry->titleId : 0;
}
