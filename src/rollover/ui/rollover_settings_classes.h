// The settings' rollover classes as the run dialogs offer them and ask the terminal about them, before
// a run starts.
#pragma once

#include <set>
#include <string>

// The rollover classes of the settings (position rollover) that offer the kind, in their order.
void GetModeClasses(int orderKind, std::set<std::string>& classes);
// While the stock market is on: the parameters of the settings' rollover classes of the kind and of the
// extra classes (each by the order kinds it offers), then those of "EQRP_INFO" as a kind-5 class. The
// terminal answers later; false always.
bool RequestRolloverClassParams(void* unused, int rolloverKind, const std::set<std::string>* extraClasses,
                                int unused2);
