#include "core/engines/restore/ArchiveRestore.h"

#include "core/engines/restore/RestorePaths.h"
#include "core/engines/restore/ZipArchiveReader.h"
#include "core/platform/AsideFile.h"
#include "core/platform/NativeName.h"
#include "core/platform/SecretBytes.h"
#include "core/text/FormatSize.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace mirtavel {

namespace {

constexpr zip_uint64_t kPiece = 256 * 1024;
constexpr std::int64_t kReportEvery = 512 * 1024;
constexpr std::int64_t kLongestLinkTarget = 4096;

struct ZipFileClose
{
    void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileClose>;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The process's umask, read without changing it (other threads may create
// files meanwhile).
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// An entry or a name asked for, with "\" read as "/" and without empty or "."
// parts, so "Root/docs/" and "Root\docs" name the same folder.
QString comparableName(const QString& name)
{
    QStringList kept;
    for (const QString& part :
         QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'))) {
        if (!part.isEmpty() && part != QLatin1String("."))
            kept << part;
    }
    return kept.join(QLatin1Char('/'));
}

bool isUnderOrSame(const QString& name, const QString& wanted)
{
    return wanted.isEmpty() || name == wanted || name.startsWith(wanted + QLatin1Char('/'));
}

QStringList comparableNames(const QStringList& names)
{
    QStringList comparable;
    for (const QString& name : names)
        comparable << comparableName(name);
    return comparable;
}

// Whether a file on disk was changed after the entry's time. Times stored to
// the even second only make an equal file look older, never newer.
bool isNewerThanEntry(const struct stat& onDisk, std::time_t entryModified)
{
    return entryModified != 0 && onDisk.st_mtim.tv_sec > entryModified;
}

// A password or a method the library cannot handle, as opposed to damage.
bool isUnreadable(int code)
{
    return code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP ||
           code == ZIP_ER_COMPNOTSUPP || code == ZIP_ER_MEMORY;
}

QString writeAll(int fd, const char* data, std::int64_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return systemError(errno);
        }
        data += written;
        size -= written;
    }
    return {};
}

// Sets the modification time of the open file `fd`, or else of `name` in
// `dirFd` itself (a link, not what it points at). A time of 0 is none.
void setModified(int fd, const char* name, std::time_t modified)
{
    if (modified == 0)
        return;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {modified, 0}};
    if (name)
        ::utimensat(fd, name, times, AT_SYMLINK_NOFOLLOW);
    else
        ::futimens(fd, times);
}

// The last part of a relative path, as the system names it.
QByteArray lastPart(const QString& relative)
{
    return nativeName(QStringView(relative).sliced(relative.lastIndexOf(QLatin1Char('/')) + 1));
}

// One restore: the chosen entries, read in archive order.
class Restore
{
public:
    Restore(ZipArchiveReader& reader, const RestoreRequest& request, const RestoreHooks& hooks)
        : m_reader(reader), m_request(request), m_hooks(hooks)
    {}

    RestoreResult run();

private:
    struct ReadOutcome
    {
        bool ok = false;
        RestoreFailure::Kind kind = RestoreFailure::Corrupt;
        QString reason;
    };
    using Sink = std::function<QString(const char*, std::int64_t)>;
    struct PendingLink
    {
        std::size_t index;
        QString relative;
        QByteArray target;
    };

    const ZipEntryInfo& info(std::size_t index) const
    {
        return m_reader.entry(std::int64_t(index));
    }
    const char* password() const
    {
        return m_request.password.empty() ? nullptr : m_request.password.c_str();
    }

    void choose();
    bool passwordOpensArchive();
    bool readsToTheEnd(zip_file_t* file);
    bool cancelled();
    void stop(int errorNumber, const QString& text);
    void fail(std::size_t index, RestoreFailure::Kind kind, const QString& reason);
    void report();
    void finishEntry(std::size_t index);
    static ReadOutcome readFailure(const zip_error_t* error);
    ReadOutcome readEntry(std::size_t index, std::int64_t limit, const Sink& sink);

    void test();
    bool openRoot();
    void extract();
    bool roomFor();
    QString placeOf(std::size_t index) const;
    QString pathOf(const QString& relative) const;
    bool mayReplace(int dirFd, std::size_t index, const QString& relative);
    UniqueFd makeFolders(std::size_t index, const QString& relative);
    void extractFile(std::size_t index, const QString& relative);
    void readLink(std::size_t index, const QString& relative);
    void makeLinks();
    void finishFolders();

    ZipArchiveReader& m_reader;
    const RestoreRequest& m_request;
    const RestoreHooks& m_hooks;
    RestoreResult m_result;
    RestoreProgress m_progress;
    std::int64_t m_nextReport = kReportEvery;
    std::int64_t m_bytesBeforeEntry = 0;
    std::vector<std::size_t> m_chosen;
    std::vector<std::pair<std::size_t, RestoreFailure>> m_failures; // by entry index

    // Extraction only.
    QString m_root;
    UniqueFd m_rootFd; // every folder below is opened from it, never by its path
    mode_t m_umask = 022;
    QHash<QString, std::size_t> m_folderEntries; // relative folder path -> its entry
    QStringList m_createdFolders;
    std::vector<PendingLink> m_links;
};

RestoreResult Restore::run()
{
    if (!m_reader.isOpen()) {
        stop(ZIP_ER_INVAL, zipErrorText(ZIP_ER_INVAL));
        return m_result;
    }
    choose();
    m_result.entriesTotal = m_progress.entriesTotal;
    if (passwordOpensArchive()) {
        if (m_request.mode == RestoreRequest::Test)
            test();
        else
            extract();
    }
    std::stable_sort(m_failures.begin(), m_failures.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [index, failure] : m_failures)
        m_result.failures.push_back(std::move(failure));
    return m_result;
}

void Restore::choose()
{
    const QStringList wanted = comparableNames(m_request.entries);
    std::vector<bool> matched(std::size_t(wanted.size()), false);
    for (std::size_t i = 0; i < std::size_t(m_reader.totalFiles()); ++i) {
        const QString name = comparableName(info(i).fullName);
        bool take = wanted.isEmpty();
        for (qsizetype w = 0; w < wanted.size(); ++w) {
            if (isUnderOrSame(name, wanted.at(w))) {
                matched[std::size_t(w)] = true;
                take = true;
            }
        }
        if (!take)
            continue;
        m_chosen.push_back(i);
        if (!info(i).isFolder)
            m_progress.bytesTotal += info(i).size;
    }
    m_progress.entriesTotal = std::int64_t(m_chosen.size());
    for (std::size_t w = 0; w < matched.size(); ++w) {
        if (!matched[w])
            m_failures.push_back({0,
                                  {m_request.entries.at(qsizetype(w)), RestoreFailure::NotFound,
                                   QStringLiteral("no such entry in the archive")}});
    }
}

// All entries of an archive normally share one password. An entry's verifier
// holds only 2 bytes of its keys, which 1 wrong password in 65,536 passes, so
// the password counts as right only once an entry reads back whole with it,
// its authentication code included. The smallest encrypted entries are read
// for that before anything is written: a wrong password stops the restore, in
// the library's words. An entry that fails to read with a verifier that
// passed may be damaged instead, so the next one is tried.
bool Restore::passwordOpensArchive()
{
    std::vector<std::size_t> encrypted;
    for (const std::size_t index : m_chosen) {
        if (info(index).encrypted && !info(index).isFolder)
            encrypted.push_back(index);
    }
    std::stable_sort(encrypted.begin(), encrypted.end(),
                     [this](std::size_t a, std::size_t b) { return info(a).size < info(b).size; });
    bool anyRead = false;
    for (const std::size_t index : encrypted) {
        ZipFileHandle file(zip_fopen_index_encrypted(m_reader.handle(), index, 0, password()));
        if (!file) {
            const zip_error_t* error = zip_get_error(m_reader.handle());
            const int code = zip_error_code_zip(error);
            if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD) {
                stop(code, zipErrorText(error));
                return false;
            }
            continue; // that entry's own trouble, reported with it
        }
        anyRead = true;
        if (readsToTheEnd(file.get()))
            return true;
        if (m_result.cancelled)
            return false;
    }
    if (!anyRead)
        return true;
    stop(ZIP_ER_WRONGPASSWD, zipErrorText(ZIP_ER_WRONGPASSWD) +
                                 QStringLiteral(": no encrypted entry reads back whole with it"));
    return false;
}

// Whether an open entry reads to its end without a fault; nothing is kept.
bool Restore::readsToTheEnd(zip_file_t* file)
{
    QByteArray buffer(qsizetype(kPiece), Qt::Uninitialized);
    for (;;) {
        if (cancelled())
            return false;
        const zip_int64_t n = zip_fread(file, buffer.data(), kPiece);
        if (n <= 0)
            return n == 0;
    }
}

bool Restore::cancelled()
{
    if (m_result.cancelled)
        return true;
    if (!m_hooks.cancelRequested || !m_hooks.cancelRequested())
        return false;
    m_result.cancelled = true;
    stop(ZIP_ER_CANCELLED, zipErrorText(ZIP_ER_CANCELLED));
    return true;
}

void Restore::stop(int errorNumber, const QString& text)
{
    m_result.errorNumber = errorNumber;
    m_result.errorText = text;
}

void Restore::fail(std::size_t index, RestoreFailure::Kind kind, const QString& reason)
{
    m_failures.push_back({index + 1, {info(index).fullName, kind, reason}});
}

void Restore::report()
{
    if (m_hooks.progress)
        m_hooks.progress(m_progress);
}

void Restore::finishEntry(std::size_t index)
{
    ++m_progress.entriesDone;
    m_bytesBeforeEntry += info(index).isFolder ? 0 : info(index).size;
    m_progress.bytesDone = m_bytesBeforeEntry;
    report();
}

// A password or method the library cannot handle, in its words; anything
// else met while reading is damage.
Restore::ReadOutcome Restore::readFailure(const zip_error_t* error)
{
    if (isUnreadable(zip_error_code_zip(error)))
        return {false, RestoreFailure::Unreadable, zipErrorText(error)};
    return {false, RestoreFailure::Corrupt,
            QStringLiteral("corrupt entry (%1)").arg(zipErrorText(error))};
}

Restore::ReadOutcome Restore::readEntry(std::size_t index, std::int64_t limit, const Sink& sink)
{
    ZipFileHandle file(zip_fopen_index_encrypted(m_reader.handle(), index, 0, password()));
    if (!file)
        return readFailure(zip_get_error(m_reader.handle()));
    QByteArray buffer(qsizetype(kPiece), Qt::Uninitialized);
    std::int64_t total = 0;
    for (;;) {
        if (cancelled())
            return {false, RestoreFailure::NotWritten, m_result.errorText};
        const zip_int64_t n = zip_fread(file.get(), buffer.data(), kPiece);
        if (n < 0)
            return readFailure(zip_file_get_error(file.get()));
        if (n == 0 && total < info(index).size)
            return {false, RestoreFailure::Corrupt,
                    QStringLiteral("corrupt entry (less data than its size of %1 bytes)")
                        .arg(info(index).size)};
        if (n == 0)
            return {true, RestoreFailure::Corrupt, {}};
        total += n;
        // The listed size is what the free space was checked against: an entry
        // that holds more is damaged or built to fill the disk.
        if (total > limit)
            return {false, RestoreFailure::Corrupt,
                    QStringLiteral("corrupt entry (more data than its size of %1 bytes)")
                        .arg(info(index).size)};
        if (sink) {
            if (QString why = sink(buffer.constData(), n); !why.isEmpty())
                return {false, RestoreFailure::NotWritten, why};
        }
        m_progress.bytesDone += n;
        if (m_progress.bytesDone >= m_nextReport) {
            m_nextReport = m_progress.bytesDone + kReportEvery;
            report();
        }
    }
}

void Restore::test()
{
    for (const std::size_t index : m_chosen) {
        if (cancelled())
            return;
        if (!info(index).isFolder) {
            const ReadOutcome outcome = readEntry(index, info(index).size, {});
            if (m_result.cancelled)
                return;
            if (!outcome.ok) {
                fail(index, outcome.kind, outcome.reason);
                finishEntry(index);
                continue;
            }
            m_result.bytesRestored += info(index).size;
        }
        ++m_result.entriesRestored;
        finishEntry(index);
    }
}

bool Restore::openRoot()
{
    const QString folder = m_request.toOriginalPlaces ? QStringLiteral("/") : m_request.folder;
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        stop(ZIP_ER_OPEN, QStringLiteral("cannot create %1").arg(folder));
        return false;
    }
    m_rootFd.reset(::open(nativeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!m_rootFd.valid()) {
        stop(ZIP_ER_OPEN, QStringLiteral("cannot open %1: %2").arg(folder, systemError(errno)));
        return false;
    }
    m_root = QFileInfo(folder).canonicalFilePath();
    return true;
}

// Where an entry goes, below the root; empty when it may not be written.
QString Restore::placeOf(std::size_t index) const
{
    return m_request.toOriginalPlaces ? originalRelativePath(info(index).fullName)
                                      : safeRelativePath(info(index).fullName);
}

QString Restore::pathOf(const QString& relative) const
{
    return m_request.toOriginalPlaces ? QLatin1Char('/') + relative
                                      : m_request.folder + QLatin1Char('/') + relative;
}

void Restore::extract()
{
    if (!openRoot())
        return;
    // Original places spread over file systems: a full one is said per file.
    if (!m_request.toOriginalPlaces && !roomFor())
        return;
    m_umask = currentUmask();
    for (std::size_t i = 0; i < std::size_t(m_reader.totalFiles()); ++i) {
        if (info(i).isFolder)
            m_folderEntries.insert(placeOf(i), i);
    }
    const QString rootEntry = QStringLiteral("Root");
    for (const std::size_t index : m_chosen) {
        if (cancelled())
            break;
        const QString relative = placeOf(index);
        if (relative.isEmpty() && m_request.toOriginalPlaces && info(index).isFolder &&
            safeRelativePath(info(index).fullName) == rootEntry)
            ++m_result.entriesRestored; // the file system's root: nothing to make
        else if (relative.isEmpty() && m_request.toOriginalPlaces)
            fail(index, RestoreFailure::NoPlace,
                 QStringLiteral("was not saved from a place on this computer"));
        else if (relative.isEmpty())
            fail(index, RestoreFailure::Refused, QStringLiteral("leads out of the folder"));
        else if (info(index).isFolder && makeFolders(index, relative).valid())
            ++m_result.entriesRestored;
        else if (info(index).isLink)
            readLink(index, relative);
        else if (!info(index).isFolder)
            extractFile(index, relative);
        if (m_result.cancelled)
            break;
        finishEntry(index);
    }
    // Links come last, once every folder they may point at exists, so no file
    // is ever written through a link the archive made.
    if (!m_result.cancelled)
        makeLinks();
    finishFolders();
}

bool Restore::roomFor()
{
    QStorageInfo storage(m_root);
    if (!storage.isValid())
        return true;
    const std::int64_t free = storage.bytesAvailable();
    if (free < 0 || m_progress.bytesTotal <= free)
        return true;
    stop(ZIP_ER_WRITE,
         QStringLiteral("Not enough free space in %1: extracting needs %2, only %3 are free")
             .arg(m_request.folder, FormatSize(m_progress.bytesTotal), FormatSize(free)));
    return false;
}

// Makes the folders of `relative` and opens the last; new ones get their
// stored bits (with the owner's rights until the end, when finishFolders gives
// the stored ones). Invalid when the entry failed.
UniqueFd Restore::makeFolders(std::size_t index, const QString& relative)
{
    const auto modeFor = [this](const QString& folder) -> mode_t {
        const auto entry = m_folderEntries.constFind(folder);
        if (entry == m_folderEntries.cend() || info(*entry).unixMode == 0)
            return 0777;
        return mode_t(info(*entry).unixMode & 0777) | S_IRWXU;
    };
    const LinksOnTheWay links =
        m_request.toOriginalPlaces ? LinksOnTheWay::FollowTrusted : LinksOnTheWay::Refused;
    FolderOutcome outcome =
        makeFoldersInside(m_rootFd.get(), relative, modeFor, m_createdFolders, links);
    if (outcome.reason.isEmpty())
        return std::move(outcome.fd);
    fail(index, outcome.ledOut ? RestoreFailure::Refused : RestoreFailure::NotWritten,
         outcome.reason);
    return UniqueFd();
}

void Restore::extractFile(std::size_t index, const QString& relative)
{
    const UniqueFd dirFd = makeFolders(index, parentOf(relative));
    if (!dirFd.valid() || !mayReplace(dirFd.get(), index, relative))
        return;

    // Created with the stored bits under the umask from the first byte, so
    // the file is never more readable than it was stored.
    const unsigned stored = info(index).unixMode & 0777;
    AsideFile file;
    if (QString why = file.create(dirFd.get(), stored != 0 ? stored : 0666); !why.isEmpty())
        return fail(index, RestoreFailure::NotWritten, why);
    const int fd = file.fd();
    const ReadOutcome outcome =
        readEntry(index, info(index).size,
                  [fd](const char* data, std::int64_t size) { return writeAll(fd, data, size); });
    if (m_result.cancelled)
        return;
    if (!outcome.ok)
        return fail(index, outcome.kind, outcome.reason);
    setModified(fd, nullptr, info(index).modified);
    if (QString why = file.commit(lastPart(relative)); !why.isEmpty())
        return fail(index, RestoreFailure::NotWritten, why);
    ++m_result.entriesRestored;
    m_result.bytesRestored += info(index).size;
    m_result.restored << pathOf(relative);
}

// Whether the replace rule lets the entry take the place of what is there;
// a file left alone is listed as kept.
bool Restore::mayReplace(int dirFd, std::size_t index, const QString& relative)
{
    if (m_request.replace == RestoreRequest::ReplaceAlways)
        return true;
    struct stat onDisk
    {
    };
    if (::fstatat(dirFd, lastPart(relative).constData(), &onDisk, AT_SYMLINK_NOFOLLOW) != 0)
        return true;
    if (m_request.replace == RestoreRequest::ReplaceOlder &&
        !isNewerThanEntry(onDisk, info(index).modified))
        return true;
    m_result.kept << pathOf(relative);
    return false;
}

void Restore::readLink(std::size_t index, const QString& relative)
{
    if (info(index).size > kLongestLinkTarget)
        return fail(index, RestoreFailure::Corrupt, QStringLiteral("link target too long"));
    QByteArray target;
    const ReadOutcome outcome =
        readEntry(index, info(index).size, [&target](const char* data, std::int64_t size) {
            target.append(data, qsizetype(size));
            return QString();
        });
    if (m_result.cancelled)
        return;
    if (!outcome.ok)
        return fail(index, outcome.kind, outcome.reason);
    m_links.push_back({index, relative, target});
}

void Restore::makeLinks()
{
    QSet<QString> linksToBe;
    for (const PendingLink& link : m_links)
        linksToBe.insert(link.relative);
    for (const PendingLink& link : m_links) {
        if (cancelled())
            return;
        if (QString why = linkRefusal(m_root, link.relative, link.target, linksToBe);
            !why.isEmpty()) {
            fail(link.index, RestoreFailure::Refused, why);
            continue;
        }
        const UniqueFd dirFd = makeFolders(link.index, parentOf(link.relative));
        if (!dirFd.valid() || !mayReplace(dirFd.get(), link.index, link.relative))
            continue;
        // Made under a temporary name and renamed, so an old file or link of
        // that name is replaced in one step.
        const QByteArray temporary = ".mvtmp-link-" + QByteArray::number(::getpid()) + '-' +
                                     QByteArray::number(QRandomGenerator::global()->generate(), 36);
        const QByteArray name = lastPart(link.relative);
        if (::symlinkat(link.target.constData(), dirFd.get(), temporary.constData()) != 0 ||
            ::renameat(dirFd.get(), temporary.constData(), dirFd.get(), name.constData()) != 0) {
            fail(link.index, RestoreFailure::NotWritten, systemError(errno));
            ::unlinkat(dirFd.get(), temporary.constData(), 0);
            continue;
        }
        setModified(dirFd.get(), name.constData(), info(link.index).modified);
        ++m_result.entriesRestored;
        m_result.bytesRestored += info(link.index).size;
        m_result.restored << pathOf(link.relative);
    }
}

// Folders made by this restore get their stored bits and time once nothing
// more is written into them, the deepest first. Each is opened from the
// extraction folder as it was made, with the owner's rights still on it.
void Restore::finishFolders()
{
    QStringList folders = m_createdFolders;
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) {
        return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
    });
    for (const QString& folder : folders) {
        const auto entry = m_folderEntries.constFind(folder);
        if (entry == m_folderEntries.cend())
            continue;
        const FolderOutcome found = openFolderInside(m_rootFd.get(), folder);
        if (!found.reason.isEmpty())
            continue;
        const UniqueFd fd(::openat(found.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.valid())
            continue;
        if (const unsigned stored = info(*entry).unixMode & 0777; stored != 0)
            ::fchmod(fd.get(), mode_t(stored) & ~m_umask);
        setModified(fd.get(), nullptr, info(*entry).modified);
    }
}

} // namespace

RestoreResult restoreArchive(ZipArchiveReader& reader, const RestoreRequest& request,
                             const RestoreHooks& hooks)
{
    return Restore(reader, request, hooks).run();
}

QStringList filesNewerOnDisk(const ZipArchiveReader& reader, const RestoreRequest& request)
{
    const QStringList wanted = comparableNames(request.entries);
    QStringList newer;
    for (std::int64_t i = 0; i < reader.totalFiles(); ++i) {
        const ZipEntryInfo& entry = reader.entry(i);
        const QString name = comparableName(entry.fullName);
        const bool chosen = wanted.isEmpty() ||
                            std::any_of(wanted.cbegin(), wanted.cend(),
                                        [&](const QString& w) { return isUnderOrSame(name, w); });
        const QString relative = originalRelativePath(entry.fullName);
        if (!chosen || entry.isFolder || relative.isEmpty())
            continue;
        const QString path = QLatin1Char('/') + relative;
        struct stat onDisk
        {
        };
        if (::lstat(nativeName(path).constData(), &onDisk) == 0 &&
            isNewerThanEntry(onDisk, entry.modified))
            newer << path;
    }
    return newer;
}

RestoreResult restoreArchive(const RestoreRequest& request, const RestoreHooks& hooks)
{
    ZipArchiveReader reader;
    if (const int code = reader.open(request.archivePath); code != 0) {
        RestoreResult result;
        result.errorNumber = code;
        result.errorText = reader.lastErrorText();
        return result;
    }
    return restoreArchive(reader, request, hooks);
}

} // namespace mirtavel
