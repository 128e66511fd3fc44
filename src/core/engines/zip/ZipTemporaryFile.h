#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace mirtavel {

// An archive being written: a private file (mode 0600 from its creation)
// beside the archive, named ".NAME.mvzip-XXXXXX" after the archive, locked
// while it is written, renamed over the archive once complete and removed
// otherwise. Writes are buffered; every call giving int returns 0 or errno.
class ZipTemporaryFile
{
public:
    ZipTemporaryFile() = default;
    ~ZipTemporaryFile();
    ZipTemporaryFile(const ZipTemporaryFile&) = delete;
    ZipTemporaryFile& operator=(const ZipTemporaryFile&) = delete;

    int create(const QString& archivePath);
    int append(const QByteArray& bytes);
    // Rewrites bytes already appended, at `offset`.
    int overwrite(std::int64_t offset, const QByteArray& bytes);
    // Drops everything from `offset` on.
    int truncate(std::int64_t offset);
    std::int64_t size() const { return m_size; }
    // Writes out what is buffered and waits for the disk.
    int sync();
    // Renames the synced file over the archive.
    int commit();
    void remove();

private:
    int flush();

    int m_fd = -1;
    QByteArray m_path;
    QByteArray m_target;
    QByteArray m_buffer;
    std::int64_t m_size = 0;
};

// Removes what runs killed while writing an archive left in `folder`: files
// of the temporary names above, owned by this user, that no running writer
// holds and that hold the start of an archive or nothing.
void removeLeftoverTemporaries(const QString& folder);

} // namespace mirtavel
