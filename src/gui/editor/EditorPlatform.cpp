/*
 * Answers the editor's platform questions for the real computer by forwarding to the core folder
 * and drive functions and to Qt's home path.
 */
#include "gui/editor/EditorPlatform.h"

#include "core/platform/FixedDrives.h"
#include "core/platform/UserFolders.h"

#include <QDir>

namespace mirtavel::gui {

QString SystemEditorPlatform::documentsFolder() const
{
    return mirtavel::documentsFolder();
}

QString SystemEditorPlatform::windowsFolder() const
{
    return mirtavel::windowsFolder();
}

QStringList SystemEditorPlatform::fixedDrives() const
{
    // Reads the drives through the system's mount table and keeps only those that
    // systemFixedDrives counts as fixed.
    return systemFixedDrives(SystemMountTable());
}

QString SystemEditorPlatform::homeFolder() const
{
    return QDir::homePath();
}

} // namespace mirtavel::gui
