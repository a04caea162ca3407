// The headers nearly every unit of the module, the simulated terminal and the tests reads: compiled
// once per build into a precompiled header instead of once per unit. Only system and standard headers
// belong here; a project header would make every unit rebuild when it changes.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>
