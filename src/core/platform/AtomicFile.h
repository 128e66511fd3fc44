#pragma once

#include <QByteArray>
#include <QString>

namespace mirtavel {

// Writes the bytes to a temporary file beside `path` and renames it over `path`
// once complete, so readers see the old file or the new one, never half of it.
// The file gets mode 0600. Returns an empty text on success, else the reason.
QString writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace mirtavel
