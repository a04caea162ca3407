#include "rows.h"
#include "closing/close.h"
#include "hostsim.h"
#include "nowhere.h"
// A row that cannot be read is told through a notice, never a MessageBox( of its own.
void Read() { CFrontClient::ShowMessage("x", 3, 1); }
int Limit() { return CLimits::GetLimit(); }
