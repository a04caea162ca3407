// Files that another program holds without letting them be read (a backup, a virus scan), each for a time
// of its own on one clock: the waits of the module's reader of the files users hand it (user_file.h), which
// this clock takes instead of sleeping them, and the time the test lets pass. A test holds a file for
// seconds in no time, and a file held without a time stays held until the test lets it go.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "framework/support/user_file.h"

class HeldFiles {
public:
    HeldFiles() {
        user_file_testing::SetHeldFileWait([this](DWORD ms) { Wait(ms); });
    }
    ~HeldFiles() {
        user_file_testing::SetHeldFileWait(nullptr);
        ReleaseAll();
    }
    HeldFiles(const HeldFiles&) = delete;
    HeldFiles& operator=(const HeldFiles&) = delete;

    // Holds the file from now until the reader has waited `seconds` more; with 0, until the test lets it go.
    void Hold(const std::string& path, double seconds = 0) {
        HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(handle, INVALID_HANDLE_VALUE) << path;
        std::lock_guard<std::mutex> guard(m_lock);
        m_held.push_back({path, handle, seconds > 0 ? m_waitedMs + seconds * 1000 : -1});
    }
    void Release(const std::string& path) {
        std::lock_guard<std::mutex> guard(m_lock);
        for (Held& held : m_held) {
            if (held.path == path) Close(held);
        }
    }
    void ReleaseAll() {
        std::lock_guard<std::mutex> guard(m_lock);
        for (Held& held : m_held) Close(held);
    }
    bool IsHeld(const std::string& path) {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const Held& held : m_held) {
            if (held.path == path && held.handle != INVALID_HANDLE_VALUE) return true;
        }
        return false;
    }
    // Time passing without a reading, as between two passes of the terminal: each hold that ends by then
    // ends.
    void Pass(double seconds) { Wait(static_cast<DWORD>(seconds * 1000)); }
    // The seconds the reader has waited, and that passed, since the clock started.
    double Waited() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_waitedMs / 1000;
    }

private:
    struct Held {
        std::string path;
        HANDLE handle;
        double untilMs;  // -1: until the test lets it go
    };
    // The reader's wait: the clock moves on, and each hold that ends by then ends.
    void Wait(DWORD ms) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_waitedMs += ms;
        for (Held& held : m_held) {
            if (held.untilMs >= 0 && held.untilMs <= m_waitedMs) Close(held);
        }
    }
    static void Close(Held& held) {
        if (held.handle != INVALID_HANDLE_VALUE) CloseHandle(held.handle);
        held.handle = INVALID_HANDLE_VALUE;
    }

    std::mutex m_lock;
    double m_waitedMs = 0;
    std::vector<Held> m_held;
};
