// Saving and restoring a control's state in a section of a IniFile.
#pragma once

#include "core/platform/IniFile.h"

#include <string>

class QObject;

namespace kavrel {

// Check box: boolean under its objectName; edits (QLineEdit): text when modified; combo box: text
// and item list; RadioGroup: item index under "Index". Any other control: nothing.
void SaveControl(IniFile& ini, const std::string& Section, QObject* Control);
void RestoreControl(const IniFile& ini, const std::string& Section, QObject* Control);

}  // namespace kavrel
