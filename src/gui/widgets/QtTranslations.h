#pragma once

#include <cstdint>

namespace mirtavel::gui {

// Qt's own words (the standard buttons of message boxes, the file, folder and
// print dialogs) in the language whose offset is given: Portuguese installs
// Qt's Brazilian Portuguese catalogue in the application, English removes it.
// False when the catalogue for Portuguese cannot be loaded; Qt then speaks
// English.
bool followLanguageInQt(std::int16_t languageOffset);

} // namespace mirtavel::gui
