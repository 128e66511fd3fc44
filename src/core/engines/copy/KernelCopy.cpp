/*
 * Copies bytes between two open descriptors inside the kernel. It first tries copy_file_range and
 * switches to sendfile only when the first call says the file systems refuse it. Both loops share
 * one Transfer and the advance step that counts bytes and asks report whether to go on.
 */
#include "core/engines/copy/KernelCopy.h"

#include <cerrno>
#include <sys/sendfile.h>
#include <unistd.h>

namespace mirtavel {

namespace {

// These errors are taken to mean copy_file_range cannot work between these two descriptors.
bool copyRangeUnsupported(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == EBADF;
}

} // namespace

Transfer kernelCopy(int from, int to, std::int64_t size, std::size_t step,
                    const std::function<bool(std::int64_t)>& report)
{
    Transfer transfer;
    // Only the middle of a file is reported: its end is the caller's to tell.
    const auto advance = [&](ssize_t n) {
        transfer.copied += n;
        // With size 100 and calls of 60 and 40, report hears 60 only; with size 0 every call is
        // reported.
        if (report && (size <= 0 || transfer.copied < size) && !report(transfer.copied))
            transfer.error = ECANCELED;
        return transfer.error == 0;
    };
    for (;;) {
        if (size > 0 && transfer.copied >= size)
            return transfer;
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, step, 0);
        if (n > 0) {
            if (!advance(n))
                return transfer;
            continue;
        }
        if (n == 0)
            return transfer;
        if (errno == EINTR)
            continue;
        // A refusal switches to sendfile only before any byte has moved; after that, the error
        // ends the copy.
        if (transfer.copied == 0 && copyRangeUnsupported(errno))
            break;
        transfer.error = errno;
        return transfer;
    }
    for (;;) {
        if (size > 0 && transfer.copied >= size)
            return transfer;
        const ssize_t n = ::sendfile(to, from, nullptr, step);
        if (n > 0) {
            if (!advance(n))
                return transfer;
            continue;
        }
        if (n == 0)
            return transfer;
        if (errno != EINTR) {
            transfer.error = errno;
            return transfer;
        }
    }
}

} // namespace mirtavel
