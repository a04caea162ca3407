// The transaction forms of rollover orders and the transaction text of an order in its form: what every
// rollover's orders are sent with, and what a class's order kinds are judged by.
#pragma once

#include <cstddef>
#include <string>

class CVantrel_MoveOrder;
class CVantrel_StorageController;
struct TRANS_INFO;

// The form flags a transaction kind requires, and its form number through the pointer for kinds that
// have one.
int GetTransFormFlags(int transKind, int* formNumber);
// The first transaction of the class for the kind; negative when none.
int FindTransFormIndex(int classIndex, int transKind);

// The transaction text of an order in a form: NAME=value pairs, each followed by ";" in file mode and
// by "[]|" for the host's send service. False (the output empty, the reason in `error`) when the text
// does not fit or a value holds the separator, which would add fields of its own. The first order of a
// follow-up is the one `storage` keeps (null: none is found).
bool BuildTransText(const TRANS_INFO& form, CVantrel_MoveOrder& order, CVantrel_StorageController* storage,
                    bool fileMode, char* out, size_t size, std::string* error);
