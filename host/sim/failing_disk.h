// A disk that fails under one folder, as the terminal's machine sees it when the disk fills, turns
// read-only or loses the folder. File permissions do not stop a process that runs as root and mounting a
// small file system needs privileges, so the disk is failed where a program meets it: the file
// functions a module imports from kernel32 are redirected, for as long as the object lives, to ones that
// fail writes under the folder with the system's own errors. Reads and every other folder are served by
// the real functions.
//
// The module is the real DLL in the terminal (PluginHost::Module()) or, for unit tests, the test program
// itself (nullptr), whose module code calls the same imports.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

enum class DiskFault {
    // Files can be opened and made, but no more than `freeBytes` more reach the disk: the write that
    // meets the end of the room stores what fits and answers success with the shorter count, a write with
    // no room left fails with ERROR_DISK_FULL; a profile write that grows its file past the room leaves
    // the file cut where the room ended and fails.
    Full,
    // Every write, new file, move, copy and removal into the folder fails with ERROR_ACCESS_DENIED.
    ReadOnly,
    // The same, with ERROR_PATH_NOT_FOUND.
    FolderRemoved,
    // Writes reach the files, but every flush of a file under the folder fails with ERROR_IO_DEVICE, as a
    // disk whose cache cannot be written out answers.
    FlushFails,
    // Nothing fails, but a power cut would lose what no flush took to the disk: the disk remembers each
    // file under the folder as its last flush left it (AfterPowerCut). A move takes the moved file's
    // flushed bytes along, as a move written through does.
    LosesUnflushed,
};

class FailingDisk {
public:
    FailingDisk(HMODULE module, const std::string& folder, DiskFault fault, uint64_t freeBytes = 0);
    ~FailingDisk();
    FailingDisk(const FailingDisk&) = delete;
    FailingDisk& operator=(const FailingDisk&) = delete;

    // The writes it failed (each call of a write function that it made fail or cut).
    int FailedWrites() const;
    // LosesUnflushed: the file's bytes as its last flush left them, which is all a power cut leaves of it
    // (empty for a file never flushed).
    std::string AfterPowerCut(const std::string& path) const;
    // While held, every flush of a file under the folder waits (as a slow disk keeps it) until they are let
    // go; how many wait now.
    void HoldFlushes(bool hold);
    int FlushesHeld() const;

private:
    HMODULE m_module;
};
