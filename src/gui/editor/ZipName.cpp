#include "gui/editor/ZipName.h"

#include "gui/editor/EditorTexts.h"
#include "gui/widgets/Dialogs.h"

#include <QDir>

namespace mirtavel::gui {

QString TrimNull(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return (nul < 0 ? text : text.left(nul)).trimmed();
}

QString GetZIPName(Dialogs& dialogs, QWidget* parent, const QString& documentsFolder)
{
    // Never the folder the program was started in: the user's own.
    const QString start = documentsFolder.isEmpty() ? QDir::homePath() : documentsFolder;
    // A save dialog: the archive usually does not exist yet.
    QString name =
        TrimNull(dialogs.saveFile(parent, text(230), start, QStringLiteral(".ZIP (*.zip)")));
    if (!name.isEmpty() && !name.toUpper().endsWith(QLatin1String(".ZIP")))
        name += QLatin1String(".zip");
    return name;
}

} // namespace mirtavel::gui
