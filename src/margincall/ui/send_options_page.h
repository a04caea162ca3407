// The controls of a margin-call kind's sending schedule on a settings page: per slot a "send by
// schedule" box and an e-mail subject edit, one edit of send times, all under the page's master boxes
// that turn the kind (or its levels) on. The maps go from slot to control id.
#pragma once

#include <windows.h>

#include <map>

struct MCALL_SEND_OPTIONS;

using PageControlMap = std::map<int, int>;

// Fills the controls from the schedule; without one they are cleared.
void LoadSendOptionsPage(const MCALL_SEND_OPTIONS* options, HWND page, const PageControlMap& flags, int timesId,
                         const PageControlMap& subjects);
// Stores the controls into the schedule. A times text that does not parse keeps the stored times (the
// edit may have been disabled, so no one validated it); an empty text clears them; a page without a
// times edit (id 0) leaves the schedule without times.
void SaveSendOptionsPage(MCALL_SEND_OPTIONS& options, HWND page, const PageControlMap& flags, int timesId,
                         const PageControlMap& subjects);
// A schedule box and a subject edit follow the master box of their slot when the maps pair slot with
// slot (equal sizes), else any master box; the times edit needs a master box and a schedule box.
void EnableSendOptionsControls(const PageControlMap& masters, HWND page, const PageControlMap& flags, int timesId,
                               const PageControlMap& subjects);
// A click on a schedule box re-enables the controls.
void UpdateSendOptionsPage(HWND page, int controlId, int code, const PageControlMap& masters,
                           const PageControlMap& flags, int timesId, const PageControlMap& subjects);
// A disabled times edit is valid; an enabled one must hold at least one time and no item over five
// characters. A refusal is always shown, named by the first ticked schedule box, with the focus on the edit.
bool ValidateSendOptionsPage(HWND page, const PageControlMap& flags, int timesId, const PageControlMap& subjects);
