/*
 * Holds the streams, clock and command name every command shares, and formats the program's error
 * and usage lines so each begins with "mirtavel-cli".
 */
#include "cli/terminal/CliContext.h"

#include "core/platform/ProgramFolder.h"

namespace mirtavel::cli {

CliContext::CliContext(QTextStream& outStream, QTextStream& errStream, const Clock& systemClock)
    : out(outStream), err(errStream), clock(systemClock)
{}

std::optional<QString> CliContext::programFolder()
{
    const auto folder = resolveProgramFolder(home);
    // An empty path is how resolution reports failure; its error is printed here, and callers such
    // as runRun turn the nullopt into kExitFailure.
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

int CliContext::usageError(const QString& what)
{
    // Yields a line such as "give one job name (usage: mirtavel-cli <commandName>
    // <commandUsage>)", prefixed by error() with the command name.
    error(QStringLiteral("%1 (usage: mirtavel-cli %2 %3)").arg(what, commandName, commandUsage));
    return kExitUsage;
}

void CliContext::error(const QString& message)
{
    err << "mirtavel-cli";
    if (!commandName.isEmpty())
        err << ' ' << commandName;
    err << ": " << message << Qt::endl;
}

} // namespace mirtavel::cli
