#pragma once

#include <QString>

namespace mirtavel {

// The system's description of the error number `error`, as the user reads it.
QString systemError(int error);

} // namespace mirtavel
