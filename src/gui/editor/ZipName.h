#pragma once

#include <QString>

class QWidget;

namespace mirtavel::gui {

class Dialogs;

// The text before its first NUL, without blanks at either end.
QString TrimNull(const QString& text);

// Asks for the archive of a ZIP job, starting in `documentsFolder`. The name
// returned ends in ".zip" in some letter case; empty when the user cancels.
QString GetZIPName(Dialogs& dialogs, QWidget* parent, const QString& documentsFolder);

} // namespace mirtavel::gui
