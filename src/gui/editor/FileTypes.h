#pragma once

#include <QString>

namespace mirtavel::gui {

// The description of the file type of an extension given without dot, as the
// shared MIME database names it ("PDF document"); empty when it knows none.
QString TipodoFile(const QString& extension);

} // namespace mirtavel::gui
