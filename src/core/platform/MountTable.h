#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>
#include <vector>

namespace mirtavel {

// One mounted file system: where it is mounted, its type ("ext4", "vfat") and
// what was mounted ("/dev/sda1", "//srv/share" for CIFS, "srv:/export" for NFS).
struct MountPoint
{
    QString path;
    QString fileSystem;
    QString source;
    dev_t device = 0; // what stat gives as st_dev for its files
};

// The mounts of the table text of /proc/self/mountinfo, in table order (a later
// mount on the same path hides an earlier one).
std::vector<MountPoint> parseMountInfo(const QByteArray& text);

// The mount points the text of /etc/fstab lists, in its order; swap and
// entries without a folder ("none") are left out.
std::vector<QString> parseFstab(const QByteArray& text);

// Where the mounts come from; tests pass tables of their own.
class MountTable
{
public:
    virtual ~MountTable() = default;
    // Empty when the table cannot be read.
    virtual std::vector<MountPoint> mounts() const = 0;
    // Where the system's file-system table mounts file systems, mounted now or
    // not; empty when it cannot be read.
    virtual std::vector<QString> fstabMountPoints() const { return {}; }
};

// The mounts this process sees, and /etc/fstab.
class SystemMountTable final : public MountTable
{
public:
    std::vector<MountPoint> mounts() const override;
    std::vector<QString> fstabMountPoints() const override;
};

// A mount table given as mountinfo text, and a file-system table as fstab text.
class FixedMountTable final : public MountTable
{
public:
    explicit FixedMountTable(QByteArray mountInfo, QByteArray fstab = QByteArray())
        : m_text(std::move(mountInfo)), m_fstab(std::move(fstab))
    {}
    std::vector<MountPoint> mounts() const override { return parseMountInfo(m_text); }
    std::vector<QString> fstabMountPoints() const override { return parseFstab(m_fstab); }

private:
    QByteArray m_text;
    QByteArray m_fstab;
};

} // namespace mirtavel
