/*
 * Entry point of mirtavel-cli: builds the Qt core application, wraps stdout and stderr in text
 * streams, and hands the arguments without the program name, plus the system clock, to runCli,
 * whose status becomes the exit code once both streams are flushed.
 */
#include "cli/CliApp.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirtavel-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MIRTAVEL_VERSION));

    QTextStream out(stdout);
    QTextStream err(stderr);
    const mirtavel::SystemClock clock;
    const int status = mirtavel::cli::runCli(app.arguments().mid(1), out, err, clock);
    out.flush();
    err.flush();
    return status;
}
