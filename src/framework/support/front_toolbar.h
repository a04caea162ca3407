// The module's toolbar in the host's frame: a toolbar control that the module creates under a host
// window and hands to the host as a band, known to the host by an identifier of the module's choosing.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "framework/host/host_api.h"

// One button as the application describes it: the control's own button record, then its text.
struct TOOLBAR_BUTTON {
    TBBUTTON button;
    std::string text;
};
static_assert(sizeof(TBBUTTON) == 32, "toolbar button record");

class CFrontToolbar {
public:
    // The images are copied into the toolbar's own list in order: an image's index is its position.
    CFrontToolbar(const HOST_TOOLBAR_ID& id, int imageSize, const HICON* icons, int count);
    virtual ~CFrontToolbar();
    CFrontToolbar(const CFrontToolbar&) = delete;
    CFrontToolbar& operator=(const CFrontToolbar&) = delete;

    // The image list the host makes for its dark theme (host entry 224); the host's, never destroyed here.
    HIMAGELIST LoadDarkImageList(HINSTANCE module, int resourceId, int a, int b);
    // Creates the control under the host's toolbar parent and hands it to the host; false when the
    // control cannot be created.
    bool Create(const char* caption, const TOOLBAR_BUTTON* buttons, int count);
    // By local command id unless the flag says the id is the host's; an id without a host id is ignored.
    void CheckButton(int commandId, bool isHostId, bool checked);
    void SetButtonImage(int commandId, bool isHostId, int imageIndex);
    // Takes the band back from the host and destroys the control and the image list.
    void Destroy();

    // True once the band was taken back; the destructor then leaves the host alone.
    bool IsDestroyed() const { return m_destroyed; }
    HWND GetWindow() const { return m_window; }
    HIMAGELIST GetImageList() const { return m_imageList; }

private:
    int HostCommandId(int commandId, bool isHostId) const;

    HOST_TOOLBAR_ID m_id;
    HIMAGELIST m_imageList = nullptr;
    HIMAGELIST m_darkImageList = nullptr;
    HWND m_window = nullptr;
    bool m_destroyed = false;
};

// The descriptor the host takes with a band: the caption cut to 127 characters, the control and its size.
void FillToolbarDescriptor(HOST_TOOLBAR_DESC* descriptor, const char* caption, HWND toolbar, int width, int height);
