// Repo-template files: named tables of REPO rates by amount threshold, general and for long positions,
// and the clients assigned to each template.
#pragma once

#include <map>
#include <string>

#include "records/settings_records.h"

using REPO_TEMPLATE_MAP = std::map<std::string, REPO_TEMPLATE>;

// Fills the map from the file; false with the message in `errorText` when the file cannot be opened or
// lacks clients or templates (the templates read so far then stay, without clients). A file that cannot
// be opened as its name came through the code page, which lacks some of its characters, is said so; a
// file saved in UTF-8 or UTF-16 without the encoding's mark, which the platform reads in the code page, is
// refused. An entry whose rate
// is no number from -100 to 1000 percent is left out, and the terminal's message window names the file,
// the section and the key.
bool ParseRepoTemplatesFile(const std::string& path, REPO_TEMPLATE_MAP& templates, std::string& errorText);
