// The texts of a dialog made from one of the module's templates, in the host's language.
#pragma once

#include <windows.h>

// The host runs a modal dialog from the module's template id and takes the template in a language of
// its own choosing: the caption and the texts of the labels, buttons, check boxes and group boxes are
// set again from the template in the host's language (`LoadPluginResource`). The dialog's children are
// met in the order the template made them; from the first child that is not its template's item on,
// the texts stay as the host made them. Nothing changes for a template that cannot be read whole.
void ShowTemplateTexts(HWND dialog, int templateId);
