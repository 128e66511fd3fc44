#pragma once

#include "gui/widgets/Captions.h"

#include <QString>

namespace mirtavel::gui {

// Texts of the editor's own checks, which the numbered table does not hold,
// in the language in force.
enum class EditorText
{
    NameCannotBeFileName,    // %1: the name
    DestinationInsideSource, // %1: the destination, %2: the source folder
    CannotOpenJob,           // %1: the reason
    CannotSaveJob,           // %1: the reason
    PasswordTooShort,        // %1: the shortest password that encrypts
    ShowPassword,
    ShowPasswordTip,
    CopyOnlyChanged,
    CopyOnlyChangedTip,
};
QString editorText(EditorText which);

} // namespace mirtavel::gui
