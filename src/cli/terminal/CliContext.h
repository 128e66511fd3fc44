#pragma once

#include "core/platform/Clock.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <optional>

namespace mirtavel::cli {

enum ExitCode : int
{
    kExitOk = 0,
    kExitFailure = 1,
    kExitRunFailed = 2,
    kExitNoSuchJob = 3,
    kExitUnreadable = 4,
    kExitUsage = 64,
};

// What every command gets: its streams, the clock and the program folder.
class CliContext
{
public:
    CliContext(QTextStream& out, QTextStream& err, const Clock& clock);

    QTextStream& out;
    QTextStream& err;
    const Clock& clock;
    std::optional<QString> home;
    bool verbose = false;
    QString commandName;  // the command being run, for its messages
    QString commandUsage; // its arguments, as --help shows them

    // The program folder, created when missing; prints the reason and gives
    // nothing when it cannot be had.
    std::optional<QString> programFolder();

    // Prints "usage: mirtavel-cli <line>" and gives the usage exit code.
    int usage(const QString& line);
    // Prints one line naming what was wrong with the command's arguments, with
    // its usage, and gives the usage exit code.
    int usageError(const QString& what);
    // Prints "mirtavel-cli <command>: <message>" on stderr.
    void error(const QString& message);
};

} // namespace mirtavel::cli
