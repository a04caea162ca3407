// The class combos of the FX pages: a default class first, then the host's classes a page offers, the
// configured code selected (and listed by itself when the host has no such class).
#pragma once

#include <windows.h>

#include <string>

#include "framework/host/host_records.h"

// Whether the page offers the host's class in its plain (false) or its small-lot (true) combo.
using ClassComboFilter = bool (*)(const CLASS_INFO& info, bool smallLots);

// The default class by name when the host knows it (its index as item data), else its bare code;
// then every other class the filter offers by name with its index; a configured code nothing matched
// (ignoring case) is added with item data -1. The drop-down is fitted to the longest item.
void FillClassCombo(HWND combo, const char* defaultCode, const char* configured, bool smallLots,
                    ClassComboFilter offered);
// The chosen class: a host class by its index, otherwise the entry's own text; empty without a choice.
std::string ComboClassCode(HWND combo);
