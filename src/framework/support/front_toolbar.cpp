/*
 * Puts a toolbar control into the host's frame and takes it out again. The constructor copies the
 * icons into an image list; Create builds the control on that list, measures it and hands the host
 * a filled descriptor under m_id, the id Destroy later takes the band back by. LoadDarkImageList
 * belongs before Create, which attaches to the window whatever dark list is held at that moment.
 * Later button changes go through HostCommandId, since the control's buttons are addressed by host
 * command ids.
 */
#include "framework/support/front_toolbar.h"

#include <cstring>
#include <vector>

#include "framework/host/front_client.h"
#include "framework/host/plugin_module.h"
#include "framework/support/logger.h"
#include "platform/vazozu.h"

namespace {
constexpr DWORD kToolbarStyle = 0x56001944;
}

void FillToolbarDescriptor(HOST_TOOLBAR_DESC* descriptor, const char* caption, HWND toolbar, int width, int height) {
    // Fields not set below stay zero, and a null or empty caption leaves an empty text in the
    // descriptor.
    memset(descriptor, 0, sizeof *descriptor);
    descriptor->size = sizeof *descriptor;
    descriptor->mask = 0x7F;
    if (caption && caption[0]) CopyTextToBuffer(descriptor->caption, sizeof descriptor->caption, caption);
    descriptor->toolbar = toolbar;
    descriptor->value144 = 1;
    descriptor->value148 = 1;
    descriptor->value152 = 20;
    descriptor->height = height;
    descriptor->width = width;
    descriptor->value164 = 1;
}

CFrontToolbar::CFrontToolbar(const HOST_TOOLBAR_ID& id, int imageSize, const HICON* icons, int count) : m_id(id) {
    // The grow step is at least 1, so a toolbar without icons still asks for a list that can grow.
    m_imageList = ImageList_Create(imageSize, imageSize, ILC_COLOR32 | ILC_MASK, 0, count > 0 ? count : 1);
    if (!m_imageList || !icons) return;
    for (int i = 0; i < count; ++i) ImageList_ReplaceIcon(m_imageList, -1, icons[i]);
}

CFrontToolbar::~CFrontToolbar() {
    if (!m_destroyed) Destroy();
}

HIMAGELIST CFrontToolbar::LoadDarkImageList(HINSTANCE module, int resourceId, int a, int b) {
    m_darkImageList = CallHost<host_entry::LoadToolbarImageList>(module, resourceId, a, b);
    return m_darkImageList;
}

bool CFrontToolbar::Create(const char* caption, const TOOLBAR_BUTTON* buttons, int count) {
    m_window = CreateWindowExA(0, TOOLBARCLASSNAMEA, nullptr, kToolbarStyle, 0, 0, 0, 0,
                               CFrontClient::GetHostWindow(2), nullptr, GetPluginInstance(), nullptr);
    if (!m_window) return false;
    SetPropA(m_window, ycontrols::themes::GetDarkImageListPropName(), m_darkImageList);
    // The control has to know the size of the button record before any button is added.
    SendMessageA(m_window, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageA(m_window, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_imageList));
    SendMessageA(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);

    std::vector<TBBUTTON> copies;
    for (int i = 0; buttons && i < count; ++i) {
        TBBUTTON copy = buttons[i].button;
        // The text pointer goes into the copy, so the caller's record stays unchanged. It points
        // into the caller's string, which outlives the send below; a button with an empty text
        // keeps the iString it came with.
        if (!buttons[i].text.empty()) copy.iString = reinterpret_cast<INT_PTR>(buttons[i].text.c_str());
        copies.push_back(copy);
    }
    if (!copies.empty()) {
        SendMessageA(m_window, TB_ADDBUTTONSA, copies.size(), reinterpret_cast<LPARAM>(copies.data()));
    }
    SendMessageA(m_window, TB_AUTOSIZE, 0, 0);

    // Measured only after the buttons are in and sized, because the result becomes the band's
    // width and height.
    SIZE size = {};
    SendMessageA(m_window, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
    HOST_TOOLBAR_DESC descriptor;
    FillToolbarDescriptor(&descriptor, caption, m_window, size.cx, size.cy);
    // Hosts differ in what they answer here; the band is theirs to show, so the answer is only logged.
    const int added = CFrontClient::AddToolbar(m_id, &descriptor);
    LogWrite(2, "CFrontToolbar::Create", __LINE__, "The host answered %d to the toolbar band", added);
    CFrontClient::ApplyToolbarTheme(m_window);
    return true;
}

int CFrontToolbar::HostCommandId(int commandId, bool isHostId) const {
    if (isHostId) return commandId;
    // Without the module object the answer is -1, which the callers drop by their test for id >=
    // 0.
    return g_pluginModule ? g_pluginModule->LocalIdToHostId(commandId) : -1;
}

void CFrontToolbar::CheckButton(int commandId, bool isHostId, bool checked) {
    const int id = HostCommandId(commandId, isHostId);
    if (id >= 0 && m_window) SendMessageA(m_window, TB_CHECKBUTTON, id, MAKELPARAM(checked ? TRUE : FALSE, 0));
}

void CFrontToolbar::SetButtonImage(int commandId, bool isHostId, int imageIndex) {
    const int id = HostCommandId(commandId, isHostId);
    if (id >= 0 && m_window) SendMessageA(m_window, TB_CHANGEBITMAP, id, imageIndex);
}

void CFrontToolbar::Destroy() {
    // Keeps the destructor from taking the band back a second time.
    m_destroyed = true;
    const int removed = CFrontClient::RemoveToolbar(m_id);
    LogWrite(2, "CFrontToolbar::Destroy", __LINE__, "The host answered %d to the toolbar band's removal", removed);
    if (m_window) {
        // A window's properties have to be removed before it is destroyed; the dark list itself is
        // left alone.
        RemovePropA(m_window, ycontrols::themes::GetDarkImageListPropName());
        DestroyWindow(m_window);
    }
    m_window = nullptr;
    if (m_imageList) {
        ImageList_Remove(m_imageList, -1);
        ImageList_Destroy(m_imageList);
    }
    m_imageList = nullptr;
}
