// The benchmarks' heap, counted: pass_bench.cpp replaces the program's operator new and delete with
// Allocate and Release, each allocation carrying its size and whose it is in front of it. Every
// allocation is the module's unless a benchmark asked for the terminal's to be told apart: then those a
// thread makes while it is inside an entry of the simulated terminal (a TerminalScope) are the
// terminal's. The terminal's blocks of data-object bytes come from malloc, outside this count; the
// simulated terminal says how many it holds.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench {
namespace heap {

enum Owner : size_t { kModule = 0, kTerminal = 1 };

constexpr size_t kHeader = 16;
inline std::atomic<long long> g_live[2];
inline std::atomic<long long> g_peak[2];
// Read by every allocation once set: the owner and the peaks cost nothing to a benchmark that does not ask.
inline bool g_tellApart = false;
inline thread_local int t_insideTerminal = 0;

inline void NotePeak(size_t owner) {
    const long long live = g_live[owner];
    long long peak = g_peak[owner];
    while (live > peak && !g_peak[owner].compare_exchange_weak(peak, live)) {
    }
}

inline void* Allocate(size_t size) {
    void* block = malloc(size + kHeader);
    if (!block) throw std::bad_alloc();
    const size_t owner = g_tellApart && t_insideTerminal > 0 ? kTerminal : kModule;
    static_cast<size_t*>(block)[0] = size;
    static_cast<size_t*>(block)[1] = owner;
    g_live[owner] += static_cast<long long>(size);
    if (g_tellApart) NotePeak(owner);
    return static_cast<char*>(block) + kHeader;
}

inline void Release(void* pointer) {
    if (!pointer) return;
    size_t* block = reinterpret_cast<size_t*>(static_cast<char*>(pointer) - kHeader);
    g_live[block[1]] -= static_cast<long long>(block[0]);
    free(block);
}

// The bytes live now, and the most since the peaks were last reset.
inline long long Live(Owner owner) { return g_live[owner]; }
inline long long Peak(Owner owner) { return g_peak[owner]; }
inline void ResetPeaks() {
    for (size_t owner : {kModule, kTerminal}) g_peak[owner] = g_live[owner].load();
}

// Whether allocations inside the simulated terminal's entries are the terminal's (and the peaks kept).
inline void TellTerminalApart(bool apart) {
    g_tellApart = apart;
    ResetPeaks();
}

// While one lives on a thread that tells the terminal apart, that thread's allocations are the terminal's.
class TerminalScope {
public:
    TerminalScope() : m_counted(g_tellApart) {
        if (m_counted) ++t_insideTerminal;
    }
    ~TerminalScope() {
        if (m_counted) --t_insideTerminal;
    }
    TerminalScope(const TerminalScope&) = delete;
    TerminalScope& operator=(const TerminalScope&) = delete;

private:
    const bool m_counted;
};

}  // namespace heap
}  // namespace bench
