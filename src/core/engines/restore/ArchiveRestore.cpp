#include "core/engines/restore/ArchiveRestore.h"

#include "core/engines/restore/RestorePaths.h"
#include "core/engines/restore/ZipArchiveReader.h"
#include "core/engines/restore/ZipEntryReader.h"
#include "core/platform/AsideFile.h"
#include "core/platform/CreationMask.h"
#include "core/platform/NativeName.h"
#include "core/platform/SecretBytes.h"
#include "core/platform/StaleTemporaries.h"
#include "core/platform/SystemError.h"
#include "core/platform/WriteAll.h"
#include "core/text/FormatSize.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStorageInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace mirtavel {

namespace {

constexpr std::int64_t kReportEvery = 512 * 1024;
constexpr std::int64_t kLongestLinkTarget = 4096;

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

// One restore: the chosen entries, handed out in archive order to a few
// threads, each reading through its own handle of the archive.
class Restore
{
public:
    Restore(ZipArchiveReader& reader, const RestoreRequest& request, const RestoreHooks& hooks)
        : m_reader(reader), m_request(request), m_hooks(hooks), m_keys(keysOf(request.password)),
          m_caller(nullptr, reader.handle(), request.password, m_keys.get())
    {}

    RestoreResult run();

private:
    struct PendingLink
    {
        std::size_t index;
        QString relative;
        QByteArray target;
    };
    // One thread's share of the work.
    struct Worker
    {
        Worker(ZipHandle handle, zip_t* archive, const SecretBytes& password,
               const ZipPassword* keys)
            : own(std::move(handle)), entries(archive, password, keys)
        {}
        ZipHandle own; // null for the calling thread, which reads through the reader's
        ZipEntryReader entries;
        QString folder; // the folder last written into, kept open
        UniqueFd folderFd;
        std::int64_t entryBytes = 0; // read so far of the entry in hand
    };
    using EachEntry = void (Restore::*)(Worker&, std::size_t);

    static std::unique_ptr<ZipPassword> keysOf(const SecretBytes& password)
    {
        return password.empty() ? nullptr : std::make_unique<ZipPassword>(password);
    }
    const ZipEntryInfo& info(std::size_t index) const
    {
        return m_reader.entry(std::int64_t(index));
    }

    void choose();
    bool passwordOpensArchive(Worker& worker);
    void runWorkers(EachEntry each);
    std::pair<std::size_t, std::size_t> nextShare();
    bool cancelled();
    void stop(int errorNumber, const QString& text);
    void fail(std::size_t index, RestoreFailure::Kind kind, const QString& reason);
    void restored(std::size_t index, const QString& relative);
    void report();
    bool paced(Worker& worker, std::int64_t bytes);
    void finishEntry(Worker& worker, std::size_t index);
    EntryReadOutcome readEntry(Worker& worker, std::size_t index, const ZipEntryReader::Sink& sink);

    void testEntry(Worker& worker, std::size_t index);
    bool openRoot();
    void extract();
    void extractEntry(Worker& worker, std::size_t index);
    bool roomFor();
    QString placeOf(std::size_t index) const;
    QString pathOf(const QString& relative) const;
    bool mayReplace(int dirFd, std::size_t index, const QString& relative);
    UniqueFd makeFolders(std::size_t index, const QString& relative);
    int folderOf(Worker& worker, std::size_t index, const QString& relative);
    void extractFile(Worker& worker, std::size_t index, const QString& relative);
    void readLink(Worker& worker, std::size_t index, const QString& relative);
    void makeLinks();
    void finishFolders();

    ZipArchiveReader& m_reader;
    const RestoreRequest& m_request;
    const RestoreHooks& m_hooks;
    const std::unique_ptr<ZipPassword> m_keys; // the password's pads, prepared once
    Worker m_caller; // the calling thread's share, through the reader's own handle
    RestoreResult m_result;
    std::vector<std::size_t> m_chosen;
    std::int64_t m_bytesTotal = 0;

    // Shared by the threads.
    std::mutex m_shareLock; // the next entries to hand out
    std::size_t m_nextShare = 0;
    std::mutex m_hooksLock; // the hooks are called one at a time
    std::atomic<bool> m_stopped{false};
    std::atomic<std::int64_t> m_entriesDone{0};
    std::atomic<std::int64_t> m_bytesDone{0};
    std::atomic<std::int64_t> m_nextReport{kReportEvery};
    std::mutex m_resultsLock; // what follows, and m_result's counts
    std::vector<std::pair<std::size_t, RestoreFailure>> m_failures; // by entry index
    std::vector<std::pair<std::size_t, QString>> m_restored;
    std::vector<std::pair<std::size_t, QString>> m_kept;
    std::vector<PendingLink> m_links;

    // Extraction only.
    QString m_root;
    UniqueFd m_rootFd; // every folder below is opened from it, never by its path
    mode_t m_umask = 022;
    QHash<QString, std::size_t> m_folderEntries; // relative folder path -> its entry
    std::mutex m_foldersLock;                    // folders are made one at a time
    QStringList m_createdFolders;
};

// In archive order, by entry index.
template <typename T> void sortByIndex(std::vector<std::pair<std::size_t, T>>& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

RestoreResult Restore::run()
{
    if (!m_reader.isOpen()) {
        stop(ZIP_ER_INVAL, zipErrorText(ZIP_ER_INVAL));
        return m_result;
    }
    choose();
    m_result.entriesTotal = std::int64_t(m_chosen.size());
    if (passwordOpensArchive(m_caller)) {
        if (m_request.mode == RestoreRequest::Test)
            runWorkers(&Restore::testEntry);
        else
            extract();
    }
    sortByIndex(m_failures);
    for (auto& [index, failure] : m_failures)
        m_result.failures.push_back(std::move(failure));
    sortByIndex(m_restored);
    for (const auto& [index, path] : m_restored)
        m_result.restored << path;
    sortByIndex(m_kept);
    for (const auto& [index, path] : m_kept)
        m_result.kept << path;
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
        if (!info(i).isFolder) {
            m_bytesTotal += info(i).size;
            ++m_result.filesTotal;
        }
    }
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
bool Restore::passwordOpensArchive(Worker& worker)
{
    std::vector<std::size_t> encrypted;
    for (const std::size_t index : m_chosen) {
        if (info(index).encrypted && !info(index).isFolder)
            encrypted.push_back(index);
    }
    std::stable_sort(encrypted.begin(), encrypted.end(),
                     [this](std::size_t a, std::size_t b) { return info(a).size < info(b).size; });
    bool anyRead = false;
    const ZipEntryReader::Paced untilCancelled = [this](std::int64_t) { return !cancelled(); };
    for (const std::size_t index : encrypted) {
        const EntryReadOutcome outcome =
            worker.entries.read(index, info(index).size, {}, untilCancelled);
        if (outcome.ok)
            return true;
        if (m_stopped)
            return false;
        if (outcome.code == ZIP_ER_NOPASSWD || outcome.code == ZIP_ER_WRONGPASSWD) {
            stop(outcome.code, outcome.reason);
            return false;
        }
        // A method that cannot be read is that entry's own trouble, reported with it.
        anyRead = anyRead || outcome.kind == RestoreFailure::Corrupt;
    }
    if (!anyRead)
        return true;
    stop(ZIP_ER_WRONGPASSWD, zipErrorText(ZIP_ER_WRONGPASSWD) +
                                 QStringLiteral(": no encrypted entry reads back whole with it"));
    return false;
}

// The chosen entries go out in shares of consecutive ones (so a thread mostly
// stays in one folder) of about a megabyte, to the calling thread and up to
// three more, each with a handle of its own. Handles cost memory for every
// entry listed, so a huge archive gets fewer.
void Restore::runWorkers(EachEntry each)
{
    constexpr std::size_t kMostThreads = 4;
    constexpr std::size_t kMostListedEntries = 1'000'000; // over all handles
    const std::size_t cores = m_request.threads > 0
                                  ? std::size_t(m_request.threads)
                                  : std::max(1u, std::thread::hardware_concurrency());
    const std::size_t entries = std::max<std::size_t>(1, std::size_t(m_reader.totalFiles()));
    const std::size_t wanted = std::clamp<std::size_t>(
        std::min({cores, kMostThreads, m_chosen.size(), kMostListedEntries / entries}), 1,
        kMostThreads);

    std::vector<std::unique_ptr<Worker>> workers; // the other threads'
    while (workers.size() + 1 < wanted) {
        ZipHandle own = m_reader.openAnother();
        if (!own)
            break;
        zip_t* archive = own.get();
        workers.push_back(
            std::make_unique<Worker>(std::move(own), archive, m_request.password, m_keys.get()));
    }
    const auto work = [this, each](Worker& worker) {
        for (auto [begin, end] = nextShare(); begin < end; std::tie(begin, end) = nextShare()) {
            for (std::size_t at = begin; at < end; ++at) {
                if (cancelled())
                    return;
                (this->*each)(worker, m_chosen[at]);
            }
        }
    };
    std::vector<std::jthread> threads;
    for (const std::unique_ptr<Worker>& worker : workers)
        threads.emplace_back(work, std::ref(*worker));
    work(m_caller);
}

std::pair<std::size_t, std::size_t> Restore::nextShare()
{
    constexpr std::int64_t kShareBytes = 1 << 20;
    constexpr std::size_t kShareEntries = 16;
    const std::lock_guard lock(m_shareLock);
    const std::size_t begin = m_nextShare;
    std::int64_t bytes = 0;
    while (m_nextShare < m_chosen.size() && m_nextShare - begin < kShareEntries &&
           bytes < kShareBytes)
        bytes += info(m_chosen[m_nextShare++]).size;
    return {begin, m_nextShare};
}

bool Restore::cancelled()
{
    if (m_stopped)
        return true;
    if (!m_hooks.cancelRequested)
        return false;
    const std::lock_guard lock(m_hooksLock);
    if (m_stopped)
        return true;
    if (!m_hooks.cancelRequested())
        return false;
    m_result.cancelled = true;
    stop(ZIP_ER_CANCELLED, zipErrorText(ZIP_ER_CANCELLED));
    return true;
}

// With the hooks' lock held, or before the threads start.
void Restore::stop(int errorNumber, const QString& text)
{
    m_result.errorNumber = errorNumber;
    m_result.errorText = text;
    m_stopped = true;
}

void Restore::fail(std::size_t index, RestoreFailure::Kind kind, const QString& reason)
{
    const std::lock_guard lock(m_resultsLock);
    m_failures.push_back({index + 1, {info(index).fullName, kind, reason}});
}

void Restore::restored(std::size_t index, const QString& relative)
{
    const std::lock_guard lock(m_resultsLock);
    ++m_result.entriesRestored;
    if (!info(index).isFolder)
        ++m_result.filesRestored;
    m_result.bytesRestored += info(index).isFolder ? 0 : info(index).size;
    if (!relative.isEmpty())
        m_restored.push_back({index, pathOf(relative)});
}

void Restore::report()
{
    if (!m_hooks.progress)
        return;
    const std::lock_guard lock(m_hooksLock);
    m_hooks.progress({m_entriesDone, std::int64_t(m_chosen.size()), m_bytesDone, m_bytesTotal});
}

// Counts a piece read; false once the restore is to stop.
bool Restore::paced(Worker& worker, std::int64_t bytes)
{
    worker.entryBytes += bytes;
    const std::int64_t done = m_bytesDone += bytes;
    std::int64_t due = m_nextReport;
    if (done >= due && m_nextReport.compare_exchange_strong(due, done + kReportEvery))
        report();
    return !cancelled();
}

void Restore::finishEntry(Worker& worker, std::size_t index)
{
    const std::int64_t size = info(index).isFolder ? 0 : info(index).size;
    m_bytesDone += std::max<std::int64_t>(0, size - worker.entryBytes);
    worker.entryBytes = 0;
    ++m_entriesDone;
    report();
}

EntryReadOutcome Restore::readEntry(Worker& worker, std::size_t index,
                                    const ZipEntryReader::Sink& sink)
{
    return worker.entries.read(index, info(index).size, sink, [this, &worker](std::int64_t bytes) {
        return paced(worker, bytes);
    });
}

void Restore::testEntry(Worker& worker, std::size_t index)
{
    if (!info(index).isFolder) {
        const EntryReadOutcome outcome = readEntry(worker, index, {});
        if (m_stopped)
            return;
        if (!outcome.ok) {
            fail(index, outcome.kind, outcome.reason);
            finishEntry(worker, index);
            return;
        }
    }
    restored(index, QString());
    finishEntry(worker, index);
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
    m_umask = creationMask();
    for (std::size_t i = 0; i < std::size_t(m_reader.totalFiles()); ++i) {
        if (info(i).isFolder)
            m_folderEntries.insert(placeOf(i), i);
    }
    runWorkers(&Restore::extractEntry);
    // Links come last, once every folder they may point at exists, so no file
    // is ever written through a link the archive made.
    if (!m_stopped)
        makeLinks();
    finishFolders();
}

void Restore::extractEntry(Worker& worker, std::size_t index)
{
    const QString relative = placeOf(index);
    if (relative.isEmpty() && m_request.toOriginalPlaces && info(index).isFolder &&
        safeRelativePath(info(index).fullName) == QLatin1String("Root"))
        restored(index, QString()); // the file system's root: nothing to make
    else if (relative.isEmpty() && m_request.toOriginalPlaces)
        fail(index, RestoreFailure::NoPlace,
             QStringLiteral("was not saved from a place on this computer"));
    else if (relative.isEmpty())
        fail(index, RestoreFailure::Refused, QStringLiteral("leads out of the folder"));
    else if (info(index).isFolder && folderOf(worker, index, relative) >= 0)
        restored(index, QString());
    else if (info(index).isLink)
        readLink(worker, index, relative);
    else if (!info(index).isFolder)
        extractFile(worker, index, relative);
    if (!m_stopped)
        finishEntry(worker, index);
}

bool Restore::roomFor()
{
    QStorageInfo storage(m_root);
    if (!storage.isValid())
        return true;
    const std::int64_t free = storage.bytesAvailable();
    if (free < 0 || m_bytesTotal <= free)
        return true;
    stop(ZIP_ER_WRITE,
         QStringLiteral("Not enough free space in %1: extracting needs %2, only %3 are free")
             .arg(m_request.folder, FormatSize(m_bytesTotal), FormatSize(free)));
    return false;
}

// Makes the folders of `relative` and opens the last; new ones get their
// stored bits (with the owner's rights until the end, when finishFolders gives
// the stored ones). Invalid when the entry failed. One thread at a time.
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

// The folder `relative`, made when missing and kept open by the thread for the
// entries that follow in it; -1 when the entry failed.
int Restore::folderOf(Worker& worker, std::size_t index, const QString& relative)
{
    if (worker.folderFd.valid() && worker.folder == relative)
        return worker.folderFd.get();
    UniqueFd made;
    {
        const std::lock_guard lock(m_foldersLock);
        made = makeFolders(index, relative);
    }
    if (!made.valid())
        return -1;
    worker.folder = relative;
    worker.folderFd = std::move(made);
    return worker.folderFd.get();
}

void Restore::extractFile(Worker& worker, std::size_t index, const QString& relative)
{
    const int dirFd = folderOf(worker, index, parentOf(relative));
    if (dirFd < 0 || !mayReplace(dirFd, index, relative))
        return;

    // Created with the stored bits under the umask from the first byte, so
    // the file is never more readable than it was stored.
    const unsigned stored = info(index).unixMode & 0777;
    AsideFile file;
    if (QString why = file.create(dirFd, stored != 0 ? stored : 0666); !why.isEmpty())
        return fail(index, RestoreFailure::NotWritten, why);
    const int fd = file.fd();
    const EntryReadOutcome outcome =
        readEntry(worker, index, [fd](const char* data, std::int64_t size) {
            const int error = writeAll(fd, data, std::size_t(size));
            return error == 0 ? QString() : systemError(error);
        });
    if (m_stopped)
        return;
    if (!outcome.ok)
        return fail(index, outcome.kind, outcome.reason);
    setModified(fd, nullptr, info(index).modified);
    if (QString why = file.commit(lastPart(relative)); !why.isEmpty())
        return fail(index, RestoreFailure::NotWritten, why);
    restored(index, relative);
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
    const std::lock_guard lock(m_resultsLock);
    m_kept.push_back({index, pathOf(relative)});
    return false;
}

void Restore::readLink(Worker& worker, std::size_t index, const QString& relative)
{
    if (info(index).size > kLongestLinkTarget)
        return fail(index, RestoreFailure::Corrupt, QStringLiteral("link target too long"));
    QByteArray target;
    const EntryReadOutcome outcome =
        readEntry(worker, index, [&target](const char* data, std::int64_t size) {
            target.append(data, qsizetype(size));
            return QString();
        });
    if (m_stopped)
        return;
    if (!outcome.ok)
        return fail(index, outcome.kind, outcome.reason);
    const std::lock_guard lock(m_resultsLock);
    m_links.push_back({index, relative, target});
}

void Restore::makeLinks()
{
    std::stable_sort(m_links.begin(), m_links.end(),
                     [](const PendingLink& a, const PendingLink& b) { return a.index < b.index; });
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
        const QByteArray temporary = nextTemporaryName();
        const QByteArray name = lastPart(link.relative);
        if (::symlinkat(link.target.constData(), dirFd.get(), temporary.constData()) != 0 ||
            ::renameat(dirFd.get(), temporary.constData(), dirFd.get(), name.constData()) != 0) {
            fail(link.index, RestoreFailure::NotWritten, systemError(errno));
            ::unlinkat(dirFd.get(), temporary.constData(), 0);
            continue;
        }
        setModified(dirFd.get(), name.constData(), info(link.index).modified);
        restored(link.index, link.relative);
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
