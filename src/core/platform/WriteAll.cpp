/*
 * Both writers share one loop that retries after EINTR and carries on after short writes; a
 * negative offset selects write, any other selects pwrite.
 */
#include "core/platform/WriteAll.h"

#include <cerrno>
#include <unistd.h>

namespace mirtavel {

namespace {

int writeLoop(int fd, const char* data, std::size_t length, off_t offset)
{
    while (length > 0) {
        const ssize_t n =
            offset < 0 ? ::write(fd, data, length) : ::pwrite(fd, data, length, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        data += n;
        length -= std::size_t(n);
        // Only pwrite needs the offset advanced; write moves the file offset itself.
        if (offset >= 0)
            offset += n;
    }
    return 0;
}

} // namespace

int writeAll(int fd, const char* data, std::size_t length)
{
    return writeLoop(fd, data, length, -1);
}

int writeAllAt(int fd, const char* data, std::size_t length, off_t offset)
{
    return writeLoop(fd, data, length, offset);
}

} // namespace mirtavel
