// The rules that keep restore inside its folder, over any entry name and link
// target: an input is an entry name, a zero byte and a link target. A path
// kept never climbs out; a link allowed never leads out lexically; a folder
// opened inside is inside, whatever links lie on the way.
#include "FuzzSupport.h"
#include "core/engines/restore/RestorePaths.h"
#include "core/platform/NativeName.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <unistd.h>

using namespace mirtavel;
using mirtavel::fuzz::require;

namespace {

// A folder with a little of everything on the way: folders, a file, a link
// out of it and one inside it. Made once, never changed.
struct Layout
{
    QTemporaryDir dir;
    QString root = QDir(dir.path()).canonicalPath();
    UniqueFd fd;

    Layout()
    {
        QDir(root).mkpath(QStringLiteral("a/b/c"));
        QFile(root + QStringLiteral("/a/file")).open(QIODevice::WriteOnly);
        QFile::link(QStringLiteral("/tmp"), root + QStringLiteral("/a/out"));
        QFile::link(QStringLiteral("b"), root + QStringLiteral("/a/in"));
        fd.reset(::open(nativeName(root).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
};

bool climbsOut(const QStringList& from, const QString& target)
{
    qsizetype depth = from.size();
    for (const QString& part : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            --depth;
        else if (part != QLatin1String("."))
            ++depth;
        if (depth < 0)
            return true;
    }
    return false;
}

void requireKeptInside(const QString& relative)
{
    if (relative.isEmpty())
        return;
    require(!relative.startsWith(QLatin1Char('/')), "a kept path is relative");
    for (const QString& part : relative.split(QLatin1Char('/')))
        require(!part.isEmpty() && part != QLatin1String("..") && part != QLatin1String("."),
                "a kept path has only named parts");
}

QString pathOfDescriptor(int fd)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Layout layout;
    const auto [nameBytes, target] = fuzz::splitAtZero(fuzz::bytesOf(data, size), 4096);
    const QString name = nameFromNative(nameBytes);

    const QString relative = safeRelativePath(name);
    requireKeptInside(relative);
    const QString original = originalRelativePath(name);
    requireKeptInside(original);
    require(original.isEmpty() || relative == QStringLiteral("Root/") + original,
            "an original place is the kept path below Root");
    if (relative.isEmpty())
        return 0;
    const QString parent = parentOf(relative);
    require(parent.isEmpty() || relative.startsWith(parent + QLatin1Char('/')),
            "a parent is the path's beginning");

    if (linkRefusal(layout.root, relative, target, {}).isEmpty()) {
        require(!target.isEmpty() && !target.startsWith('/') && !target.contains('\0'),
                "an allowed link is relative");
        require(
            !climbsOut(parent.split(QLatin1Char('/'), Qt::SkipEmptyParts), nameFromNative(target)),
            "an allowed link stays inside");
    }

    const FolderOutcome opened = openFolderInside(layout.fd.get(), relative);
    if (opened.reason.isEmpty()) {
        // Followed links would show in the path the system gives back.
        require(pathOfDescriptor(opened.fd.get()) == layout.root + QLatin1Char('/') + relative,
                "a folder is opened where its path says, no link followed");
    }
    return 0;
}
