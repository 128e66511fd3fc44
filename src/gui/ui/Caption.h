#pragma once

#include <QString>

namespace mirtavel::gui {

// Text N of the language in force for a window's caption; a missing text gives
// an empty caption and the window still opens.
QString caption(int number);

} // namespace mirtavel::gui
