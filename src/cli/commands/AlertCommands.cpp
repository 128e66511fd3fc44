// alerts show, set and test: the alert settings of the language in force.
#include "cli/commands/Commands.h"
#include "cli/terminal/TerminalInput.h"
#include "core/alerts/AlertSettings.h"
#include "core/alerts/MailTransport.h"
#include "core/alerts/SendMail.h"
#include "core/jobs/BackUpJob.h"
#include "core/platform/HostName.h"
#include "core/platform/ProcessRunner.h"
#include "core/text/Texts.h"

namespace mirtavel::cli {

namespace {

// Names the delivery channel of a Message value: "1" gives text 236, "2" gives text 237, and
// anything else gives text 246, including an empty or non-numeric value, since toInt returns 0 for
// those.
QString channelText(const QString& value)
{
    const int channel = value.trimmed().toInt();
    const int text = channel == 1 ? 236 : channel == 2 ? 237 : 246;
    return ResText(text);
}

// Every key name in the alert table, joined with commas, for use in usage errors.
QString keyList()
{
    QStringList names;
    for (const AlertKeyInfo& info : alertKeyTable())
        names << QLatin1String(info.name);
    return names.join(QStringLiteral(", "));
}

// Lists every key in table order, each name padded to 16 columns; a Message value gets its
// channel's name added, and the SMTP password is shown only as set or not set.
int showAlerts(CliContext& context, const AlertSettings& settings)
{
    QTextStream& out = context.out;
    out << "Alert settings of \"" << settings.application() << "\" ("
        << settings.store().filePath(settings.application()) << ")\n";
    for (const AlertKeyInfo& info : alertKeyTable()) {
        QString value = settings.shown(info.key);
        if (info.key == AlertKey::Message)
            value += QStringLiteral(" (%1)").arg(channelText(value));
        else if (info.key == AlertKey::SmtpPassword)
            value = value.isEmpty() ? QStringLiteral("(not set)") : QStringLiteral("(set)");
        out << QString::fromLatin1(info.name).leftJustified(16) << ' ' << value << '\n';
    }
    out.flush();
    return kExitOk;
}

int setAlert(CliContext& context, AlertSettings& settings, const QStringList& args)
{
    // An empty argument list and an unknown name both lead to the usage error, which lists the
    // keys.
    const auto key = args.isEmpty() ? std::nullopt : alertKeyByName(args.first());
    if (!key)
        return context.usageError(
            args.isEmpty() ? QStringLiteral("a key is needed: %1").arg(keyList())
                           : QStringLiteral("no alert setting is named %1; the keys are %2")
                                 .arg(args.first(), keyList()));
    const char* name = alertKeyInfo(*key).name;
    QString typed;
    // The password key must stand alone: a value given after it on the command line is refused,
    // not stored.
    if (*key == AlertKey::SmtpPassword) {
        if (args.size() != 1)
            return context.usageError(
                QStringLiteral("the password is never taken from the command line; type it "
                               "when asked or give it on standard input"));
        // The prompt goes to the error stream, so standard output stays free; nullopt means no
        // line was read.
        const auto line = readSecretLine(context.err, ResText(306) + QStringLiteral(": "));
        if (!line) {
            context.err << "mirtavel-cli: no password given" << Qt::endl;
            return kExitFailure;
        }
        typed = *line;
    } else {
        if (args.size() != 2)
            return context.usageError(
                QStringLiteral("give one value for %1").arg(QLatin1String(name)));
        typed = args.at(1);
    }
    // An empty error text means the value was stored; otherwise nothing is reported as set.
    if (const QString error = settings.store(*key, typed); !error.isEmpty()) {
        context.err << "mirtavel-cli: " << error << Qt::endl;
        return kExitFailure;
    }
    // The password is never echoed; any other key is echoed as settings.shown returns it after
    // storing.
    if (*key == AlertKey::SmtpPassword)
        context.out << name << " set" << Qt::endl;
    else
        context.out << name << '=' << settings.shown(*key) << Qt::endl;
    return kExitOk;
}

int testAlert(CliContext& context, const AlertSettings& settings, const QStringList& args)
{
    if (args.size() > 1)
        return context.usageError(QStringLiteral("give the message as one argument"));
    const QString message =
        args.isEmpty() ? QStringLiteral("Test alert from mirtavel-cli.") : args.first();
    CurlMailTransport transport;
    SystemProcessRunner runner;
    SendMail sender(settings, transport, runner, context.clock, localHostName());
    sender.setWaitForPrograms(true);
    const AlertOutcome outcome = sender.SendAlert(BackUpJob{}, message);
    if (!outcome.sent) {
        context.err << "mirtavel-cli: alert not sent: " << outcome.error << Qt::endl;
        return kExitFailure;
    }
    // Reports the channel SendAlert used, together with the address read from the settings for
    // that channel.
    if (outcome.channel == AlertChannel::Email)
        context.out << "alert sent by e-mail to " << settings.read(AlertKey::Email).trimmed();
    else
        context.out << "alert sent as a network message to " << settings.read(AlertKey::NetSend);
    context.out << Qt::endl;
    return kExitOk;
}

} // namespace

int runAlerts(CliContext& context, const QStringList& args)
{
    if (args.isEmpty())
        return context.usageError(QStringLiteral("say show, set or test"));
    const QString& action = args.first();
    try {
        // Loaded inside the try before the action is matched, so a MissingText raised while
        // loading or during any action ends as a failure that names the language offset.
        SettingsStore store(SettingsStore::defaultFolder());
        AlertSettings settings = AlertSettings::forLanguageInForce(store);
        // "show" takes no further argument; "show x" falls through to the usage error below.
        if (action == QLatin1String("show") && args.size() == 1)
            return showAlerts(context, settings);
        if (action == QLatin1String("set"))
            return setAlert(context, settings, args.mid(1));
        if (action == QLatin1String("test"))
            return testAlert(context, settings, args.mid(1));
    } catch (const MissingText& missing) {
        context.err << "mirtavel-cli: the language offset " << defaultLang() << " has no text "
                    << missing.number() << Qt::endl;
        return kExitFailure;
    }
    // Reached for an unknown action or for a show with extra arguments; the whole argument list is
    // echoed back.
    return context.usageError(
        QStringLiteral("no such alerts command: %1").arg(args.join(QLatin1Char(' '))));
}

} // namespace mirtavel::cli
