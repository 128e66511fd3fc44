/*
 * Holds the streams, clock and global options a command runs with, and resolves the program folder
 * from the --home value, printing any failure on the error stream.
 */
#include "CliContext.h"

#include "platform/ProgramFolder.h"

namespace mirtavel::cli {

CliContext::CliContext(QTextStream& outStream, QTextStream& errStream, const Clock& systemClock)
    : out(outStream), err(errStream), clock(systemClock)
{
}

// Resolved anew on each call; when nullopt comes back, the error has already been printed.
std::optional<QString> CliContext::programFolder()
{
    const auto folder = resolveProgramFolder(home);
    if (folder.path.isEmpty()) {
        err << "mirtavel-cli: " << folder.error << Qt::endl;
        return std::nullopt;
    }
    return folder.path;
}

int CliContext::usage(const QString& line)
{
    err << "usage: mirtavel-cli " << line << Qt::endl;
    return kExitUsage;
}

} // namespace mirtavel::cli
