#pragma once

#include <QString>
#include <QTextStream>
#include <optional>

namespace mirtavel::cli {

bool isTerminal(int fd);

// Reads one line meant to stay secret: from the terminal without echo after
// showing `prompt` on `err`, else from standard input as it comes. The line
// end is dropped, nothing else. Nothing when the input ends before any byte.
std::optional<QString> readSecretLine(QTextStream& err, const QString& prompt);

} // namespace mirtavel::cli
