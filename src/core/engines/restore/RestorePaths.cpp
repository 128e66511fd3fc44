#include "core/engines/restore/RestorePaths.h"

#include "core/platform/NativeName.h"
#include "core/platform/SystemError.h"

#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirtavel {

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

QString originalRelativePath(const QString& entryName)
{
    const QString relative = safeRelativePath(entryName);
    const QString root = QStringLiteral("Root/");
    if (!relative.startsWith(root))
        return {};
    return relative.mid(root.size());
}

QString parentOf(const QString& relative)
{
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}

namespace {

// Why `name` in the folder `dirFd` could not be opened as a folder.
FolderOutcome notAFolder(int dirFd, const QByteArray& name, const QString& walked, int error)
{
    struct stat info
    {
    };
    if (::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(info.st_mode))
            return {UniqueFd(), QStringLiteral("%1 is a link, not a folder").arg(walked), true};
        if (!S_ISDIR(info.st_mode))
            return {UniqueFd(), QStringLiteral("%1 is not a folder").arg(walked)};
    }
    return {UniqueFd(), QStringLiteral("cannot open %1: %2").arg(walked, systemError(error))};
}

bool isTrustedLink(int dirFd, const QByteArray& name)
{
    struct stat info
    {
    };
    return ::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(info.st_mode) && (info.st_uid == 0 || info.st_uid == ::geteuid());
}

FolderOutcome walkFolders(int rootFd, const QString& relative,
                          const std::function<mode_t(const QString&)>* modeFor,
                          QStringList* created, LinksOnTheWay links)
{
    constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd current(::openat(rootFd, ".", kFlags));
    if (!current.valid())
        return {UniqueFd(), QStringLiteral("cannot open the folder: %1").arg(systemError(errno))};
    QString walked;
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        walked += (walked.isEmpty() ? QString() : QStringLiteral("/")) + part;
        const QByteArray name = nativeName(part);
        int fd = ::openat(current.get(), name.constData(), kFlags);
        if (fd < 0 && errno == ENOENT && modeFor) {
            if (::mkdirat(current.get(), name.constData(), (*modeFor)(walked)) == 0)
                *created << walked;
            else if (errno != EEXIST)
                return {UniqueFd(),
                        QStringLiteral("cannot create %1: %2").arg(walked, systemError(errno))};
            fd = ::openat(current.get(), name.constData(), kFlags);
        }
        if (fd < 0 && links == LinksOnTheWay::FollowTrusted && isTrustedLink(current.get(), name))
            fd = ::openat(current.get(), name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return notAFolder(current.get(), name, walked, errno);
        current.reset(fd);
    }
    return {std::move(current), QString()};
}

} // namespace

FolderOutcome openFolderInside(int rootFd, const QString& relative)
{
    return walkFolders(rootFd, relative, nullptr, nullptr, LinksOnTheWay::Refused);
}

FolderOutcome makeFoldersInside(int rootFd, const QString& relative,
                                const std::function<mode_t(const QString&)>& modeFor,
                                QStringList& created, LinksOnTheWay links)
{
    return walkFolders(rootFd, relative, &modeFor, &created, links);
}

QString linkRefusal(const QString& root, const QString& relative, const QByteArray& target,
                    const QSet<QString>& linksToBe)
{
    const QString leadsOut = QStringLiteral("link leads out of the folder");
    const QString pointsTo = nameFromNative(target);
    if (pointsTo.isEmpty() || target.contains('\0') || pointsTo.startsWith(QLatin1Char('/')))
        return leadsOut;
    const auto isLink = [&](const QStringList& walked) {
        const QString path = walked.join(QLatin1Char('/'));
        struct stat info
        {
        };
        return linksToBe.contains(path) ||
               (::lstat(nativeName(root + QLatin1Char('/') + path).constData(), &info) == 0 &&
                S_ISLNK(info.st_mode));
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
