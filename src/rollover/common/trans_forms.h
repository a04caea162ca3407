// The transaction forms of rollover orders: what a class's order kinds are judged by and what every
// rollover's orders are written in.
#pragma once

// The form flags a transaction kind requires, and its form number through the pointer for kinds that
// have one.
int GetTransFormFlags(int transKind, int* formNumber);
// The first transaction of the class for the kind; negative when none.
int FindTransFormIndex(int classIndex, int transKind);
