#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace mirtavel {

// One mounted file system: where it is mounted, its type ("ext4", "vfat") and
// what was mounted ("/dev/sda1", "//srv/share" for CIFS, "srv:/export" for NFS).
struct MountPoint
{
    QString path;
    QString fileSystem;
    QString source;
};

// The mounts of the table text of /proc/self/mountinfo, in table order (a later
// mount on the same path hides an earlier one).
std::vector<MountPoint> parseMountInfo(const QByteArray& text);

// Where the mounts come from; tests pass a table of their own.
class MountTable
{
public:
    virtual ~MountTable() = default;
    // Empty when the table cannot be read.
    virtual std::vector<MountPoint> mounts() const = 0;
};

// The mounts this process sees.
class SystemMountTable final : public MountTable
{
public:
    std::vector<MountPoint> mounts() const override;
};

// A mount table given as mountinfo text.
class FixedMountTable final : public MountTable
{
public:
    explicit FixedMountTable(QByteArray mountInfo) : m_text(std::move(mountInfo)) {}
    std::vector<MountPoint> mounts() const override { return parseMountInfo(m_text); }

private:
    QByteArray m_text;
};

} // namespace mirtavel
