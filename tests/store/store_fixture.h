// A store of the test's own in place of the module's, which the test hands to the code under test: there
// it finds the margin rows and the firms' portfolio currencies the test puts into it.
#pragma once

#include "store/storage_controller.h"

class TestStore : public CVantrel_StorageController {
public:
    // The stored row of the key, made when it is not there yet.
    CVantrel_MarginRow& Row(const char* firm, const char* client, const char* tag = "", int kind = 0) {
        return *FindOrCreateMarginRow(firm, client, tag, kind, -1, true);
    }
};
