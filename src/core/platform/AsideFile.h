#pragma once

#include "core/platform/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace mirtavel {

// A new file written aside in a folder: without a name where the file system
// allows it (else under a hidden temporary name), and given its real name only
// by commit(), replacing what had that name in one step. Dropped before the
// commit, nothing of it stays, so no half-written file ever has a real name.
class AsideFile
{
public:
    AsideFile() = default;
    AsideFile(const AsideFile&) = delete;
    AsideFile& operator=(const AsideFile&) = delete;
    ~AsideFile();

    // Opens the file in the folder `dirFd` (kept open by the caller until the
    // commit) with `mode` under the umask. Empty text on success, else why.
    QString create(int dirFd, mode_t mode);
    int fd() const { return m_fd.get(); }
    // Closes the file and names it `name` in the folder. Empty text on success.
    QString commit(const QByteArray& name);

private:
    QString nameAside();

    int m_dirFd = -1;
    UniqueFd m_fd;
    QByteArray m_tempName; // set while the file has a temporary name
};

} // namespace mirtavel
