/*
 * Reads the umask from the "Umask:" line of /proc/self/status, parsed as octal (e.g. "0022"), and
 * only when that fails swaps it out with umask() and puts it back.
 */
#include "core/platform/CreationMask.h"

#include <QFile>
#include <sys/stat.h>

namespace mirtavel {

mode_t creationMask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                return mode_t(mask & 0777);
        }
    }
    // umask has no form that only reads, so for a moment the mask is 022 and files that other
    // threads create meanwhile get it.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

} // namespace mirtavel
