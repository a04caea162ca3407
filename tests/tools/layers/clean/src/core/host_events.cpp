// Codes by their names pass, and numbers that are no event's are not taken for one: another value's
// switch or comparison, a declaration's parameter, comments and texts.
#include "framework/host/host_api.h"
#include "framework/support/event_bus.h"

class Module {
public:
    int OnHostEvent(int code, void* a, void* b, void* c);
    int OnHostRequest(int requestId, int* buffer, int size);
    int Status(int status);
};

int Module::Status(int code) {
    switch (code) {
        case 3: return 1;  /* case 16: */
        default: return code == 13 ? 1 : 0;
    }
}

int Module::OnHostEvent(int code, void* a, void*, void*) {
    const char* text = "case 16: and code == 17";
    switch (code) {
        case kHostEventPassStarted: {
            int kind = a ? 2 : 1;
            switch (kind) {
                case 1: break;
                default: return 2;
            }
            return FireEvent(kEventTransReply, 0, 0, 0);
        }
        default: break;
    }
    // code == 17
    return code == kHostEventPassStopped && text[0] == 99;
}

int Module::OnHostRequest(int requestId, int* buffer, int size)
{
    return requestId == kRequestQuickCommands && size == 24 && buffer[0] != 0;
}

int Count(int code) { return code == 4 ? 1 : 0; }

bool OnTransReply(void* subscriber, int eventId, intptr_t a, intptr_t, intptr_t) {
    return eventId == kEventTransReply && a == 5 && subscriber;
}
