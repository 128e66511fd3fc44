#include "engines/ZipArchiveWriter.h"

#include "engines/ZipPrecompressor.h"
#include "engines/ZipQueuedFile.h"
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

namespace {

// Files are deflated ahead on worker threads in pieces of at most this size;
// at most the budget of deflated data waits to be written.
constexpr std::int64_t kPieceSize = 2 << 20;

// A file is archived at the size it had when ordered: one that grows meanwhile
// (a download, a disk image in use) must not make a piece of unbounded size.
std::int64_t lastPieceLength(std::int64_t orderedSize)
{
    const std::int64_t rest = orderedSize % kPieceSize;
    return orderedSize > 0 && rest == 0 ? kPieceSize : rest;
}

constexpr std::int64_t kPrecompressBudget = 16 << 20;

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

    zip_source_t* source = zip_source_function(m_archive.get(), queuedFileSource, file.get());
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
    std::vector<ZipPrecompressor::Piece> pieces;
    for (const auto& file : m_files) {
        if (m_zlibLevel == 0 || file->index < 0) {
            file->startWrite(-1, 0);
            continue;
        }
        const auto count = std::size_t(
            std::max<std::int64_t>(1, (file->orderedSize + kPieceSize - 1) / kPieceSize));
        file->startWrite(std::ptrdiff_t(pieces.size()), count);
        for (std::size_t i = 0; i < count; ++i) {
            const bool last = i + 1 == count;
            pieces.push_back({file->nativePath, std::int64_t(i) * kPieceSize,
                              last ? lastPieceLength(file->orderedSize) : kPieceSize, last});
        }
    }
    if (!pieces.empty())
        m_precompressor =
            std::make_unique<ZipPrecompressor>(std::move(pieces), m_zlibLevel, kPrecompressBudget);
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
