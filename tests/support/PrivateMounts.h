#pragma once

// Mounts of a test's own: after privateMounts() succeeds, mounts this thread
// makes are seen by it and the programs it starts alone, and vanish with them.
// Needs root (CI runs the tests as root); elsewhere it is false.

#include <sched.h>
#include <sys/mount.h>

namespace testing {

inline bool privateMounts()
{
    static const bool done = ::unshare(CLONE_NEWNS) == 0 &&
                             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return done;
}

} // namespace testing
