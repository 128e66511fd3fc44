/*
 * Declares the command table entry and the entry point of each CLI command. Every run function
 * takes the shared context and the arguments that follow the command name, and returns the exit
 * status.
 */
#pragma once

#include "cli/terminal/CliContext.h"

namespace mirtavel::cli {

struct Command
{
    const char* name;
    const char* usage;   // the arguments, after the name
    const char* summary; // one line for --help
    // The handler that runs the command. Its int result becomes the exit status, for example
    // kExitOk or the value context.usageError returns.
    int (*run)(CliContext& context, const QStringList& args);
    // Defaults to null, so a table entry may leave it out when "COMMAND --help" adds nothing below
    // the usage.
    const char* details = nullptr; // what "COMMAND --help" adds below the usage
};

int runNew(CliContext& context, const QStringList& args);
int runSet(CliContext& context, const QStringList& args);
int runDelete(CliContext& context, const QStringList& args);
int runList(CliContext& context, const QStringList& args);
int runShow(CliContext& context, const QStringList& args);
int runPlan(CliContext& context, const QStringList& args);
int runRestore(CliContext& context, const QStringList& args);
int runLog(CliContext& context, const QStringList& args);
int runAlerts(CliContext& context, const QStringList& args);
int runLang(CliContext& context, const QStringList& args);
int runRun(CliContext& context, const QStringList& args);
int runCheck(CliContext& context, const QStringList& args);
int runDaemon(CliContext& context, const QStringList& args);

} // namespace mirtavel::cli
