// The file choice of the settings pages and the list dialogs: the host's file dialog with a filter and
// a title from the string table.
#pragma once

#include <windows.h>

#include <string>

// The filter's string-table form ("description|pattern|...|") becomes the host's list of NUL-separated
// pairs. The dialog does not start from the current path. With `save` the host asks for a file to
// write (it may not exist yet). False when the user cancelled; the path is then unchanged.
bool ChooseFileDialog(HWND owner, int filterId, int titleId, std::string& path, bool save = false);
// The same dialog offering the name in `path` with the filter's `filterIndex`-th pair chosen; `path`
// takes the chosen file. False when the user cancelled; the path is then unchanged.
bool ChooseFileFrom(HWND owner, int filterId, int titleId, int filterIndex, std::string& path, bool save);
