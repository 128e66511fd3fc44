/*
 * Decides whether a program runs from a CMake build tree: it looks one folder above the program's
 * folder for a regular file CMakeCache.txt, so /b/bin/prog counts when /b/CMakeCache.txt exists.
 */
#include "core/platform/BuildFolder.h"

#include <QDir>
#include <QFileInfo>

namespace mirtavel {

bool isInBuildFolder(const QString& programPath)
{
    QDir folder = QFileInfo(programPath).absoluteDir();
    // cdUp fails at the root folder, which is then never a build folder.
    return folder.cdUp() && QFileInfo(folder.filePath(QStringLiteral("CMakeCache.txt"))).isFile();
}

} // namespace mirtavel
