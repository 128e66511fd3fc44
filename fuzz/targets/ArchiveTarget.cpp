// The archive reader, as restore uses it: any bytes as a ZIP archive, and
// before them up to 64 bytes (ended by a zero byte) of a password. The
// archive is listed, tested and extracted into a folder of its own; nothing
// is ever written outside that folder, and no link made there leads out.
#include "FuzzSupport.h"
#include "core/engines/restore/ArchiveRestore.h"
#include "core/engines/restore/ZipArchiveReader.h"
#include "core/platform/NativeName.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <filesystem>

using namespace mirtavel;
using mirtavel::fuzz::require;

namespace {

bool isBelow(const QString& path, const QString& folder)
{
    return QDir::cleanPath(path).startsWith(folder + QLatin1Char('/'));
}

RestoreRequest requestFor(RestoreRequest::Mode mode, const QByteArray& password,
                          const QString& folder)
{
    RestoreRequest request;
    request.mode = mode;
    request.folder = folder;
    request.password = SecretBytes(password.constData(), std::size_t(password.size()));
    request.threads = 1;
    return request;
}

void requireAllInside(const QString& scratch, const QString& archive, const QString& out)
{
    const QStringList top = QDir(scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                    QDir::Hidden | QDir::System);
    for (const QString& name : top)
        require(scratch + QLatin1Char('/') + name == archive ||
                    scratch + QLatin1Char('/') + name == out,
                "nothing is written beside the chosen folder");
    QDirIterator walk(out, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QFileInfo entry(walk.next());
        if (!entry.isSymLink())
            continue;
        const QString target = entry.symLinkTarget();
        require(isBelow(target, out) || target == out, "a link made leads nowhere outside");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto [password, bytes] = fuzz::splitAtZero(fuzz::bytesOf(data, size), 64);
    QTemporaryDir scratch;
    // Names restored may be any bytes, which Qt's removal cannot always name.
    scratch.setAutoRemove(false);
    const auto removeAtEnd =
        qScopeGuard([&] { std::filesystem::remove_all(nativeName(scratch.path()).toStdString()); });
    const QString archive = scratch.filePath(QStringLiteral("archive.zip"));
    const QString out = scratch.filePath(QStringLiteral("out"));
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 0;
    file.close();

    ZipArchiveReader reader;
    if (reader.open(archive) != 0)
        return 0;
    restoreArchive(reader, requestFor(RestoreRequest::Test, password, QString()));
    const RestoreResult result =
        restoreArchive(reader, requestFor(RestoreRequest::Extract, password, out));
    for (const QString& written : result.restored)
        require(isBelow(written, out), "every file restored lies in the chosen folder");
    requireAllInside(scratch.path(), archive, out);
    return 0;
}
