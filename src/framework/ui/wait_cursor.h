// The wait cursor while a long step runs on the user-interface thread.
#pragma once

#include <windows.h>

// Shows the wait cursor until the end of the scope, then restores the cursor it found, however the
// scope ends.
class WaitCursor {
public:
    WaitCursor() : m_previous(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(m_previous); }
    // The cursor found, for a while (a message box), and the wait cursor again.
    void Pause() { SetCursor(m_previous); }
    void Resume() { SetCursor(LoadCursor(nullptr, IDC_WAIT)); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_previous;
};
