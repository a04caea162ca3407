// The closing's own registry of its staged requests, each holding a client's closing orders until the
// host has answered the kills in their way. The module keeps one and hands its replies to it; the
// closing ports point at it.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "closing/orders/close_request.h"

class CVantrel_CloseRequests {
public:
    // The new request's id.
    int32_t Add(const CLOSE_REQUEST_CLIENTS& clients, const std::set<std::string>& reportedClasses);
    // Destroys every request; those still holding orders report them first.
    void Clear();
    // Every still-pending cancellation under its client, requests in list order; true when any.
    bool CollectPendingCancels(std::map<FIRM_CLIENT, std::list<CLOSE_PENDING_CANCEL>>& pending) const;
    // The host's reply to a transaction that no rollover order sent: each request hears it in turn, then
    // the closing's windows through event kEventTransReply (the result window counts its rejections).
    void TakeReply(int requestId, int status);

private:
    std::list<std::unique_ptr<CVantrel_CloseRequest>> m_requests;
};
