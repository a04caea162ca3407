/*
 * Wraps the host's file dialog: filter and title come from the string table, and the caller's path
 * is written only after a file was chosen.
 */
#include "pickers/file_choice.h"

#include <cstring>

#include "framework/host/front_client.h"
#include "framework/host/resources.h"

namespace {

constexpr size_t kFileChoiceFilterLength = 512;

}  // namespace

bool ChooseFileFrom(HWND owner, int filterId, int titleId, int filterIndex, std::string& path, bool save) {
    // Two more NULs than the longest filter text, so that a cut text still ends the host's list.
    char filter[kFileChoiceFilterLength + 2] = {};
    const std::string text = LoadResString(filterId);
    // The buffer starts zeroed and the copy is bounded, so the text ends in NULs whatever its
    // length. "Text|*.txt|" becomes "Text", "*.txt" and an empty string that ends the list.
    memcpy(filter, text.data(), text.size() < kFileChoiceFilterLength ? text.size() : kFileChoiceFilterLength);
    for (char& c : filter) {
        if (c == '|') c = '\0';
    }
    const std::string title = LoadResString(titleId);
    char buffer[MAX_PATH + 1] = {};
    // A longer path is cut to MAX_PATH characters; the extra byte keeps the NUL.
    memcpy(buffer, path.data(), path.size() < MAX_PATH ? path.size() : MAX_PATH);
    int value = filterIndex;
    if (!CFrontClient::SelectFile(owner, title.c_str(), filter, buffer, &value, save)) return false;
    path = buffer;
    return true;
}

bool ChooseFileDialog(HWND owner, int filterId, int titleId, std::string& path, bool save) {
    // An empty name goes in, so the dialog is not offered the caller's current path.
    std::string chosen;
    if (!ChooseFileFrom(owner, filterId, titleId, 1, chosen, save)) return false;
    path = chosen;
    return true;
}
