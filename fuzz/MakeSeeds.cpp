// Writes seed inputs that only the program itself can make: archives written
// by its ZIP writer (stored, deflated, encrypted, with a folder, a link and a
// name that is not UTF-8) and a log in each language, into the corpus folders
// named on the command line: make_seeds ARCHIVE_DIR LOG_DIR.
#include "core/engines/zip/ZipArchiveWriter.h"
#include "core/log/LogMe.h"
#include "core/platform/NativeName.h"
#include "core/platform/UniqueFd.h"
#include "core/platform/WriteAll.h"
#include "core/text/Texts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>

using namespace mirtavel;

namespace {

// A name written on another system: Latin-1, not UTF-8.
constexpr char kLatin1Name[] = "/docs/caf\xe9.txt";

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// QFile would write a name of raw bytes as other bytes.
bool writeNative(const QByteArray& path, const QByteArray& bytes)
{
    const UniqueFd fd(::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    return fd.valid() && writeAll(fd.get(), bytes.constData(), std::size_t(bytes.size())) == 0;
}

// A small tree of what backups hold.
bool makeTree(const QString& root)
{
    QByteArray mixed;
    for (int i = 0; i < 3000; ++i)
        mixed += char((i * 7919) % 251);
    return QDir(root).mkpath(QStringLiteral("docs/sub")) &&
           writeFile(root + QStringLiteral("/docs/a.txt"), "alpha\n") &&
           writeFile(root + QStringLiteral("/docs/sub/zeros.bin"), QByteArray(4000, '\0')) &&
           writeFile(root + QStringLiteral("/docs/mixed.bin"), mixed) &&
           QFile::link(QStringLiteral("a.txt"), root + QStringLiteral("/docs/link")) &&
           writeNative(nativeName(root) + kLatin1Name, "latin-1 name\n");
}

// One seed: the password, a zero byte, then the archive.
bool makeArchive(const QString& tree, const QString& seed, const QString& password, int level)
{
    QTemporaryDir scratch;
    const QString archive = scratch.filePath(QStringLiteral("seed.zip"));
    ZipArchiveWriter writer;
    if (writer.create(archive) != 0)
        return false;
    const QString root = QStringLiteral("Root") + tree;
    writer.orderFile(tree + QStringLiteral("/docs"), root + QStringLiteral("/docs/"));
    writer.orderFile(tree + QStringLiteral("/docs/sub"), root + QStringLiteral("/docs/sub/"));
    for (const QString& name : {QStringLiteral("docs/a.txt"), QStringLiteral("docs/sub/zeros.bin"),
                                QStringLiteral("docs/mixed.bin"), QStringLiteral("docs/link"),
                                nameFromNative(QByteArray(kLatin1Name).mid(1))})
        writer.orderFile(tree + QLatin1Char('/') + name, root + QLatin1Char('/') + name);
    if (writer.compress(password, level, QStringLiteral("seed")) != 0 || writer.close() != 0) {
        std::fprintf(stderr, "make_seeds: %s\n", qPrintable(writer.lastErrorText()));
        return false;
    }
    QFile made(archive);
    return made.open(QIODevice::ReadOnly) &&
           writeFile(seed, password.toUtf8() + QByteArray(1, '\0') + made.readAll());
}

bool makeLog(const QString& seed, std::int16_t language)
{
    setDefaultLang(language);
    const QDateTime when(QDate(2026, 3, 9), QTime(14, 5));
    QByteArray log = logBanner();
    log += logEntry(when, 1, QStringLiteral("Starting backup job."));
    log += logEntry(when, 2, QStringLiteral("Unable to add /home/u/a.txt\r\nsecond line"));
    log += logEntry(when, 3, QStringLiteral("The destination failed: caf\u00e9"));
    return writeFile(seed, log);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds ARCHIVE_DIR LOG_DIR\n");
        return 64;
    }
    const QString archives = QString::fromLocal8Bit(argv[1]);
    const QString logs = QString::fromLocal8Bit(argv[2]);
    QTemporaryDir tree;
    const bool made =
        makeTree(tree.path()) && QDir().mkpath(archives) && QDir().mkpath(logs) &&
        makeArchive(tree.path(), archives + QStringLiteral("/stored"), QString(), kZipStore) &&
        makeArchive(tree.path(), archives + QStringLiteral("/deflated"), QString(), kZipNormal) &&
        makeArchive(tree.path(), archives + QStringLiteral("/encrypted"), QStringLiteral("fuzz"),
                    kZipFastest) &&
        makeLog(logs + QStringLiteral("/english.LOG"), kEnglish) &&
        makeLog(logs + QStringLiteral("/portuguese.LOG"), kPortuguese);
    return made ? 0 : 1;
}
