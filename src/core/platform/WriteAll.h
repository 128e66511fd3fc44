#pragma once

#include <cstddef>
#include <sys/types.h>

namespace mirtavel {

// Writes all `length` bytes of `data` to `fd`, again after a short write or an
// interruption. 0, or the system's error number.
int writeAll(int fd, const char* data, std::size_t length);
// The same at `offset`, leaving the file offset alone.
int writeAllAt(int fd, const char* data, std::size_t length, off_t offset);

} // namespace mirtavel
