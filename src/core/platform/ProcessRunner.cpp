/*
 * Starts programs without a shell, either waiting for their end with a time-out or detached. The
 * program name is resolved against the search folders or PATH, and standard output is always
 * thrown away. run feeds input through a pipe and builds an error from the exit status and the
 * first line of stderr. start hands input over in a temporary file.
 */
#include "core/platform/ProcessRunner.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace mirtavel {

SystemProcessRunner::SystemProcessRunner(QStringList searchPaths)
    : m_searchPaths(std::move(searchPaths))
{}

QString SystemProcessRunner::resolve(const QString& program) const
{
    // An absolute path is used as given, without checking that it exists.
    if (QDir::isAbsolutePath(program))
        return program;
    // With an empty folder list, findExecutable searches PATH.
    return QStandardPaths::findExecutable(program, m_searchPaths);
}

bool SystemProcessRunner::isAvailable(const QString& program) const
{
    return !resolve(program).isEmpty();
}

QString SystemProcessRunner::prepare(QProcess& process, const ProcessRequest& request) const
{
    const QString path = resolve(request.program);
    if (path.isEmpty())
        return QStringLiteral("%1 was not found").arg(request.program);
    process.setProgram(path);
    process.setArguments(request.arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    return QString();
}

ProcessOutcome SystemProcessRunner::run(const ProcessRequest& request)
{
    QProcess process;
    if (QString error = prepare(process, request); !error.isEmpty())
        return {false, error};
    // The write channel is needed for request.input.
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(request.timeoutMs))
        return {false, QStringLiteral("%1: %2").arg(request.program, process.errorString())};
    if (!request.input.isEmpty())
        process.write(request.input);
    // Closing standard input gives the program end-of-file, so one that reads until then can
    // finish.
    process.closeWriteChannel();
    // The same time-out applies again here, so a run can take up to twice timeoutMs.
    if (!process.waitForFinished(request.timeoutMs)) {
        process.kill();
        // After kill, the program gets one more second to be reaped before the call gives up.
        process.waitForFinished(1000);
        return {false, QStringLiteral("%1 did not end in time").arg(request.program)};
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {true, QString()};
    const QString said =
        QString::fromLocal8Bit(process.readAllStandardError()).section(QLatin1Char('\n'), 0, 0);
    QString error =
        process.exitStatus() == QProcess::NormalExit
            ? QStringLiteral("%1 ended with status %2").arg(request.program).arg(process.exitCode())
            : QStringLiteral("%1 crashed").arg(request.program);
    if (!said.trimmed().isEmpty())
        error += QStringLiteral(": ") + said.trimmed();
    return {false, error};
}

ProcessOutcome SystemProcessRunner::start(const ProcessRequest& request)
{
    QProcess process;
    if (QString error = prepare(process, request); !error.isEmpty())
        return {false, error};
    // A detached program's stderr cannot be read later, so it is discarded.
    process.setStandardErrorFile(QProcess::nullDevice());
    // A detached program cannot be fed through a pipe: its input is a private
    // file, opened by the program before startDetached returns, then removed.
    QTemporaryFile input;
    if (!request.input.isEmpty()) {
        if (!input.open() || input.write(request.input) != request.input.size() || !input.flush())
            return {false, QStringLiteral("%1: cannot hold its input: %2")
                               .arg(request.program, input.errorString())};
        process.setStandardInputFile(input.fileName());
    } else {
        process.setStandardInputFile(QProcess::nullDevice());
    }
    // The QTemporaryFile deletes the input file when this function returns, which the comment
    // above relies on having happened after the program opened it.
    if (!process.startDetached())
        return {false, QStringLiteral("%1: %2").arg(request.program, process.errorString())};
    return {true, QString()};
}

} // namespace mirtavel
