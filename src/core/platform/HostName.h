#pragma once

#include <QString>

namespace mirtavel {

// Whether the text is a host name of dot-separated RFC 1123 labels (letters,
// digits and inner hyphens, 1 to 63 characters each, 253 in all), which also
// covers dotted IPv4 addresses. Such a name can never read as an option or
// carry a path, a user or a port.
bool isValidHostName(const QString& name);

// This computer's network name.
QString localHostName();

} // namespace mirtavel
