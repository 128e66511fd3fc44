#include "core/engines/restore/ZipArchiveReader.h"

#include "core/engines/restore/ArchiveRestore.h"
#include "core/platform/NativeName.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace mirtavel {

namespace {

constexpr zip_uint16_t kExtendedTimestamp = 0x5455;

bool madeOnUnix(zip_t* archive, zip_uint64_t index, zip_uint32_t* attributes = nullptr)
{
    zip_uint8_t system = 0;
    zip_uint32_t stored = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &stored) < 0 ||
        system != ZIP_OPSYS_UNIX)
        return false;
    if (attributes)
        *attributes = stored;
    return true;
}

// The file type and permission bits of an entry made on a Unix system, else 0.
unsigned unixAttributes(zip_t* archive, zip_uint64_t index)
{
    zip_uint32_t attributes = 0;
    return madeOnUnix(archive, index, &attributes) ? attributes >> 16 : 0;
}

// An entry's name: UTF-8 where it is. A name of other bytes made on a Unix
// system keeps its bytes (see nameFromNative), so that it comes back as it
// was; one from another system is read in the old code page libzip guesses.
QString entryName(zip_t* archive, zip_uint64_t index, const char* guessed)
{
    const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (!raw)
        return QString::fromUtf8(guessed);
    QString name = nameFromNative(raw);
    if (holdsRawBytes(name) && !madeOnUnix(archive, index))
        return QString::fromUtf8(guessed);
    return name;
}

// The exact modification time of the extended timestamp field, when the
// writer stored one; the DOS time otherwise (local time, even seconds).
std::time_t modificationTime(zip_t* archive, zip_uint64_t index, const zip_stat_t& st)
{
    zip_uint16_t length = 0;
    const zip_uint8_t* field = zip_file_extra_field_get_by_id(archive, index, kExtendedTimestamp, 0,
                                                              &length, ZIP_FL_CENTRAL);
    if (field && length >= 5 && (field[0] & 1)) {
        const std::uint32_t seconds = std::uint32_t(field[1]) | std::uint32_t(field[2]) << 8 |
                                      std::uint32_t(field[3]) << 16 | std::uint32_t(field[4]) << 24;
        return std::time_t(std::int32_t(seconds));
    }
    return (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
}

ZipEntryInfo describe(zip_t* archive, zip_uint64_t index, const zip_stat_t& st)
{
    ZipEntryInfo info;
    info.fullName = entryName(archive, index, st.name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    info.isFolder = info.fullName.endsWith(QLatin1Char('/'));
    const unsigned attributes = unixAttributes(archive, index);
    info.isLink = S_ISLNK(attributes);
    info.unixMode = attributes & 07777;
    info.modified = modificationTime(archive, index, st);
    info.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    info.size = (st.valid & ZIP_STAT_SIZE) ? std::int64_t(st.size) : 0;

    QString name = info.fullName;
    while (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    info.fileName = name.mid(slash + 1);
    info.folder = slash < 0 ? QString() : name.left(slash);
    const qsizetype dot = info.fileName.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && !info.isFolder)
        info.extension = info.fileName.mid(dot + 1);
    return info;
}

} // namespace

int ZipArchiveReader::fail(int errorNumber, const QString& text)
{
    m_lastErrorText = text;
    return errorNumber;
}

int ZipArchiveReader::open(const QString& archivePath)
{
    close();
    const QByteArray path = QFile::encodeName(archivePath);
    m_file.reset(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    // Without the file open, libzip says why in its words.
    m_archive = m_file.valid() ? openAnother() : ZipHandle();
    if (!m_archive) {
        m_file.reset();
        int errorCode = ZIP_ER_OK;
        m_archive.reset(zip_open(path.constData(), ZIP_RDONLY, &errorCode));
        if (!m_archive)
            return fail(errorCode, zipErrorText(errorCode, errno));
    }
    zip_t* archive = m_archive.get();
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    m_entries.reserve(std::size_t(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) < 0) {
            const zip_error_t* error = zip_get_error(archive);
            const int code = fail(zipErrorNumber(error), zipErrorText(error));
            close();
            return code;
        }
        m_entries.push_back(describe(archive, zip_uint64_t(i), st));
    }
    return 0;
}

ZipHandle ZipArchiveReader::openAnother() const
{
    if (!m_file.valid())
        return {};
    // A descriptor of its own, with its own offset, on the file first opened.
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(m_file.get());
    UniqueFd fd(::open(proc.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return {};
    int errorCode = ZIP_ER_OK;
    ZipHandle archive(zip_fdopen(fd.get(), ZIP_RDONLY, &errorCode));
    if (archive)
        (void)fd.release(); // libzip closes it
    return archive;
}

void ZipArchiveReader::close()
{
    m_archive.reset();
    m_file.reset();
    m_entries.clear();
    m_refused.clear();
}

bool ZipArchiveReader::anyEncrypted() const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const ZipEntryInfo& info) { return info.encrypted; });
}

int ZipArchiveReader::extractAll(const QString& folder, const QString& password)
{
    m_refused.clear();
    RestoreRequest request;
    request.folder = folder;
    request.password = SecretBytes::fromText(password);
    const RestoreResult result = restoreArchive(*this, request);
    for (const RestoreFailure& failure : result.failures) {
        if (failure.kind == RestoreFailure::Refused)
            m_refused << failure.entryName;
    }
    if (!result.errorText.isEmpty())
        return fail(result.errorNumber, result.errorText);
    if (!m_refused.isEmpty())
        return fail(ZIP_ER_INVAL, QStringLiteral("Refused to write outside the folder: %1")
                                      .arg(m_refused.join(QStringLiteral(", "))));
    if (!result.failures.empty())
        return fail(ZIP_ER_READ, result.failures.front().reason);
    return 0;
}

} // namespace mirtavel
