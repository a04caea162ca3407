#include "rows.h"
// A read of the settings the check lists for this file.
int Qualified() { return CSettings::GetUseQualClients(); }
