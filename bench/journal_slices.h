// The journal's work that passes leave to the terminal's thread between them (its entries turned into the
// terminal's fields, a fold's start), run as that thread runs it: the thread's messages handled, the
// journal's timer among them, until none of that work is due. What it cost is counted from the journal's
// own report of each slice.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>

#include "bench_support.h"
#include "store/storage_controller.h"

namespace bench {

// A slice past its few milliseconds: one call of the terminal's took the rest (its list object growing).
constexpr double kLongSliceSeconds = 0.02;

struct JournalSlices {
    int slices = 0;          // run by the timer between passes
    size_t turned = 0;       // entries they turned into the terminal's fields
    double longest = 0;      // the longest slice that started no fold, wall clock
    int overLong = 0;        // slices that started no fold and took over kLongSliceSeconds
    int folds = 0;           // folds a slice started
    double longestFold = 0;  // the longest slice that started a fold (the list's copy in it), wall clock
    int inPass = 0;          // times a pass did that work itself, the slices given no time
    double longestInPass = 0;
    double cpu = 0;          // processor time of the thread while the slices ran

    void Note(double seconds, size_t turnedNow, bool foldStarted, bool byPass) {
        turned += turnedNow;
        if (byPass) {
            ++inPass;
            longestInPass = std::max(longestInPass, seconds);
            return;
        }
        ++slices;
        if (foldStarted) {
            ++folds;
            longestFold = std::max(longestFold, seconds);
        } else {
            longest = std::max(longest, seconds);
            overLong += seconds > kLongSliceSeconds;
        }
    }
    void Add(const JournalSlices& other) {
        slices += other.slices;
        turned += other.turned;
        longest = std::max(longest, other.longest);
        overLong += other.overLong;
        folds += other.folds;
        longestFold = std::max(longestFold, other.longestFold);
        inPass += other.inPass;
        longestInPass = std::max(longestInPass, other.longestInPass);
        cpu += other.cpu;
    }
};

// Handles the thread's messages until the journal's slices are no longer due; their processor time goes
// to `slices`.
inline void RunJournalSlices(CVantrel_StorageController& storage, JournalSlices* slices) {
    const double start = ThreadCpuSeconds();
    while (storage.JournalSlicesDue()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }
    slices->cpu += ThreadCpuSeconds() - start;
}

}  // namespace bench
