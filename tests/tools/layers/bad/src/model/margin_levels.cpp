/*
 * Passes on two settings, asking CSettings again at each call.
 */
#include "rows.h"
int Qualified() { return CSettings::GetUseQualClients(); }
const char* Cross() { return CSettings::GetCurrencyForCrossRate(); }
