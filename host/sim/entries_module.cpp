// Entries of the terminal's module services: memory, menus and command ids, windows, dialogs,
// general queries, the message box and the message window.
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "hostsim.h"

using namespace hostsim;

namespace {

void* Entry3_Alloc(uint32_t size) {
    SIM_RECORD(host_entry::Alloc, std::to_string(size));
    return Sim().Alloc(size);
}

void Entry4_Free(void* block) {
    SIM_RECORD(host_entry::Free, "");
    Sim().Free(block);
}

HMENU Entry7_CreateMenu(const char* caption) {
    SIM_RECORD(host_entry::CreateMenu, Text(caption));
    // A null caption is still recorded, but creates no menu and yields null.
    return caption ? Sim().CreateHostMenu(caption) : nullptr;
}

void Entry8_RemoveMenu(const char* caption) {
    SIM_RECORD(host_entry::RemoveMenu, Text(caption));
    if (caption) Sim().RemoveHostMenu(caption);
}

int Entry9_NewCommandId() {
    // The id is drawn before the record is written because the record carries it.
    const int id = Sim().NewCommandId();
    SIM_RECORD(host_entry::NewCommandId, std::to_string(id));
    return id;
}

void Entry10_ReleaseCommandId(int id) {
    SIM_RECORD(host_entry::ReleaseCommandId, std::to_string(id));
    Sim().ReleaseCommandId(id);
}

void Entry11_SetCommandEnabled(int id, BYTE enabled) {
    SIM_RECORD(host_entry::SetCommandEnabled, std::to_string(id) + "|" + std::to_string(enabled));
    // Any nonzero byte enables the command, while the record keeps the number as passed.
    Sim().SetCommandState(id, enabled != 0);
}

int Entry12_IsCommandEnabled(int id) {
    SIM_RECORD(host_entry::IsCommandEnabled, std::to_string(id));
    auto it = Sim().CommandStates().find(id);
    // An id that has no stored state reads as disabled.
    return it != Sim().CommandStates().end() && it->second ? 1 : 0;
}

HWND Entry25_GetHostWindow(int kind) {
    SIM_RECORD(host_entry::GetHostWindow, std::to_string(kind));
    if (kind == 1) return Sim().MainWindow();
    if (kind == 2) return Sim().ToolbarParent();
    if (kind == 5) return Sim().MdiClient();
    return nullptr;
}

void Entry26_GetHostString(int kind, char* buffer, int size) {
    SIM_RECORD(host_entry::GetHostString, std::to_string(kind) + "|" + std::to_string(size));
    // A negative size must stop here, since the cast to size_t below would turn it into a huge
    // length.
    if (!buffer || size <= 0) return;
    // Kinds other than 1 give an empty text. The conditional yields a temporary string, which the
    // const reference keeps alive until the function returns.
    const std::string& text = kind == 1 ? Sim().Script().templatesParentFolder : std::string();
    // Long text is cut and still terminated: a size of 4 leaves room for three characters.
    snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
}

// Modal dialogs run through the terminal's own dialog procedure, which hands every message to the
// module's and, once the dialog's loop runs, plays the test's action inside it.
constexpr UINT kRunModalAction = WM_APP + 0x3A0;
constexpr UINT kEndIdleModal = WM_APP + 0x3A1;
std::vector<DLGPROC> g_modalProcs;          // the procedures of the dialogs being run, innermost last
// Filled at a dialog's first message and erased at its WM_NCDESTROY, so each open dialog keeps its
// own procedure while others are nested inside it.
std::map<HWND, DLGPROC> g_modalProcByWindow;

// Binds the window to its module procedure, then forwards messages to it. WM_INITDIALOG queues
// kRunModalAction, which plays the scripted action and queues kEndIdleModal, which closes a dialog
// the action left open. These two private messages are not forwarded to the module.
INT_PTR CALLBACK ModalHostProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto it = g_modalProcByWindow.find(dialog);
    if (it == g_modalProcByWindow.end() && !g_modalProcs.empty()) {
        // Messages arrive while the dialog is still being created, before any caller has its
        // handle, so the first one ties the window to the innermost procedure. An outer dialog is
        // already bound by the time a nested one pushes its own.
        it = g_modalProcByWindow.emplace(dialog, g_modalProcs.back()).first;
    }
    if (message == kRunModalAction) {
        // Noted before the action runs, so the texts are those the module set up and not ones the
        // action changed.
        Sim().NoteDialogTexts(dialog);
        auto& actions = Sim().Script().modalActions;
        if (!actions.empty()) {
            // Taken off the queue before it runs, because an action may open another dialog, and
            // that one must find the next action at the front.
            auto action = std::move(actions.front());
            actions.pop_front();
            // An empty action still uses up its turn; the dialog is then closed by the message
            // posted below.
            if (action) action(dialog);
        } else if (Sim().Script().unscriptedDialog) {
            Sim().Script().unscriptedDialog(dialog);
        }
        // Still dispatched only while the dialog's loop runs, that is, when nothing ended it.
        PostMessageA(dialog, kEndIdleModal, 0, 0);
        return TRUE;
    }
    if (message == kEndIdleModal) {
        // DoModal returns this value, which tells the caller that neither the module nor the
        // action ended the dialog.
        EndDialog(dialog, kModalNotEnded);
        return TRUE;
    }
    // A null procedure answers FALSE, which leaves the message to the default dialog handling.
    const INT_PTR result = it != g_modalProcByWindow.end() && it->second ? it->second(dialog, message, wParam, lParam)
                                                                         : FALSE;
    // Posted, not called directly, so the action waits until the module has finished its
    // initialization and the dialog's loop fetches messages.
    if (message == WM_INITDIALOG) PostMessageA(dialog, kRunModalAction, 0, 0);
    // Erased after the module has seen the message. Windows may reuse a window handle, and a
    // leftover entry would tie a new dialog to the old procedure.
    if (message == WM_NCDESTROY) g_modalProcByWindow.erase(dialog);
    return result;
}

}  // namespace

// True from the dialog's first message through its WM_NCDESTROY.
bool HostSim::RunsModalDialog(HWND window) { return g_modalProcByWindow.count(window) != 0; }

namespace {

INT_PTR Entry30_DoModal(HINSTANCE module, int templateId, DLGPROC proc, HWND parent) {
    SIM_RECORD(host_entry::DoModal, std::to_string(templateId));
    // Must come before the dialog is created, since ModalHostProc reads the last element at the
    // first message. The pop after the dialog returns brings the outer dialog's procedure back to
    // the end.
    g_modalProcs.push_back(proc);
    const LANGID language = Sim().Script().modalTemplateLanguage;
    // A language of 0 skips this search. In that case, or when nothing is found, the dialog is
    // created by template id with the system's usual choice of language.
    HRSRC found = language ? FindResourceExA(module, RT_DIALOG, MAKEINTRESOURCEA(templateId), language) : nullptr;
    const auto* dialogTemplate = found ? static_cast<LPCDLGTEMPLATEA>(LockResource(LoadResource(module, found))) : nullptr;
    const INT_PTR result = dialogTemplate ? DialogBoxIndirectParamA(module, dialogTemplate, parent, ModalHostProc, 0)
                                          : DialogBoxParamA(module, MAKEINTRESOURCEA(templateId), parent, ModalHostProc, 0);
    g_modalProcs.pop_back();
    return result;
}

// Returns 1 only after filling the buffer. An unknown query, an unscripted answer or a null buffer
// gives 0 and writes nothing.
int Entry101_QueryHostValue(int query, int argument, void* buffer) {
    SIM_RECORD(host_entry::QueryHostValue, std::to_string(query) + "|" + std::to_string(argument));
    const HostScript& script = Sim().Script();
    switch (query) {
        case kQueryLanguage:
        case kQuerySubLanguage: {
            if (!script.answerLanguage || !buffer) return 0;
            // Both language queries depend on the one answerLanguage switch and write a two-byte
            // WORD, not an int.
            const WORD value = query == kQueryLanguage ? script.language : script.subLanguage;
            memcpy(buffer, &value, sizeof value);
            return 1;
        }
        case kQueryListOptions: {
            // Here argument selects the option; the other queries only record it.
            auto it = script.listOptions.find(argument);
            if (it == script.listOptions.end() || !buffer) return 0;
            memcpy(buffer, &it->second, sizeof(int));
            return 1;
        }
        case kQueryInvalidParameterHandler:
            if (!script.invalidParameterHandler || !buffer) return 0;
            // Copies the handler pointer itself, so the buffer must have room for one pointer.
            memcpy(buffer, &script.invalidParameterHandler, sizeof(void*));
            return 1;
        default: return 0;
    }
}

int Entry222_MessageBox(HWND owner, const char* text, const char* caption, UINT flags, void* buttons, int count) {
    char flagsText[16];
    snprintf(flagsText, sizeof flagsText, "%u", flags);
    SIM_RECORD(host_entry::MessageBox, Text(text) + "|" + Text(caption) + "|" + flagsText);
    // The answer is settled while the call is being built, so the stored call holds the same value
    // that is returned.
    HostMessageBoxCall call{owner, Text(text), Text(caption), flags, {}, Sim().NextMessageBoxAnswer(flags)};
    const auto* own = static_cast<const HOST_MESSAGE_BOX_BUTTON*>(buttons);
    // A null button array skips the loop whatever count says.
    for (int i = 0; own && i < count; ++i) {
        // The length is bounded by the array, so a label that fills it with no terminator is read
        // without running past its end.
        call.buttons.emplace_back(own[i].id, std::string(own[i].text, strnlen(own[i].text, sizeof own[i].text)));
    }
    // Copied out first, because call is moved from on the next line.
    const int answer = call.answer;
    Sim().AddMessageBox(std::move(call));
    return answer;
}

BOOL CALLBACK ApplyFont(HWND child, LPARAM font) {
    SendMessageA(child, WM_SETFONT, static_cast<WPARAM>(font), 0);
    // TRUE keeps the enumeration going to the next child.
    return TRUE;
}

HWND Entry226_CreateModeless(HINSTANCE module, const void* dialogTemplate, HFONT font, int, HWND parent,
                             DLGPROC proc, LPARAM param) {
    SIM_RECORD(host_entry::CreateModeless, "");
    // When this call's number is listed in the script, creation fails with null before any window
    // exists.
    if (Sim().Script().createModelessFailures.count(Sim().NextCreateModelessCall())) return nullptr;
    HWND window = CreateDialogIndirectParamA(module, static_cast<LPCDLGTEMPLATEA>(dialogTemplate), parent, proc, param);
    // Runs after creation, so controls the module adds during WM_INITDIALOG get the font too. The
    // dialog window itself is not sent it.
    if (window && font) EnumChildWindows(window, ApplyFont, reinterpret_cast<LPARAM>(font));
    if (window) Sim().NoteDialogTexts(window);
    return window;
}

void Entry232_ShowMessage(const char* text, int kind, int flag, const char* source, const char* label,
                          BYTE fromWorker) {
    SIM_RECORD(host_entry::ShowMessage, Text(text) + "|" + std::to_string(kind) + "|" + Text(label));
    // The stored line also keeps flag, source and the worker mark, which the record above leaves
    // out.
    Sim().AddMessageLine({Text(text), kind, flag, Text(source), Text(label), fromWorker != 0});
}

// Workers name themselves on their own thread; the record keeps the name only.
void Entry327_NameThread(DWORD threadId, const char* name) { SIM_RECORD(host_entry::NameThread, Text(name)); }


}  // namespace

void InstallModuleEntries(HOST_FUNCTION_TABLE& t) {
    SetHostEntry<host_entry::Alloc>(t, Entry3_Alloc);
    SetHostEntry<host_entry::Free>(t, Entry4_Free);
    SetHostEntry<host_entry::CreateMenu>(t, Entry7_CreateMenu);
    SetHostEntry<host_entry::RemoveMenu>(t, Entry8_RemoveMenu);
    SetHostEntry<host_entry::NewCommandId>(t, Entry9_NewCommandId);
    SetHostEntry<host_entry::ReleaseCommandId>(t, Entry10_ReleaseCommandId);
    SetHostEntry<host_entry::SetCommandEnabled>(t, Entry11_SetCommandEnabled);
    SetHostEntry<host_entry::IsCommandEnabled>(t, Entry12_IsCommandEnabled);
    SetHostEntry<host_entry::GetHostWindow>(t, Entry25_GetHostWindow);
    SetHostEntry<host_entry::GetHostString>(t, Entry26_GetHostString);
    SetHostEntry<host_entry::DoModal>(t, Entry30_DoModal);
    SetHostEntry<host_entry::QueryHostValue>(t, Entry101_QueryHostValue);
    SetHostEntry<host_entry::MessageBox>(t, Entry222_MessageBox);
    SetHostEntry<host_entry::CreateModeless>(t, Entry226_CreateModeless);
    SetHostEntry<host_entry::ShowMessage>(t, Entry232_ShowMessage);
    SetHostEntry<host_entry::NameThread>(t, Entry327_NameThread);
}
