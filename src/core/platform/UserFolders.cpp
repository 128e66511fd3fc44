/*
 * Finds the documents folder by the XDG rules in order, taking each source only when it gives an
 * absolute path, and the Windows folder from WINDIR or a Wine prefix.
 */
#include "core/platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace mirtavel {

namespace {

QString configHome()
{
    const QString set = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative or unset XDG_CONFIG_HOME is passed over in favour of ~/.config.
    return set.startsWith(QLatin1Char('/')) ? set : QDir::homePath() + QLatin1String("/.config");
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs, "$HOME" expanded.
QString fromUserDirsFile()
{
    QFile file(configHome() + QLatin1String("/user-dirs.dirs"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    static const QRegularExpression line(
        QStringLiteral("^\\s*XDG_DOCUMENTS_DIR\\s*=\\s*\"(.*)\"\\s*$"));
    while (!file.atEnd()) {
        const auto match = line.match(QString::fromUtf8(file.readLine()).trimmed());
        if (!match.hasMatch())
            continue;
        QString value = match.captured(1);
        // Only a leading $HOME is expanded; a value that is still not absolute is skipped and
        // later lines are tried.
        if (value.startsWith(QLatin1String("$HOME")))
            value = QDir::homePath() + value.mid(5);
        if (value.startsWith(QLatin1Char('/')))
            return value;
    }
    return QString();
}

} // namespace

QString documentsFolder()
{
    QString folder = qEnvironmentVariable("XDG_DOCUMENTS_DIR");
    if (!folder.startsWith(QLatin1Char('/')))
        folder = fromUserDirsFile();
    if (folder.isEmpty())
        folder = QDir::homePath() + QLatin1String("/Documents");
    // Strips trailing slashes but keeps a lone "/": "/home/u/Docs//" becomes "/home/u/Docs".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString windowsFolder()
{
    const QString set = qEnvironmentVariable("WINDIR");
    if (!set.isEmpty())
        return set;
    // Unlike the documents folder, this path keeps its trailing slash.
    const QString wine = QDir::homePath() + QLatin1String("/.wine/drive_c/windows/");
    return QFileInfo(wine).isDir() ? wine : QString();
}

} // namespace mirtavel
