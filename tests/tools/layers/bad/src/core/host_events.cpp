/*
 * Answers host codes and requests by comparing plain numbers, and fires an event by number too.
 */
#include "framework/host/host_api.h"
int Module::OnHostEvent(int code, void* a, void* b, void* c) {
    switch (code) {
        case 16: return 1;
        default: break;
    }
    // Code 16 has already returned 1; 17 gives 0 and any other code 1.
    return code != 17;
}
int Module::OnHostRequest(int requestId, int* buffer, int size)
{
    return 17237 == requestId;
}
bool OnReply(void* subscriber, int event, INT_PTR a, INT_PTR, INT_PTR) { return event == 1010; }
void Send() { FireEvent(1018, 0, 0, 0); }
