#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace mirtavel {

// How far a move of bytes went: the bytes copied and, when it ended early,
// the system's error number (ECANCELED when the report asked it to stop).
struct Transfer
{
    std::int64_t copied = 0;
    int error = 0;
};

// Moves the bytes of `from` to `to` inside the kernel: copy_file_range where the
// file systems allow it, else sendfile, at most `step` bytes a call, each call
// short of the end told to `report` (which stops the copy by answering false).
// Stops at the end of the file or, when `size` (its size when opened) is
// known, once that much is copied.
Transfer kernelCopy(int from, int to, std::int64_t size, std::size_t step,
                    const std::function<bool(std::int64_t)>& report);

} // namespace mirtavel
