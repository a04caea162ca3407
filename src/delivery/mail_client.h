// The mail client: one channel of the host's mail library, brought up by a worker thread that retries
// until the channel is up or the client is stopped; e-mails are added on the user-interface thread.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "framework/support/worker_thread.h"
#include "delivery/worker_event.h"

// THREAD_NOTIFY kind of the mail client's events.
constexpr int kMailClientNotify = 0;
constexpr int kMailRetryPeriodMs = 10000;
constexpr int kMailStopWaitMs = 20000;

struct MAIL_CLIENT_STATE;

class CVantrel_MailClient {
public:
    CVantrel_MailClient();
    // Asks a worker to end and waits for it at most the stop wait; one that outlives the client stops
    // a channel it still brings up and touches nothing of the client.
    ~CVantrel_MailClient();
    CVantrel_MailClient(const CVantrel_MailClient&) = delete;
    CVantrel_MailClient& operator=(const CVantrel_MailClient&) = delete;

    // Brings the channel up on a worker; with the channel up or a worker there it only stops.
    void Start(const char* server, uint16_t port, const char* sender);
    void StartWithLogin(const char* server, uint16_t port, const char* login, const char* password,
                        const char* sender);
    // Stops the channel when it is up and asks a worker to end; does not wait for it. The host's
    // message window is told of the disconnection unless `silently`.
    void Stop(bool silently = false);
    // The library's result; 0 with string 4084 naming `to` in the error buffer while the channel is
    // not up or a worker still runs, and 0 with the reason when an address holds a control character.
    // The subject goes with each run of control characters as one blank.
    int AddMessage(const char* to, const char* cc, const char* bcc, const char* subject, const char* body,
                   int option, char* error, size_t errorSize);
    // The end event of this client's worker on the user-interface thread (the module hands it over): the
    // restart rule, then the event is freed.
    void OnNotify(WORKER_EVENT* event);
    // Starts by the settings: plainly, with a login when authentication is on and its password is
    // known, not at all otherwise. The module's start-up and settings changes use it.
    void StartBySettings();
    // While sending by e-mail is on and the channel is not up, starts by the settings; while it is off
    // and the channel is up, stops.
    void ApplyRestartRule();

    bool IsUp() const;
    int GetChannelId() const;
    bool IsWorkerRunning();
    // Retry period and the destructor's stop wait in milliseconds (tests shorten them).
    void SetPeriods(int retryMs, int stopWaitMs);

private:
    void StartWorker(const char* server, uint16_t port, bool login, const char* user, const char* password,
                     const char* sender);

    std::shared_ptr<MAIL_CLIENT_STATE> m_state;
    CWorkerThread m_worker;
};

// The library's error handler: shows the text in the host's message window.
void OnMailError(const char* text, void* reserved);
// Enables the library's log once per process, when "ZAzevLogFile" names a file.
void EnableMailLog();
