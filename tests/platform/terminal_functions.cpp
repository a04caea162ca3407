// Every C++ function of the terminal's libraries that the module calls. The names check compiles this
// file with the module's compiler and with the platform's: the names each gives the references are the
// two columns of vazozu.def.
#include "platform/vazozu.h"

extern "C" const void* const kTerminalFunctions[] = {
    reinterpret_cast<const void*>(&ycontrols::themes::CurrentTheme),
    reinterpret_cast<const void*>(&ycontrols::themes::GetColor),
    reinterpret_cast<const void*>(&ycontrols::themes::GetDarkImageListPropName),
    reinterpret_cast<const void*>(&ycontrols::themes::MeasureString),
    reinterpret_cast<const void*>(&ycontrols::themes::InitControl),
    reinterpret_cast<const void*>(&ycontrols::themes::UninitControl),
    reinterpret_cast<const void*>(&ycontrols::themes::DrawMenuItem),
    reinterpret_cast<const void*>(&ycontrols::themes::YTrackPopupMenu),
    reinterpret_cast<const void*>(&ycontrols::vovuv::DrawTextInCell),
    reinterpret_cast<const void*>(&ycontrols::vlists::Subclass),
    reinterpret_cast<const void*>(&ycontrols::vlists::Refill),
    reinterpret_cast<const void*>(&ycontrols::SearchLB::Create),
    reinterpret_cast<const void*>(&ycontrols::SearchLB::IsSearchListBox),
    reinterpret_cast<const void*>(&ycontrols::SearchLB::IsFiltered),
    reinterpret_cast<const void*>(&ycontrols::InitContextSearchComboBox),
};
