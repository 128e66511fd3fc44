#include "engines/ZipArchiveWriter.h"

#include "platform/AtomicFile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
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
    int fd = -1;
    std::int64_t bytesRead = 0;
    bool failed = false;
    zip_error_t error{};

    QueuedFile() { zip_error_init(&error); }
    ~QueuedFile()
    {
        closeFile();
        zip_error_fini(&error);
    }
    QueuedFile(const QueuedFile&) = delete;
    QueuedFile& operator=(const QueuedFile&) = delete;

    void closeFile()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    void finished()
    {
        closeFile();
        writer->fileWritten(bytesRead);
    }

    zip_int64_t failWith(int zipCode)
    {
        zip_error_set(&error, zipCode, errno);
        failed = true;
        return -1;
    }

    zip_int64_t open()
    {
        closeFile();
        fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return failWith(ZIP_ER_OPEN);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        bytesRead = 0;
        return 0;
    }

    zip_int64_t read(void* data, zip_uint64_t length)
    {
        for (;;) {
            const ssize_t n = ::read(fd, data, length);
            if (n >= 0) {
                bytesRead += n;
                return n;
            }
            if (errno != EINTR)
                return failWith(ZIP_ER_READ);
        }
    }

    zip_int64_t stat(void* data, zip_uint64_t length)
    {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error);
        if (!st)
            return -1;
        struct stat sb
        {
        };
        const int rc = fd >= 0 ? ::fstat(fd, &sb) : ::stat(nativePath.constData(), &sb);
        if (rc != 0)
            return failWith(ZIP_ER_OPEN);
        zip_stat_init(st);
        st->size = static_cast<zip_uint64_t>(sb.st_size);
        st->mtime = sb.st_mtime;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
};

namespace {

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
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *systemErrno = errno;
        return ZIP_ER_OPEN;
    }
    ::close(fd);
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
}

std::int64_t ZipArchiveWriter::orderedFiles() const
{
    return zip_int64_t(m_files.size());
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
        if (zip_get_num_entries(m_archive.get(), 0) == 0)
            return writeEmptyArchive();
        m_progress = {};
        m_progress.filesTotal = zip_get_num_entries(m_archive.get(), 0);
        m_progress.bytesTotal = m_orderedBytes;
        if (zip_close(m_archive.get()) == 0) {
            (void)m_archive.release(); // zip_close freed it
            m_files.clear();
            return 0;
        }
        // libzip wrote nothing; leave the file that broke the write out and try again.
        if (!leaveOutFailedFile())
            return failFromArchive();
    }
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
