#pragma once

#include "core/platform/Clock.h"

#include <QStringList>
#include <QTextStream>

namespace mirtavel::cli {

// Parses the global options and hands the rest to the named command.
// `args` excludes the program name.
int runCli(const QStringList& args, QTextStream& out, QTextStream& err, const Clock& clock);

} // namespace mirtavel::cli
