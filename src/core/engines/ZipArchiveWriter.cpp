#include "engines/ZipArchiveWriter.h"

#include "engines/ZipPrecompressor.h"
#include "platform/AtomicFile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace mirtavel {

// One file of the archive, read by libzip through sourceCallback only while the
// archive is written. Failures are kept here so that close() can tell which
// file broke the write and leave it out.
struct QueuedFile
{
    ZipArchiveWriter* writer = nullptr;
    QString sourcePath;
    QByteArray nativePath;
    QString entryName;
    zip_int64_t index = -1;
    std::int64_t orderedSize = 0;
    bool failed = false;
    zip_error_t error{};

    // State of one write: the file read directly, or its data deflated ahead
    // by the precompressor (slot >= 0).
    int fd = -1;
    std::int64_t bytesRead = 0;
    std::ptrdiff_t slot = -1;
    const ZipPrecompressor::Result* ready = nullptr;
    qsizetype position = 0;
    struct FileFacts
    {
        std::int64_t size = 0;
        std::time_t mtime = 0;
        bool deflated = false;
        std::int64_t deflatedSize = 0;
        std::uint32_t crc = 0;
    };
    std::optional<FileFacts> known;

    QueuedFile() { zip_error_init(&error); }
    ~QueuedFile()
    {
        closeFile();
        zip_error_fini(&error);
    }
    QueuedFile(const QueuedFile&) = delete;
    QueuedFile& operator=(const QueuedFile&) = delete;

    void startWrite(std::ptrdiff_t precompressorSlot)
    {
        closeFile();
        known.reset();
        slot = precompressorSlot;
    }

    void closeFile()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        ready = nullptr;
    }

    void finished()
    {
        if (ready)
            writer->m_precompressor->release(std::size_t(slot));
        closeFile();
        writer->fileWritten(bytesRead);
    }

    zip_int64_t failWith(int zipCode, int systemErrno)
    {
        zip_error_set(&error, zipCode, systemErrno);
        failed = true;
        return -1;
    }

    const ZipPrecompressor::Result* precompressed()
    {
        return slot >= 0 ? &writer->m_precompressor->wait(std::size_t(slot)) : nullptr;
    }

    zip_int64_t open()
    {
        closeFile();
        bytesRead = 0;
        if (const auto* result = precompressed()) {
            if (result->systemErrno != 0)
                return failWith(ZIP_ER_OPEN, result->systemErrno);
            ready = result;
            position = 0;
            bytesRead = result->size;
            return 0;
        }
        // Non-blocking, so that a fifo put in the file's place cannot hang the write.
        fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return failWith(ZIP_ER_OPEN, errno);
        struct stat sb
        {
        };
        if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode))
            return failWith(ZIP_ER_OPEN, S_ISREG(sb.st_mode) ? errno : EINVAL);
        return 0;
    }

    zip_int64_t read(void* data, zip_uint64_t length)
    {
        if (ready) {
            const auto n =
                std::min<qsizetype>(qsizetype(length), ready->deflated.size() - position);
            std::memcpy(data, ready->deflated.constData() + position, std::size_t(n));
            position += n;
            return n;
        }
        for (;;) {
            const ssize_t n = ::read(fd, data, length);
            if (n >= 0) {
                bytesRead += n;
                return n;
            }
            if (errno != EINTR)
                return failWith(ZIP_ER_READ, errno);
        }
    }

    // libzip asks several times per write; the file is looked at once.
    bool learnFacts()
    {
        if (known)
            return true;
        if (const auto* result = precompressed()) {
            if (result->systemErrno != 0) {
                failWith(ZIP_ER_OPEN, result->systemErrno);
                return false;
            }
            known =
                FileFacts{result->size, result->mtime, true, result->deflated.size(), result->crc};
            return true;
        }
        struct stat sb
        {
        };
        if ((fd >= 0 ? ::fstat(fd, &sb) : ::stat(nativePath.constData(), &sb)) != 0) {
            failWith(ZIP_ER_OPEN, errno);
            return false;
        }
        known = FileFacts{sb.st_size, sb.st_mtime};
        return true;
    }

    zip_int64_t stat(void* data, zip_uint64_t length)
    {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error);
        if (!st || !learnFacts())
            return -1;
        zip_stat_init(st);
        st->size = zip_uint64_t(known->size);
        st->mtime = known->mtime;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        if (known->deflated) {
            // Already deflated: libzip writes the bytes as they are.
            st->comp_size = zip_uint64_t(known->deflatedSize);
            st->comp_method = ZIP_CM_DEFLATE;
            st->crc = known->crc;
            st->valid |= ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        }
        return sizeof(zip_stat_t);
    }
};

namespace {

// Files up to this size are deflated ahead on a second thread; larger ones are
// deflated by libzip as it writes them. At most the budget of deflated data
// waits to be written.
constexpr std::int64_t kLargestPrecompressed = 4 << 20;
constexpr std::int64_t kPrecompressBudget = 16 << 20;

zip_int64_t sourceCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* file = static_cast<QueuedFile*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        return file->open();
    case ZIP_SOURCE_READ:
        return file->read(data, length);
    case ZIP_SOURCE_CLOSE:
        file->finished();
        return 0;
    case ZIP_SOURCE_STAT:
        return file->stat(data, length);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&file->error, data, length);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    default:
        zip_error_set(&file->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// A file that can be opened for reading now.
int checkReadable(const QByteArray& nativePath, int* systemErrno, std::int64_t* size)
{
    struct stat sb
    {
    };
    if (::stat(nativePath.constData(), &sb) != 0) {
        *systemErrno = errno;
        return ZIP_ER_OPEN;
    }
    if (!S_ISREG(sb.st_mode)) {
        *systemErrno = S_ISDIR(sb.st_mode) ? EISDIR : EINVAL;
        return ZIP_ER_OPEN;
    }
    if (::faccessat(AT_FDCWD, nativePath.constData(), R_OK, AT_EACCESS) != 0) {
        *systemErrno = errno;
        return ZIP_ER_OPEN;
    }
    *size = sb.st_size;
    return ZIP_ER_OK;
}

zip_int32_t deflateLevel(int level)
{
    switch (level) {
    case kZipFastest:
        return 1;
    case kZipBest:
        return 9;
    default:
        return 6;
    }
}

// An archive without entries: only the end-of-central-directory record and the
// comment. libzip removes the file instead of writing one.
QByteArray emptyArchiveBytes(const QByteArray& comment)
{
    QByteArray bytes("PK\x05\x06", 4);
    bytes.append(16, '\0');
    const auto length = static_cast<quint16>(comment.size());
    bytes.append(static_cast<char>(length & 0xff));
    bytes.append(static_cast<char>(length >> 8));
    return bytes + comment;
}

// Each entry's deflate state is a few hundred KiB, allocated and freed per
// file. By default glibc hands that memory back to the system at every free and
// the kernel has to zero it again for the next file, which costs more than
// compressing a small file. Keeping freed memory in the process avoids that.
void keepFreedMemory()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_TRIM_THRESHOLD, 64 << 20); });
#endif
}

} // namespace

ZipArchiveWriter::ZipArchiveWriter() = default;
ZipArchiveWriter::~ZipArchiveWriter() = default;

int ZipArchiveWriter::fail(int errorNumber, const QString& text)
{
    m_lastErrorText = text;
    return errorNumber;
}

int ZipArchiveWriter::failFromArchive()
{
    const zip_error_t* error = zip_get_error(m_archive.get());
    return fail(zipErrorNumber(error), zipErrorText(error));
}

int ZipArchiveWriter::create(const QString& archivePath)
{
    discard();
    int errorCode = ZIP_ER_OK;
    zip_t* archive =
        zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!archive)
        return fail(errorCode, zipErrorText(errorCode, errno));
    m_archive.reset(archive);
    m_path = archivePath;
    registerCallbacks();
    return 0;
}

void ZipArchiveWriter::discard()
{
    m_archive.reset();
    m_files.clear();
    m_leftOut.clear();
    m_comment.clear();
    m_progress = {};
    m_orderedBytes = 0;
    m_zlibLevel = 0;
}

std::int64_t ZipArchiveWriter::orderedFiles() const
{
    // Files left out keep their place in m_files with no index.
    return std::count_if(m_files.begin(), m_files.end(),
                         [](const auto& file) { return file->index >= 0; });
}

int ZipArchiveWriter::orderFile(const QString& sourcePath, const QString& entryName)
{
    if (!m_archive)
        return fail(ZIP_ER_INVAL, zipErrorText(ZIP_ER_INVAL));
    auto file = std::make_unique<QueuedFile>();
    file->writer = this;
    file->sourcePath = sourcePath;
    file->nativePath = QFile::encodeName(sourcePath);
    file->entryName = QString(entryName).replace(QLatin1Char('\\'), QLatin1Char('/'));

    int systemErrno = 0;
    std::int64_t size = 0;
    if (const int code = checkReadable(file->nativePath, &systemErrno, &size); code != ZIP_ER_OK)
        return fail(code, zipErrorText(code, systemErrno));

    const QByteArray name = file->entryName.toUtf8();
    const zip_int64_t existing =
        zip_name_locate(m_archive.get(), name.constData(), ZIP_FL_ENC_UTF_8);
    if (existing >= 0) {
        for (const auto& queued : m_files) {
            if (queued->index == existing && queued->sourcePath == sourcePath)
                return 0;
        }
        return fail(ZIP_ER_EXISTS, zipErrorText(ZIP_ER_EXISTS));
    }

    zip_source_t* source = zip_source_function(m_archive.get(), sourceCallback, file.get());
    if (!source)
        return failFromArchive();
    file->index = zip_file_add(m_archive.get(), name.constData(), source, ZIP_FL_ENC_UTF_8);
    if (file->index < 0) {
        zip_source_free(source);
        return failFromArchive();
    }
    file->orderedSize = size;
    m_files.push_back(std::move(file));
    m_orderedBytes += size;
    return 0;
}

int ZipArchiveWriter::compress(const QString& password, int level, const QString& comment)
{
    if (!m_archive)
        return fail(ZIP_ER_INVAL, zipErrorText(ZIP_ER_INVAL));
    const zip_int32_t method = level == kZipStore ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    const zip_uint32_t flags = level == kZipStore ? 0 : zip_uint32_t(deflateLevel(level));
    m_zlibLevel = int(flags);
    const QByteArray secret = password.toUtf8();
    for (const auto& file : m_files) {
        if (zip_set_file_compression(m_archive.get(), zip_uint64_t(file->index), method, flags) < 0)
            return failFromArchive();
        if (!secret.isEmpty() && zip_file_set_encryption(m_archive.get(), zip_uint64_t(file->index),
                                                         ZIP_EM_AES_256, secret.constData()) < 0)
            return failFromArchive();
    }
    QByteArray text = comment.toUtf8();
    text.truncate(0xffff);
    m_comment = QString::fromUtf8(text);
    if (zip_set_archive_comment(m_archive.get(), text.constData(), zip_uint16_t(text.size())) < 0)
        return failFromArchive();
    return 0;
}

int ZipArchiveWriter::close()
{
    if (!m_archive)
        return fail(ZIP_ER_INVAL, zipErrorText(ZIP_ER_INVAL));
    for (;;) {
        // libzip counts deleted entries too, and would remove the old archive
        // instead of writing one without entries.
        if (orderedFiles() == 0)
            return writeEmptyArchive();
        m_progress = {};
        m_progress.filesTotal = orderedFiles();
        m_progress.bytesTotal = m_orderedBytes;
        keepFreedMemory();
        startPrecompressor();
        const int closed = zip_close(m_archive.get());
        m_precompressor.reset();
        if (closed == 0) {
            (void)m_archive.release(); // zip_close freed it
            m_files.clear();
            return 0;
        }
        // libzip wrote nothing; leave the file that broke the write out and try again.
        if (!leaveOutFailedFile())
            return failFromArchive();
    }
}

void ZipArchiveWriter::startPrecompressor()
{
    std::vector<QByteArray> paths;
    for (const auto& file : m_files) {
        const bool ahead =
            m_zlibLevel > 0 && file->index >= 0 && file->orderedSize <= kLargestPrecompressed;
        file->startWrite(ahead ? std::ptrdiff_t(paths.size()) : -1);
        if (ahead)
            paths.push_back(file->nativePath);
    }
    if (!paths.empty())
        m_precompressor =
            std::make_unique<ZipPrecompressor>(std::move(paths), m_zlibLevel, kPrecompressBudget);
}

bool ZipArchiveWriter::leaveOutFailedFile()
{
    bool found = false;
    for (const auto& file : m_files) {
        file->closeFile();
        if (!file->failed || file->index < 0)
            continue;
        m_leftOut.push_back({file->sourcePath, file->entryName, zipErrorNumber(&file->error),
                             zipErrorText(&file->error)});
        zip_delete(m_archive.get(), zip_uint64_t(file->index));
        file->index = -1;
        file->failed = false;
        found = true;
    }
    return found;
}

int ZipArchiveWriter::writeEmptyArchive()
{
    const QString error = writeFileAtomically(m_path, emptyArchiveBytes(m_comment.toUtf8()));
    m_archive.reset();
    m_files.clear();
    if (!error.isEmpty())
        return fail(ZIP_ER_WRITE, error);
    return 0;
}

void ZipArchiveWriter::fileWritten(std::int64_t bytes)
{
    ++m_progress.filesDone;
    m_progress.bytesDone += bytes;
    if (m_progressHandler)
        m_progressHandler(m_progress);
}

void ZipArchiveWriter::setProgressHandler(std::function<void(const Progress&)> handler)
{
    m_progressHandler = std::move(handler);
}

void ZipArchiveWriter::setCancelCheck(std::function<bool()> check)
{
    m_cancelCheck = std::move(check);
}

void ZipArchiveWriter::setFractionHandler(std::function<void(double)> handler)
{
    m_fractionHandler = std::move(handler);
}

void ZipArchiveWriter::registerCallbacks()
{
    zip_register_progress_callback_with_state(
        m_archive.get(), 0.01,
        [](zip_t*, double fraction, void* state) {
            auto* self = static_cast<ZipArchiveWriter*>(state);
            if (self->m_fractionHandler)
                self->m_fractionHandler(fraction);
        },
        nullptr, this);
    zip_register_cancel_callback_with_state(
        m_archive.get(),
        [](zip_t*, void* state) -> int {
            auto* self = static_cast<ZipArchiveWriter*>(state);
            return self->m_cancelCheck && self->m_cancelCheck() ? 1 : 0;
        },
        nullptr, this);
}

} // namespace mirtavel
