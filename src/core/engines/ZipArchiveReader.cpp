/*
 * Reads a zip archive with libzip and extracts it below one folder. open reads every entry's stat
 * into m_entries, and extractAll goes through them in order: it sends folder entries to
 * makeFoldersInside, Unix link entries to extractLink and all others to extractEntry. Names that
 * would land outside the folder, and links whose targets could, go to m_refused instead of being
 * written; extraction continues past them, and they are reported together at the end only when
 * nothing else failed. Each failure returns a libzip error number and keeps its text through fail.
 */
#include "engines/ZipArchiveReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirtavel {

namespace {

constexpr zip_int64_t kChunk = 64 * 1024;
// A link's target is read in a single zip_fread of at most this many bytes.
constexpr zip_uint64_t kLongestLinkTarget = 4096;

// Set when the entry was made on a Unix system and marked as a symbolic link.
bool isLinkEntry(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) < 0)
        return false;
    // Zip keeps the Unix mode in the high 16 bits of the external attributes, so shifting by 16
    // gives the st_mode bits that S_ISLNK tests.
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

ZipEntryInfo describe(zip_t* archive, zip_uint64_t index, const zip_stat_t& st)
{
    ZipEntryInfo info;
    // Backslashes become slashes, so names written with either separator split the same way.
    info.fullName = QString::fromUtf8(st.name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    info.isFolder = info.fullName.endsWith(QLatin1Char('/'));
    info.isLink = isLinkEntry(archive, index);
    info.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    // Size is 0 when libzip does not report it.
    info.size = (st.valid & ZIP_STAT_SIZE) ? std::int64_t(st.size) : 0;

    QString name = info.fullName;
    // Trailing slashes are dropped first, so the folder entry "a/b/" gets fileName "b" and folder
    // "a".
    while (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    info.fileName = name.mid(slash + 1);
    info.folder = slash < 0 ? QString() : name.left(slash);
    const qsizetype dot = info.fileName.lastIndexOf(QLatin1Char('.'));
    // dot > 0 means a leading dot is no extension: ".bashrc" gets none, while "x.tar.gz" gets
    // "gz".
    if (dot > 0 && !info.isFolder)
        info.extension = info.fileName.mid(dot + 1);
    return info;
}

bool isInside(const QString& root, const QString& path)
{
    // Checking root + "/" keeps "/out2" from counting as inside "/out".
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

// Creates the folders of `relative` below `root` one by one, never through a
// link that leads out of root. Empty text on success, else the reason.
QString makeFoldersInside(const QString& root, const QString& relative)
{
    QString current = root;
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        const QFileInfo info(current);
        // canonicalFilePath is empty for a dangling link, which therefore counts as leading out. A
        // link to a folder inside root passes, and exists and isDir then follow it.
        if (info.isSymLink() && !isInside(root, info.canonicalFilePath()))
            return QStringLiteral("%1 leads out of the folder").arg(current);
        if (info.exists() && !info.isDir())
            return QStringLiteral("%1 is not a folder").arg(current);
        if (!info.exists() && !QDir().mkdir(current))
            return QStringLiteral("cannot create %1").arg(current);
    }
    return {};
}

// Whether following `target` from the folder `parent` below `root` goes through
// a link that already exists.
bool passesThroughLink(const QString& root, const QString& parent, const QString& target)
{
    QString walked = parent.isEmpty() ? root : root + QLatin1Char('/') + parent;
    const QStringList parts = target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The last part is not tested. From parent "x", the target "a/b/c" checks root/x/a and
    // root/x/a/b.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        walked += QLatin1Char('/') + parts.at(i);
        if (QFileInfo(walked).isSymLink())
            return true;
    }
    return false;
}

QString parentOf(const QString& relative)
{
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}

void setModified(const QString& path, time_t mtime)
{
    // UTIME_OMIT leaves the access time alone; the modification time gets whole seconds. A failure
    // is ignored.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {mtime, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace

QString safeRelativePath(const QString& entryName)
{
    static const QRegularExpression driveHead(QStringLiteral("^[A-Za-z]:"));
    const QString name = QString(entryName).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Absolute names and drive-letter names such as "C:x" are refused outright.
    if (name.startsWith(QLatin1Char('/')) || driveHead.match(name).hasMatch())
        return {};
    QStringList kept;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Any ".." refuses the name, even one that would stay inside, such as "a/../b"; "." parts
        // and repeated slashes are dropped, so "./a//b/" gives "a/b".
        if (part == QLatin1String(".."))
            return {};
        if (part != QLatin1String("."))
            kept << part;
    }
    // A name with nothing left, such as "./", gives empty text, which extractAll treats as
    // refused.
    return kept.join(QLatin1Char('/'));
}

// Returns the number unchanged, so callers can write return fail(...) and leave the text for the
// caller to read.
int ZipArchiveReader::fail(int errorNumber, const QString& text)
{
    m_lastErrorText = text;
    return errorNumber;
}

int ZipArchiveReader::failFromArchive()
{
    const zip_error_t* error = zip_get_error(m_archive.get());
    return fail(zipErrorNumber(error), zipErrorText(error));
}

int ZipArchiveReader::open(const QString& archivePath)
{
    // Any previous archive is closed first, so m_entries never mixes two archives.
    close();
    int errorCode = ZIP_ER_OK;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &errorCode);
    if (!archive)
        return fail(errorCode, zipErrorText(errorCode, errno));
    m_archive.reset(archive);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    m_entries.reserve(std::size_t(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        // One entry whose stat cannot be read fails the whole open and leaves nothing open.
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) < 0) {
            const int code = failFromArchive();
            close();
            return code;
        }
        m_entries.push_back(describe(archive, zip_uint64_t(i), st));
    }
    return 0;
}

void ZipArchiveReader::close()
{
    m_archive.reset();
    m_entries.clear();
    m_refused.clear();
}

// True when at least one entry reports an encryption method other than none; false when no archive
// is open or it has no entries.
bool ZipArchiveReader::anyEncrypted() const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const ZipEntryInfo& info) { return info.encrypted; });
}

int ZipArchiveReader::extractAll(const QString& folder, const QString& password)
{
    // m_refused is cleared on each run, so it holds only the names refused by this run.
    m_refused.clear();
    if (!m_archive)
        return fail(ZIP_ER_INVAL, zipErrorText(ZIP_ER_INVAL));
    if (!QDir().mkpath(folder))
        return fail(ZIP_ER_OPEN, QStringLiteral("cannot create %1").arg(folder));
    // The root is canonical so that it compares correctly with the canonicalFilePath of links in
    // makeFoldersInside.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QByteArray secret = password.toUtf8();
    // An empty password passes nullptr, which clears any default password.
    zip_set_default_password(m_archive.get(), secret.isEmpty() ? nullptr : secret.constData());

    int result = 0;
    // The first entry that fails stops the loop; refused names do not.
    for (std::size_t i = 0; i < m_entries.size() && result == 0; ++i) {
        const ZipEntryInfo& info = m_entries[i];
        const QString relative = safeRelativePath(info.fullName);
        if (relative.isEmpty()) {
            m_refused << info.fullName;
            continue;
        }
        if (info.isFolder) {
            if (const QString why = makeFoldersInside(root, relative); !why.isEmpty())
                result = fail(ZIP_ER_WRITE, why);
        } else if (info.isLink) {
            result = extractLink(zip_uint64_t(i), root, relative);
        } else {
            result = extractEntry(zip_uint64_t(i), root, relative);
        }
    }
    // The password is cleared again, so it does not stay set on the open archive.
    zip_set_default_password(m_archive.get(), nullptr);
    // Refused names become the result only when no other error occurred; otherwise they stay in
    // m_refused until the next run or close.
    if (result == 0 && !m_refused.isEmpty())
        result = fail(ZIP_ER_INVAL, QStringLiteral("Refused to write outside the folder: %1")
                                        .arg(m_refused.join(QStringLiteral(", "))));
    return result;
}

int ZipArchiveReader::extractEntry(zip_uint64_t index, const QString& root, const QString& relative)
{
    if (const QString why = makeFoldersInside(root, parentOf(relative)); !why.isEmpty())
        return fail(ZIP_ER_WRITE, why);
    const QString target = root + QLatin1Char('/') + relative;
    // A link at the target is removed first, so the entry is written as a plain file at that name
    // and not wherever the link points.
    if (QFileInfo(target).isSymLink())
        QFile::remove(target);

    zip_file_t* entry = zip_fopen_index(m_archive.get(), index, 0);
    if (!entry)
        return failFromArchive();
    // QSaveFile writes aside and replaces the target only on commit, so a failed entry leaves any
    // earlier file at that name as it was.
    QSaveFile out(target);
    QByteArray buffer(kChunk, Qt::Uninitialized);
    int result = 0;
    if (!out.open(QIODevice::WriteOnly)) {
        result = fail(ZIP_ER_WRITE, out.errorString());
    } else {
        for (;;) {
            const zip_int64_t n = zip_fread(entry, buffer.data(), zip_uint64_t(buffer.size()));
            if (n < 0) {
                const zip_error_t* error = zip_file_get_error(entry);
                result = fail(zipErrorNumber(error), zipErrorText(error));
                break;
            }
            if (n == 0)
                break;
            if (out.write(buffer.constData(), n) != n) {
                result = fail(ZIP_ER_WRITE, out.errorString());
                break;
            }
        }
    }
    // The entry is closed on every path before the save is cancelled or committed.
    zip_fclose(entry);
    if (result != 0) {
        out.cancelWriting();
        return result;
    }
    if (!out.commit())
        return fail(ZIP_ER_WRITE, out.errorString());
    zip_stat_t st;
    // The entry is stat'ed again for its time, which is set only when libzip reports one.
    if (zip_stat_index(m_archive.get(), index, 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME))
        setModified(target, st.mtime);
    return 0;
}

int ZipArchiveReader::extractLink(zip_uint64_t index, const QString& root, const QString& relative)
{
    zip_file_t* entry = zip_fopen_index(m_archive.get(), index, 0);
    if (!entry)
        return failFromArchive();
    QByteArray linkTarget(kLongestLinkTarget, '\0');
    const zip_int64_t n = zip_fread(entry, linkTarget.data(), kLongestLinkTarget);
    zip_fclose(entry);
    if (n < 0)
        return failFromArchive();
    // The buffer is cut to the bytes actually read, so the NUL check below sees only the target
    // text.
    linkTarget.truncate(n);

    // A link may only point down into the folder: no absolute target, no "..",
    // no hidden end of text, and not through a link already there (which could
    // lead anywhere). Archives made by the engine hold no links at all.
    const QString parent = parentOf(relative);
    const QString pointsTo = QString::fromUtf8(linkTarget);
    if (pointsTo.isEmpty() || linkTarget.contains('\0') || pointsTo.startsWith(QLatin1Char('/')) ||
        pointsTo.split(QLatin1Char('/')).contains(QLatin1String("..")) ||
        passesThroughLink(root, parent, pointsTo)) {
        // index is the position in m_entries, the same i that extractAll passes. A refused link
        // returns 0, so extraction goes on.
        m_refused << m_entries[index].fullName;
        return 0;
    }
    if (const QString why = makeFoldersInside(root, parent); !why.isEmpty())
        return fail(ZIP_ER_WRITE, why);
    const QString target = root + QLatin1Char('/') + relative;
    // An existing link or file is removed first. An existing folder is left, and symlink then
    // fails on it.
    if (QFileInfo(target).isSymLink() || QFileInfo(target).isFile())
        QFile::remove(target);
    if (::symlink(linkTarget.constData(), QFile::encodeName(target).constData()) != 0)
        return fail(ZIP_ER_WRITE, zipErrorText(ZIP_ER_WRITE, errno));
    return 0;
}

} // namespace mirtavel
