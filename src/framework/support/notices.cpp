/*
 * Routes each notice to a replaceable sink or the terminal's window, and separately remembers
 * which keys were already said.
 */
#include "framework/support/notices.h"

#include <atomic>
#include <set>

#include "framework/host/front_client.h"

namespace {

std::atomic<NoticeSink> g_noticeSink{nullptr};
std::set<std::string> g_saidLines;

}  // namespace

NoticeSink SetNoticeSink(NoticeSink sink) { return g_noticeSink.exchange(sink); }

void PostNotice(const NOTICE& notice) {
    // Loaded once, so the pointer tested is the one called even if SetNoticeSink swaps it
    // meanwhile.
    if (NoticeSink sink = g_noticeSink.load()) {
        sink(notice);
        return;
    }
    ShowNoticeInMessageWindow(notice);
}

void PostNotice(const char* text, int kind, int flag, const char* source, const char* label,
                bool fromWorker) {
    // The notice borrows the caller's pointers; a sink that keeps the line must copy the texts.
    PostNotice(NOTICE{text, kind, flag, source, label, fromWorker});
}

void ShowNoticeInMessageWindow(const NOTICE& notice) {
    CFrontClient::ShowMessage(notice.text, notice.kind, notice.flag, notice.source, notice.label,
                              notice.fromWorker);
}

bool FirstTimeSaid(const std::string& key) { return g_saidLines.insert(key).second; }

void ForgetSaidLines() { g_saidLines.clear(); }
