#pragma once

#include <QString>

namespace mirtavel {

// Whether a program file lies in a CMake build folder, where the build puts
// its programs (<build>/bin beside <build>/CMakeCache.txt), rather than where
// it was installed.
bool isInBuildFolder(const QString& programPath);

} // namespace mirtavel
