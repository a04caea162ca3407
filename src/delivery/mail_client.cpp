/*
 * Keeps one channel of the mail library up by means of a worker thread and hands e-mails to that
 * channel. A start copies the connection data into parameters of the worker's own, and the worker
 * tries until the channel is up or it is told to stop. Client and worker meet only in the shared
 * state: the up flag and the channel id change together under its lock. When the worker ends it
 * posts an event, which comes back through OnNotify to the restart rule, so a start, a stop and a
 * settings change all settle there. E-mails are refused while a worker runs.
 */
#include "delivery/mail_client.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "framework/host/module_identity.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/host/text_utils.h"
#include "framework/support/logger.h"
#include "framework/support/notices.h"
#include "platform/zazev.h"
#include "resources/resource.h"
#include "settings/file_only_values.h"
#include "settings/notice_channels.h"


namespace {

const char kMailLabel[] = "ZAzev";
std::atomic<bool> g_mailLogEnabled{false};

void MailClientShow(const char* text, int kind, bool fromWorker) {
    PostNotice(text, kind, kNoticeFlagClear, kModuleCaption, kMailLabel, fromWorker);
}

// A null text counts as empty and so holds none. The cast keeps characters above 127 from reaching
// the check as negative numbers.
bool HoldsControlCharacter(const char* text) {
    for (const char* c = text ? text : ""; *c; ++c) {
        if (IsControlCharacter(static_cast<unsigned char>(*c))) return true;
    }
    return false;
}

}  // namespace

// What the client and its worker share; the worker keeps its own reference. The client wakes the
// worker when it stops it.
struct MAIL_CLIENT_STATE : WORKER_SIGNALS {
    MAIL_CLIENT_STATE() : WORKER_SIGNALS(kMailStopWaitMs) {}

    // Guards the pair of the up flag and the channel id whenever either changes.
    std::mutex lock;
    // Atomic because IsUp, GetChannelId and the worker's loop read them without the lock. Such a
    // read sees one of the two, not a matching pair.
    std::atomic<int> up{0};
    std::atomic<int> channelId{-1};
    // The worker posted its end event and is about to end.
    std::atomic<bool> finished{false};
    // The client is gone: a channel the worker still brings up has no owner and is stopped.
    std::atomic<bool> orphaned{false};
    std::atomic<int> retryMs{kMailRetryPeriodMs};
};

namespace {

struct MAIL_THREAD_PARAMS {
    std::shared_ptr<MAIL_CLIENT_STATE> state;
    std::string server;
    uint16_t port = 0;
    std::string sender;
    bool login = false;
    std::string user;
    std::string password;
    std::string connected;
    WORKER_EVENT_TARGET target;
};

// Runs on the worker thread and works only with its parameters and the shared state, since the
// client may be gone before it ends.
void MailClientRunWorker(MAIL_THREAD_PARAMS& params) {
    MAIL_CLIENT_STATE& state = *params.state;
    bool first = true;
    while (state.running && !state.up) {
        // The first try goes at once, each later one after the retry period. A stop during the
        // wait ends the loop here instead of after the full period.
        if (!first && !state.WaitWhileRunning(state.retryMs)) break;
        first = false;
        char error[kZazevErrorSize] = {};
        int id = state.channelId;
        // The id is -1 at the first try and again after each failed one, so every retry creates a
        // channel and sets its error handler anew.
        if (id < 0) {
            if (!YMLCreateId(&id, error) && error[0]) MailClientShow(error, kNoticeError, true);
            YMLSetErrorHandlerIdEx(id, OnMailError, error);
            state.channelId = id;
        }
        const int up = params.login ? YMLStartIdEx(id, params.server.c_str(), params.port, params.user.c_str(),
                                                   params.password.c_str(), params.sender.c_str(), error)
                                    : YMLStartId(id, params.server.c_str(), params.port, params.sender.c_str(), error);
        if (up) {
            // The buffer now holds the success text, so the one call below shows either this or
            // the library's error.
            CopyTextToBuffer(error, sizeof error, params.connected.c_str());
        } else {
            YMLStopId(id);
        }
        {
            // Flag and id change under one lock, so Stop cannot take the flag of one state with
            // the id of another.
            std::lock_guard<std::mutex> guard(state.lock);
            state.up = up ? 1 : 0;
            state.channelId = up ? id : -1;
        }
        // After a stop request the outcome is no longer announced.
        if (state.running) MailClientShow(error, up ? kNoticeInformation : kNoticeError, true);
    }
    // With the client destroyed nobody else could stop a channel that came up late, so the worker
    // does it before it ends.
    if (state.orphaned && state.up) {
        std::lock_guard<std::mutex> guard(state.lock);
        YMLStopId(state.channelId);
        state.up = 0;
        state.channelId = -1;
    }
    // Set before the event goes out, so that the receiver of the event already finds it set and
    // IsWorkerRunning waits for the thread instead of reporting it as running.
    state.finished = true;
    PostWorkerEvent(params.target, kMailClientNotify, 0, 0, nullptr);
}

}  // namespace

void OnMailError(const char* text, void* reserved) {
    if (text) MailClientShow(text, kNoticeError, true);
}

// Without a file name the flag stays false, so the next start of a worker looks at the setting
// again.
void EnableMailLog() {
    if (g_mailLogEnabled) return;
    const char* file = CVantrel_FileOnlyValues::GetZAzevLogFile();
    if (!file || !file[0]) return;
    LogEnableEx(file, CVantrel_FileOnlyValues::GetZAzevLogLevel(),
                CVantrel_FileOnlyValues::GetZAzevEnableLogRotation() ? 1 : 0,
                CVantrel_FileOnlyValues::GetZAzevLogDepth());
    g_mailLogEnabled = true;
}

// m_state is declared before m_worker in the class and is therefore built first, which the
// worker's constructor argument needs.
CVantrel_MailClient::CVantrel_MailClient() : m_state(std::make_shared<MAIL_CLIENT_STATE>()), m_worker(*m_state) {}

CVantrel_MailClient::~CVantrel_MailClient() {
    // Has to precede the stop request: a worker that left its loop with the channel up could
    // otherwise test the flag before it is set and leave the channel running.
    m_state->orphaned = true;
    m_worker.AskToStop();
    if (!m_worker.WaitForEnd(static_cast<DWORD>(m_state->stopWaitMs.load()))) {
        LogWrite(1, "CVantrel_MailClient::~CVantrel_MailClient", __LINE__,
                 "The mail client's worker outlives the client");
    }
}

bool CVantrel_MailClient::IsUp() const { return m_state->up != 0; }
int CVantrel_MailClient::GetChannelId() const { return m_state->channelId; }

// Without a thread the answer is false at once. While the worker is still at work the wait is 0
// and only polls; after its end event it may block up to the stop wait.
bool CVantrel_MailClient::IsWorkerRunning() {
    if (!m_worker.HasThread()) return false;
    // A worker that sent its end event is about to end: its event may arrive first.
    const DWORD wait = m_state->finished ? static_cast<DWORD>(m_state->stopWaitMs.load()) : 0;
    return !m_worker.WaitForEnd(wait);
}

void CVantrel_MailClient::SetPeriods(int retryMs, int stopWaitMs) {
    // Zero and negative values leave the period as it was.
    if (retryMs > 0) m_state->retryMs = retryMs;
    if (stopWaitMs > 0) m_state->stopWaitMs = stopWaitMs;
}

void CVantrel_MailClient::Start(const char* server, uint16_t port, const char* sender) {
    if (!server || !sender) return;
    StartWorker(server, port, false, "", "", sender);
}

void CVantrel_MailClient::StartWithLogin(const char* server, uint16_t port, const char* login, const char* password,
                                         const char* sender) {
    if (!server || !login || !password || !sender) return;
    StartWorker(server, port, true, login, password, sender);
}

void CVantrel_MailClient::StartWorker(const char* server, uint16_t port, bool login, const char* user,
                                      const char* password, const char* sender) {
    EnableMailLog();
    // A start on top of a running worker only stops it. That worker's end event then reaches
    // ApplyRestartRule, which starts again with the settings of that moment if sending is on and
    // the channel is down.
    if (IsUp() || IsWorkerRunning()) {
        Stop();
        return;
    }
    auto params = std::make_shared<MAIL_THREAD_PARAMS>();
    params->state = m_state;
    params->server = server;
    params->port = port;
    params->sender = sender;
    params->login = login;
    params->user = user;
    params->password = password;
    // The text and the event target are taken here, on the calling thread, and travel to the
    // worker in its parameters.
    params->connected = LoadResString(IDS_SMTP_CONNECTED);
    params->target = GetWorkerEventTarget();
    // Left at true from the previous worker, this would make IsWorkerRunning wait the whole stop
    // wait for the new one.
    m_state->finished = false;
    // The lambda holds its own reference to the parameters, so they live as long as the worker
    // needs them.
    if (!m_worker.Start(std::string("ZAzevClient (") + QueryPluginName(false) + ")",
                        [params] { MailClientRunWorker(*params); })) {
        LogWrite(1, "CVantrel_MailClient::StartWorker", __LINE__, "No worker thread (error %lu)", GetLastError());
    }
}

void CVantrel_MailClient::Stop(bool silently) {
    // Comes before the test of the up flag, so that a worker still trying is stopped even though
    // there is no channel to take down.
    m_worker.AskToStop();
    int id = -1;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        if (!m_state->up) return;
        id = m_state->channelId;
        // Id and flag are cleared under the lock and the library is called after it is released. A
        // second Stop finds the flag at 0 and returns, so the same id is not stopped twice.
        m_state->channelId = -1;
        m_state->up = 0;
    }
    YMLStopId(id);
    if (!silently) MailClientShow(LoadResString(IDS_SMTP_DISCONNECTED).c_str(), kNoticeWarning, false);
}

int CVantrel_MailClient::AddMessage(const char* to, const char* cc, const char* bcc, const char* subject,
                                    const char* body, int option, char* error, size_t errorSize) {
    if (IsWorkerRunning() || !IsUp()) {
        char text[1024];
        snprintf(text, sizeof text, LoadResString(IDS_MAIL_NOT_CONNECTED).c_str(), to ? to : "");
        CopyTextToBuffer(error, errorSize, text);
        return 0;
    }
    // A line end in a header would start a header of its own (a copy to anyone): an address that holds
    // one is no address, and the subject is free text.
    for (const char* list : {to, cc, bcc}) {
        if (!HoldsControlCharacter(list)) continue;
        const std::string shown = CleanControlCharacters(list);
        CopyTextToBuffer(error, errorSize, FormatResText(IDS_MAIL_ADDRESS_CONTROL, shown.c_str()).c_str());
        return 0;
    }
    const std::string cleanSubject = CleanControlCharacters(subject ? subject : "");
    // The library writes up to its own buffer size; the caller's buffer may be smaller.
    char libraryError[kZazevErrorSize] = {};
    // A null subject goes on as null, not as the empty string made for cleaning it.
    const int result = YMLAddMsgIdEx(m_state->channelId, to, cc, bcc, subject ? cleanSubject.c_str() : nullptr, body,
                                     static_cast<int64_t>(option), libraryError, 0);
    CopyTextToBuffer(error, errorSize, libraryError);
    return result;
}

void CVantrel_MailClient::StartBySettings() {
    if (!CVantrel_NoticeChannels::GetUseSmtpServerAuth()) {
        Start(CVantrel_NoticeChannels::GetSmtpServerUrl(), CVantrel_NoticeChannels::GetSmtpServerPort(),
              CVantrel_NoticeChannels::GetSmtpSenderAddress());
    } else if (CVantrel_NoticeChannels::IsSmtpServerPwdKnown()) {
        StartWithLogin(CVantrel_NoticeChannels::GetSmtpServerUrl(), CVantrel_NoticeChannels::GetSmtpServerPort(),
                       CVantrel_NoticeChannels::GetSmtpServerLogin(), CVantrel_NoticeChannels::GetSmtpServerPwd(),
                       CVantrel_NoticeChannels::GetSmtpSenderAddress());
    }
}

// Also catches a channel that a worker brought up after Stop had found nothing to stop: with
// sending off, the worker's end event leads here and the channel goes down.
void CVantrel_MailClient::ApplyRestartRule() {
    const bool sending = CVantrel_NoticeChannels::GetSendMCByEMail() != 0;
    if (sending && !IsUp()) {
        StartBySettings();
    } else if (!sending && IsUp()) {
        Stop();
    }
}

// Takes ownership of the event. A null event does nothing, and an event number other than 0 is
// just freed.
void CVantrel_MailClient::OnNotify(WORKER_EVENT* event) {
    if (event && event->event == 0) ApplyRestartRule();
    delete event;
}
