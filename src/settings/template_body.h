// Message templates: a template file's whole content becomes the body of a notice.
#pragma once

#include <string>

// The file's text with every carriage return turned into a blank (line ends come back as line feeds);
// empty for an empty name, an empty file and any failure, which is shown in the host's message window
// unless quiet.
std::string ReadTemplateBody(const std::string& fileName, bool quiet);
