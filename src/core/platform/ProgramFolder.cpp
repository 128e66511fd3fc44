/*
 * Finds the program's data folder, first from the given path, then from MIRTAVEL_HOME, then under
 * XDG_DATA_HOME, and makes it absolute and clean. makePrivateFolder then creates it when missing,
 * with mode 0700 for the last folder only.
 */
#include "core/platform/ProgramFolder.h"

#include "core/platform/SystemError.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace mirtavel {

bool makePrivateFolder(const QString& path, QString* error)
{
    const QFileInfo info(path);
    // An existing folder is accepted as it is, whatever its mode.
    if (info.isDir())
        return true;
    if (info.exists()) {
        if (error)
            *error = QStringLiteral("%1 exists and is not a folder").arg(path);
        return false;
    }
    const QString parent = info.absolutePath();
    // Missing parents are made by mkpath with the default mode under the umask.
    if (!QDir().mkpath(parent)) {
        if (error)
            *error = QStringLiteral("cannot create folder %1").arg(parent);
        return false;
    }
    // EEXIST means another process made the folder meanwhile, which counts as success.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("cannot create folder %1: %2").arg(path, systemError(errno));
        return false;
    }
    return true;
}

ProgramFolderResult resolveProgramFolder(const std::optional<QString>& home)
{
    QString chosen;
    if (home && !home->isEmpty()) {
        chosen = *home;
    } else if (const QString env = qEnvironmentVariable("MIRTAVEL_HOME"); !env.isEmpty()) {
        chosen = env;
    } else {
        QString data = qEnvironmentVariable("XDG_DATA_HOME");
        // A relative XDG_DATA_HOME is ignored, so ~/.local/share is used.
        if (data.isEmpty() || !QDir::isAbsolutePath(data))
            data = QDir::homePath() + QStringLiteral("/.local/share");
        chosen = data + QStringLiteral("/mirtavel");
    }
    // Relative paths are taken against the current folder and cleaned, so "x/../data/" becomes
    // "<cwd>/data".
    const QString path = QDir::cleanPath(QDir(chosen).absolutePath());
    QString error;
    if (!makePrivateFolder(path, &error))
        return {QString(), error};
    return {path, QString()};
}

} // namespace mirtavel
