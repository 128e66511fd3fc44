#pragma once

#include <sys/types.h>

namespace mirtavel {

// The process's file creation mask, read without changing it: other threads
// may create files meanwhile (without /proc it is read by setting it back).
mode_t creationMask();

} // namespace mirtavel
