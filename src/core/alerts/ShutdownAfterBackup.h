#pragma once

#include "core/alerts/ShutdownCountdown.h"
#include "core/log/LogMe.h"
#include "core/platform/ShutdownService.h"

#include <QString>
#include <cstdint>
#include <stdexcept>

namespace mirtavel {

// A shutdown step that failed: its number, source and description.
class ShutdownError : public std::runtime_error
{
public:
    ShutdownError(std::uint32_t number, QString source, QString description);
    std::uint32_t number() const { return m_number; }
    const QString& source() const { return m_source; }
    const QString& description() const { return m_description; }

private:
    std::uint32_t m_number;
    QString m_source;
    QString m_description;
};

inline constexpr std::uint32_t kShutdownFailed = 0x8004062B;
inline constexpr std::uint32_t kShutdownRightUnknown = 0x8004062C;
inline constexpr std::uint32_t kShutdownNotAllowed = 0x8004062E;

// Shut down, closing applications without asking.
inline constexpr int kShutdownFlags = 1 | 4;

// The last step of a run: shuts this computer down after the countdown, or
// asks a remote computer to shut down, as the job's `Desligar` says.
class ShutdownAfterBackup
{
public:
    // `programName` is the program file's base name, the start of the error source.
    ShutdownAfterBackup(ShutdownService& service, ShutdownPrompt& prompt, LogMe& log,
                        QString programName);

    // 1: this computer after the countdown; 2: the computer named `nome`;
    // anything else: nothing. Non-zero when the request was accepted. Logs to
    // the log of the job `nome`; never throws.
    std::int32_t DesligaPC(std::int16_t desligar, const QString& nome) noexcept;

    // Asks this computer to shut down; throws ShutdownError when refused.
    bool ShutdownSystem(int flags);
    // Checks that this user may power the computer off; throws ShutdownError if not.
    bool EnableShutdown();

    // Set by the countdown: whether it ran out (true) or was cancelled.
    bool PodeDesligar = false;

private:
    std::int32_t shutDownThisComputer(const QString& nome);
    std::int32_t shutDownRemote(const QString& nome);
    void logFailure(const QString& nome, const QString& description) noexcept;
    QString errorSource() const;

    ShutdownService& m_service;
    ShutdownPrompt& m_prompt;
    LogMe& m_log;
    QString m_programName;
};

} // namespace mirtavel
