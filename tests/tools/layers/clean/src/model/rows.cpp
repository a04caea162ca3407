#include "rows.h"
// A row that cannot be read is told through a notice, never a MessageBox( of its own.
void Read() {}
// The limit its run took, handed in; a record's static getter and a member named as a free getter are no
// reads of the settings.
int Limit(int taken, const Holder& holder) { return taken + CLimitRecord::GetLimit() + holder.GetFxLimit(); }
