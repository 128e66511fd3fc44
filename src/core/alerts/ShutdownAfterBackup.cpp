/*
 * Carries out the shutdown step after a run. DesligaPC chooses this computer or a remote one.
 * EnableShutdown and ShutdownSystem turn refused requests into ShutdownError, and DesligaPC
 * catches every failure and writes it to the job's log. The local path waits for the
 * ShutdownPrompt's countdown before asking the ShutdownService to power off.
 */
#include "core/alerts/ShutdownAfterBackup.h"

#include "core/platform/HostName.h"
#include "core/text/Texts.h"

namespace mirtavel {

ShutdownError::ShutdownError(std::uint32_t number, QString source, QString description)
    : std::runtime_error(description.toStdString()), m_number(number), m_source(std::move(source)),
      m_description(std::move(description))
{}

ShutdownAfterBackup::ShutdownAfterBackup(ShutdownService& service, ShutdownPrompt& prompt,
                                         LogMe& log, QString programName)
    : m_service(service), m_prompt(prompt), m_log(log), m_programName(std::move(programName))
{}

QString ShutdownAfterBackup::errorSource() const
{
    // For a program named "backup" the source is "backup.mShutDown".
    return m_programName + QStringLiteral(".mShutDown");
}

bool ShutdownAfterBackup::EnableShutdown()
{
    // Only Granted returns; Unknown and Denied each throw, with their own number and the system's
    // text in brackets.
    const PowerRightAnswer answer = m_service.powerOffRight();
    switch (answer.right) {
    case PowerRight::Granted:
        return true;
    case PowerRight::Unknown:
        throw ShutdownError(kShutdownRightUnknown, errorSource(),
                            QStringLiteral("Can't enable shutdown: Can't find the "
                                           "SE_SHUTDOWN_NAME privilege value. [") +
                                answer.systemText + QLatin1Char(']'));
    case PowerRight::Denied:
        break;
    }
    throw ShutdownError(kShutdownNotAllowed, errorSource(),
                        QStringLiteral("Can't enable shutdown: You do not have the privileges "
                                       "to shutdown this system. [") +
                            answer.systemText + QLatin1Char(']'));
}

bool ShutdownAfterBackup::ShutdownSystem(int flags)
{
    if (!EnableShutdown())
        return false;
    const PowerRequestAnswer answer = m_service.powerOff(flags);
    if (answer.accepted)
        return true;
    throw ShutdownError(kShutdownFailed, errorSource(),
                        QStringLiteral("ShutdownSystem failed: ") + answer.systemText);
}

void ShutdownAfterBackup::logFailure(const QString& nome, const QString& description) noexcept
{
    try {
        // Text 249 precedes the description, written at warning level to the job's log.
        m_log.SaveToLog(ResText(249) + QLatin1Char(' ') + description, nome, kLogWarning);
    } catch (...) {
        // A text that cannot be had leaves the line out; the run is over anyway.
    }
}

std::int32_t ShutdownAfterBackup::shutDownThisComputer(const QString& nome)
{
    // It is cleared first, so a throw from the prompt leaves it false.
    PodeDesligar = false;
    ShutdownCountdown countdown;
    // Blocks until the countdown has ended, either run out or cancelled.
    m_prompt.showCountdown(countdown);
    PodeDesligar = countdown.PodeDesligar();
    if (!PodeDesligar)
        return 0;
    // Text 247 is logged before the request is made, so it is written whether or not the request
    // then succeeds.
    m_log.SaveToLog(ResText(247), nome, kLogInformation);
    return ShutdownSystem(kShutdownFlags) ? 1 : 0;
}

std::int32_t ShutdownAfterBackup::shutDownRemote(const QString& nome)
{
    // This line is logged before the name is checked, so even a rejected name leaves it in the
    // log.
    m_log.SaveToLog(ResText(248) + nome, nome, kLogInformation);
    // A name that is not a host name could read as an option of the command.
    if (!isValidHostName(nome))
        return 0;
    // Only whether the remote request was accepted counts; its text is not logged.
    return m_service.powerOffRemote(nome).accepted ? 1 : 0;
}

std::int32_t ShutdownAfterBackup::DesligaPC(std::int16_t desligar, const QString& nome) noexcept
{
    try {
        if (desligar == 1)
            return shutDownThisComputer(nome);
        if (desligar == 2)
            return shutDownRemote(nome);
    } catch (const ShutdownError& error) {
        // Failures of any kind end here. A ShutdownError gives its description, other std
        // exceptions their what(), and anything else an empty description; each case returns 0.
        logFailure(nome, error.description());
    } catch (const std::exception& error) {
        logFailure(nome, QString::fromUtf8(error.what()));
    } catch (...) {
        logFailure(nome, QString());
    }
    return 0;
}

} // namespace mirtavel
