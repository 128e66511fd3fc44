#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QProcess;

namespace mirtavel {

// One program to start: an argument vector, never a shell command line, so
// every argument reaches the program as the data it is.
struct ProcessRequest
{
    QString program; // a name looked up on the search path, or an absolute path
    QStringList arguments;
    QByteArray input; // written to its standard input, which is then closed
    int timeoutMs = 30000;
};

struct ProcessOutcome
{
    bool ok = false; // started, ended in time and with status 0
    QString error;   // why not, with the first line the program wrote to stderr
};

class ProcessRunner
{
public:
    virtual ~ProcessRunner() = default;
    virtual bool isAvailable(const QString& program) const = 0;
    // Runs the program to its end (or its time-out) and says how it ended.
    virtual ProcessOutcome run(const ProcessRequest& request) = 0;
    // Starts the program and returns once it runs, without waiting for its end:
    // `ok` says only that it started. It outlives this process.
    virtual ProcessOutcome start(const ProcessRequest& request) = 0;
};

// Starts real programs, found on PATH or on the given folders.
class SystemProcessRunner final : public ProcessRunner
{
public:
    explicit SystemProcessRunner(QStringList searchPaths = {});
    bool isAvailable(const QString& program) const override;
    ProcessOutcome run(const ProcessRequest& request) override;
    ProcessOutcome start(const ProcessRequest& request) override;

private:
    QString resolve(const QString& program) const;
    // Sets the program up; the reason when it cannot be found.
    QString prepare(QProcess& process, const ProcessRequest& request) const;
    QStringList m_searchPaths;
};

} // namespace mirtavel
