#pragma once

#include <QString>

namespace mirtavel {

// The user's documents folder: $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR
// line of $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Documents. Never ends with "/".
QString documentsFolder();

// The folder that stands for the Windows folder: $WINDIR when set, else the
// Windows folder of the default Wine prefix when it exists; empty otherwise.
QString windowsFolder();

} // namespace mirtavel
