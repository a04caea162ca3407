#pragma once
#include "framework/support/settings.h"
// A section of the settings, the settings object made of it and a free getter of the section; a record
// that is no section.
class CLimits {
public:
    static int GetLimit();
};
class CTheSettings : public CSettings,
                     public CLimits {
public:
    static CTheSettings* One();
};
class CLimitRecord {
public:
    static int GetLimit();
};
int GetFxLimit();
