#pragma once

#include <QString>

namespace mirtavel {

// The user's documents folder: $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR
// line of $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Documents. Never ends with "/".
QString documentsFolder();

} // namespace mirtavel
