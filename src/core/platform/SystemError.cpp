#include "core/platform/SystemError.h"

#include <cstring>

namespace mirtavel {

QString systemError(int error)
{
    // strerror_r's GNU form: the text may live in the buffer or be static.
    char buffer[256];
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
}

} // namespace mirtavel
