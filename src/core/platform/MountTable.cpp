/*
 * Parses /proc/self/mountinfo and /etc/fstab text into mount records and mount-point paths,
 * undoing the octal escapes both formats use for special characters in paths. Lines that cannot be
 * parsed are skipped, not reported. SystemMountTable reads the real files, reading at most 1 MiB
 * of fstab, and gives empty lists when a file cannot be opened.
 */
#include "core/platform/MountTable.h"

#include <QFile>
#include <sys/sysmacros.h>

namespace mirtavel {

namespace {

// Far more than any file-system table holds; a huge file is not read whole.
constexpr qint64 kMostFstabBytes = 1 << 20;

// mountinfo writes blanks, tabs, newlines and backslashes of a path as \ooo.
QString unescapeOctal(const QByteArray& field)
{
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        // An escape needs three more bytes; a backslash near the end is kept as it is.
        if (c == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            // Text that is not octal, or above 0377 (e.g. "\400"), is copied literally, backslash
            // included.
            if (ok && value < 256) {
                bytes.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        bytes.append(c);
    }
    return QFile::decodeName(bytes);
}

// "8:1" as a device number; 0 when it is not one.
dev_t deviceNumber(const QByteArray& field)
{
    const qsizetype colon = field.indexOf(':');
    bool majorOk = false;
    bool minorOk = false;
    const uint major = field.left(colon).toUInt(&majorOk);
    const uint minor = field.mid(colon + 1).toUInt(&minorOk);
    // A missing colon (-1) or an empty major part ("":1) fails colon > 0, so such a field gives 0.
    return colon > 0 && majorOk && minorOk ? makedev(major, minor) : 0;
}

} // namespace

std::vector<MountPoint> parseMountInfo(const QByteArray& text)
{
    // "36 35 98:0 /root /mount/point rw,noatime shared:1 - ext4 /dev/sda1 rw"
    std::vector<MountPoint> mounts;
    for (const QByteArray& line : text.split('\n')) {
        // simplified() turns runs of blanks into single spaces, so the fields split cleanly.
        const QList<QByteArray> fields = line.simplified().split(' ');
        const qsizetype dash = fields.indexOf(QByteArray("-"));
        // Optional fields (like "shared:1") end at the "-" separator, which follows at least six
        // fields; after it come the type and the source.
        if (fields.size() < 5 || dash < 6 || dash + 1 >= fields.size())
            continue;
        // A line that ends after the type gets an empty source.
        const QString source =
            dash + 2 < fields.size() ? unescapeOctal(fields.at(dash + 2)) : QString();
        mounts.push_back({unescapeOctal(fields.at(4)), QString::fromUtf8(fields.at(dash + 1)),
                          source, deviceNumber(fields.at(2))});
    }
    return mounts;
}

std::vector<QString> parseFstab(const QByteArray& text)
{
    // "UUID=1234 /data ext4 defaults,noauto 0 2"; fstab escapes blanks as \040.
    std::vector<QString> points;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype comment = line.indexOf('#');
        // Everything after '#' is a comment; blank and comment-only lines end up with fewer than
        // three fields and are skipped.
        const QByteArray content = (comment < 0 ? line : line.left(comment)).simplified();
        const QList<QByteArray> fields = content.split(' ');
        if (fields.size() < 3 || fields.at(2) == "swap")
            continue;
        const QString point = unescapeOctal(fields.at(1));
        // Entries whose point is not absolute, such as "none", are left out.
        if (point.startsWith(QLatin1Char('/')))
            points.push_back(point);
    }
    return points;
}

std::vector<MountPoint> SystemMountTable::mounts() const
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseMountInfo(file.readAll());
}

std::vector<QString> SystemMountTable::fstabMountPoints() const
{
    QFile file(QStringLiteral("/etc/fstab"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // read() caps the text at kMostFstabBytes, so an oversized file is cut off instead of read
    // whole.
    return parseFstab(file.read(kMostFstabBytes));
}

} // namespace mirtavel
