#pragma once
// The terminal's options: the base of the settings object.
class CSettings {
public:
    static int GetUseQualClients();
    static const char* GetCurrencyForCrossRate();
};
