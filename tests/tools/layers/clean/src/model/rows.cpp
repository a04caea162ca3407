#include "rows.h"
// A row that cannot be read is told through a notice, never a MessageBox( of its own.
void Read() {}
