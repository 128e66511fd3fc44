/*
 * Looks up text N, turning a MissingText exception into an empty text.
 */
#include "ui/Caption.h"

#include "text/Texts.h"

namespace mirtavel::gui {

QString caption(int number)
{
    try {
        return ResText(number);
    } catch (const MissingText&) {
        return QString();
    }
}

} // namespace mirtavel::gui
