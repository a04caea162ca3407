// The titles of the margin-call kinds.
#pragma once

// The margin-call kind title's string id; 0 for another kind.
int MarginCallKindNameId(int kind);
