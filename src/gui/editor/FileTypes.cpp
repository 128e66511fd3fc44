#include "gui/editor/FileTypes.h"

#include <QMimeDatabase>

namespace mirtavel::gui {

QString TipodoFile(const QString& extension)
{
    if (extension.isEmpty())
        return QString();
    // Matched by name only: no file is made or read.
    const QList<QMimeType> types =
        QMimeDatabase().mimeTypesForFileName(QStringLiteral("file.") + extension);
    return types.isEmpty() ? QString() : types.first().comment();
}

} // namespace mirtavel::gui
