/*
 * Moves a sending schedule between its record and the controls of a settings page, and keeps those
 * controls enabled and valid. The functions hold no state: each call gets the page and the maps
 * from slot to control id, so pages with different controls can share them. Validation looks at
 * the times edit only while it is enabled, so the enabling has to be up to date first.
 */
#include "margincall/ui/send_options_page.h"

#include <cstdio>
#include <set>
#include <string>

#include "framework/host/framework_resource.h"
#include "framework/host/resources.h"
#include "framework/support/dialog_utils.h"
#include "framework/support/logger.h"
#include "framework/host/text_utils.h"
#include "framework/ui/dialog_controls.h"
#include "records/send_options.h"

namespace {

// A box in the indeterminate state counts as not ticked.
bool IsChecked(HWND page, int id) { return DialogItemCheck(page, id) == BST_CHECKED; }

bool AnyChecked(HWND page, const PageControlMap& boxes) {
    for (const auto& box : boxes) {
        if (IsChecked(page, box.second)) return true;
    }
    return false;
}

// The rule of a schedule box or a subject edit of a slot.
bool SlotEnabled(HWND page, const PageControlMap& masters, const PageControlMap& controls, int slot) {
    // With masters {0, 1, 2, 4} and one schedule box {0} the sizes are 4 and 1, so any ticked
    // master will do. With {0} and {0} the master of the same slot decides.
    if (masters.size() != controls.size()) return AnyChecked(page, masters);
    auto master = masters.find(slot);
    // A slot without a master stays disabled.
    return master != masters.end() && IsChecked(page, master->second);
}

std::string TrimmedText(HWND page, int id) {
    std::string text = GetDlgItemString(page, id);
    TrimString(text, true, true);
    return text;
}

}  // namespace

void LoadSendOptionsPage(const MCALL_SEND_OPTIONS* options, HWND page, const PageControlMap& flags, int timesId,
                         const PageControlMap& subjects) {
    for (const auto& flag : flags) {
        SetDialogItemCheck(page, flag.second, options && options->IsChecked(flag.first) ? BST_CHECKED : BST_UNCHECKED);
    }
    // An id of 0 or less means the page has no times edit.
    if (timesId > 0) {
        SetDialogItemText(page, timesId, options ? FormatScheduleTimes(options->GetList(), true).c_str() : "");
    }
    for (const auto& subject : subjects) {
        SetDialogItemText(page, subject.second, options ? options->GetText(subject.first).c_str() : "");
    }
}

void SaveSendOptionsPage(MCALL_SEND_OPTIONS& options, HWND page, const PageControlMap& flags, int timesId,
                         const PageControlMap& subjects) {
    for (const auto& flag : flags) options.SetChecked(flag.first, IsChecked(page, flag.second));
    std::set<int> times;
    if (timesId > 0) {
        const std::string text = TrimmedText(page, timesId);
        if (!text.empty() && !ParseScheduleTimes(text.c_str(), times)) {
            LogWrite(1, "SaveSendOptionsPage", __LINE__, "send times '%s' not understood; the stored times are kept",
                     text.c_str());
            // Replaces whatever the failed parse may have left in the set.
            times = options.GetList();
        }
    }
    // Runs in every case, so an empty text or a page without a times edit stores an empty set.
    options.SetTimes(times);
    for (const auto& subject : subjects) options.SetText(subject.first, TrimmedText(page, subject.second));
}

void EnableSendOptionsControls(const PageControlMap& masters, HWND page, const PageControlMap& flags, int timesId,
                               const PageControlMap& subjects) {
    for (const auto& flag : flags) EnableDlgItem(page, flag.second, SlotEnabled(page, masters, flags, flag.first));
    if (timesId > 0) EnableDlgItem(page, timesId, AnyChecked(page, masters) && AnyChecked(page, flags));
    for (const auto& subject : subjects) {
        EnableDlgItem(page, subject.second, SlotEnabled(page, masters, subjects, subject.first));
    }
}

void UpdateSendOptionsPage(HWND page, int controlId, int code, const PageControlMap& masters,
                           const PageControlMap& flags, int timesId, const PageControlMap& subjects) {
    // Code 0 is BN_CLICKED; other notifications from a box are ignored.
    if (code != 0) return;
    for (const auto& flag : flags) {
        if (flag.second == controlId) {
            EnableSendOptionsControls(masters, page, flags, timesId, subjects);
            return;
        }
    }
}

bool ValidateSendOptionsPage(HWND page, const PageControlMap& flags, int timesId, const PageControlMap&) {
    if (timesId <= 0 || !IsItemEnabled(page, timesId)) return true;
    int label = 0;
    // The map is ordered by slot, so the ticked box with the lowest slot lends its caption to the
    // messages.
    for (const auto& flag : flags) {
        if (IsChecked(page, flag.second)) {
            label = flag.second;
            break;
        }
    }
    // An empty edit is refused here, ahead of the parse.
    if (!CheckRequiredItem(page, timesId, true, label)) return false;
    std::set<int> times;
    if (ParseScheduleTimes(TrimmedText(page, timesId).c_str(), times)) return true;
    char text[257];
    // The caption of the box fills the message format, and a text too long for the buffer is cut.
    snprintf(text, sizeof text, LoadResString(IDS_FIELD_INCORRECT).c_str(), GetDlgItemString(page, label).c_str());
    HostMessageBox(page, text, LoadResString(IDS_ERROR_CAPTION).c_str(), MB_ICONERROR);
    SetFocus(DialogItem(page, timesId));
    return false;
}
