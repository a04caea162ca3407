/*
 * Asks through HostMessageBox; only an answer of 1 counts as confirmed.
 */
#include "framework/support/text.h"
bool Confirm() { return HostMessageBox(nullptr, "x", "y", 0) == 1; }
