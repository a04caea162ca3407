// The transaction text of an order in its form (rollover/common/trans_forms.h finds the form): what
// every rollover's orders are sent with.
#pragma once

#include <cstddef>
#include <string>

class CVantrel_MoveOrder;
class CVantrel_StorageController;
struct TRANS_INFO;

// The transaction text of an order in a form: NAME=value pairs, each followed by ";" in file mode and
// by "[]|" for the host's send service. False (the output empty, the reason in `error`) when the text
// does not fit or a value holds the separator, which would add fields of its own. The first order of a
// follow-up is the one `storage` keeps (null: none is found).
bool BuildTransText(const TRANS_INFO& form, CVantrel_MoveOrder& order, CVantrel_StorageController* storage,
                    bool fileMode, char* out, size_t size, std::string* error);
