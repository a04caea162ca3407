// Two codes of at most 12 characters, ordered by the first alone, so that a set of pairs serves as a
// map from the first code to the second (a donor client to its trade account).
#pragma once

#include <cstring>

#include "framework/host/plugin_module.h"

struct CODE_PAIR {
    char first[13] = {};
    char second[13] = {};

    void Clear() { first[0] = second[0] = '\0'; }
    void Assign(const CODE_PAIR& other) {
        if (&other == this) return;
        SetFirst(other.first);
        SetSecond(other.second);
    }
    void SetFirst(const char* code) { CopyTextToBuffer(first, sizeof first, code); }
    void SetSecond(const char* code) { CopyTextToBuffer(second, sizeof second, code); }
    bool operator<(const CODE_PAIR& other) const { return strcmp(first, other.first) < 0; }
};
