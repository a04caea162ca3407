// A notice sink that keeps every notice it is given, installed while the recorder lives: what code
// below the dialogs told the user, with no message window in the way.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "framework/support/notices.h"
#include "hostsim.h"

class NoticeRecorder {
public:
    // A notice kept as the simulated terminal keeps a line of its message window.
    using Line = HostMessageLine;

    NoticeRecorder() {
        Lines().clear();
        m_previous = SetNoticeSink(Record);
    }
    ~NoticeRecorder() { SetNoticeSink(m_previous); }
    NoticeRecorder(const NoticeRecorder&) = delete;
    NoticeRecorder& operator=(const NoticeRecorder&) = delete;

    std::vector<Line> Taken() const {
        std::lock_guard<std::mutex> guard(Lock());
        return Lines();
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(Lock());
        Lines().clear();
    }

private:
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    static std::vector<Line>& Lines() {
        static std::vector<Line> lines;
        return lines;
    }
    static void Record(const NOTICE& notice) {
        std::lock_guard<std::mutex> guard(Lock());
        Lines().push_back({notice.text ? notice.text : "", notice.kind, notice.flag, notice.source ? notice.source : "",
                           notice.label ? notice.label : "", notice.fromWorker});
    }

    NoticeSink m_previous = nullptr;
};
