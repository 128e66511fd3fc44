#include "core/engines/restore/RestorePaths.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace mirtavel {

namespace {

bool isInside(const QString& root, const QString& path)
{
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

} // namespace

QString safeRelativePath(const QString& entryName)
{
    static const QRegularExpression driveHead(QStringLiteral("^[A-Za-z]:"));
    const QString name = QString(entryName).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/')) || driveHead.match(name).hasMatch())
        return {};
    QStringList kept;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return {};
        if (part != QLatin1String("."))
            kept << part;
    }
    return kept.join(QLatin1Char('/'));
}

QString parentOf(const QString& relative)
{
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}

FolderOutcome makeFoldersInside(const QString& root, const QString& relative,
                                const std::function<mode_t(const QString&)>& modeFor,
                                QStringList& created)
{
    QString current = root;
    QString walked;
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        walked += (walked.isEmpty() ? QString() : QStringLiteral("/")) + part;
        const QFileInfo info(current);
        if (info.isSymLink() && !isInside(root, info.canonicalFilePath()))
            return {QStringLiteral("%1 leads out of the folder").arg(walked), true};
        if (info.exists() && !info.isDir())
            return {QStringLiteral("%1 is not a folder").arg(walked)};
        if (info.exists())
            continue;
        if (::mkdir(QFile::encodeName(current).constData(), modeFor(walked)) != 0 &&
            errno != EEXIST)
            return {QStringLiteral("cannot create %1: %2")
                        .arg(walked, QString::fromLocal8Bit(std::strerror(errno)))};
        created << walked;
    }
    return {};
}

QString linkRefusal(const QString& root, const QString& relative, const QByteArray& target,
                    const QSet<QString>& linksToBe)
{
    const QString leadsOut = QStringLiteral("link leads out of the folder");
    const QString pointsTo = QString::fromUtf8(target);
    if (pointsTo.isEmpty() || target.contains('\0') || pointsTo.startsWith(QLatin1Char('/')))
        return leadsOut;
    const auto isLink = [&](const QStringList& walked) {
        const QString path = walked.join(QLatin1Char('/'));
        return linksToBe.contains(path) || QFileInfo(root + QLatin1Char('/') + path).isSymLink();
    };
    const QString throughLink = QStringLiteral("link goes through another link");
    QStringList walked = parentOf(relative).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList parts = pointsTo.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.contains(QLatin1String(".."))) {
        for (qsizetype depth = 1; depth <= walked.size(); ++depth) {
            if (isLink(walked.first(depth)))
                return throughLink;
        }
    }
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts.at(i) == QLatin1String("."))
            continue;
        if (parts.at(i) == QLatin1String("..")) {
            if (walked.isEmpty())
                return leadsOut;
            walked.removeLast();
            continue;
        }
        walked << parts.at(i);
        if (i + 1 < parts.size() && isLink(walked))
            return throughLink;
    }
    return {};
}

} // namespace mirtavel
