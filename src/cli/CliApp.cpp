#include "CliApp.h"

#include "CliContext.h"
#include "commands/Commands.h"
#include "platform/SettingsStore.h"
#include "text/LanguageSetting.h"
#include "text/Texts.h"

#include <array>

namespace mirtavel::cli {

namespace {

constexpr int kProgramTitleText = 123;

constexpr std::array kCommands{
    Command{"list", "[--tsv]", "the jobs of the program folder", runList},
    Command{"show", "NAME", "every key of one job", runShow},
    Command{"plan", "[--at \"dd/mm/yyyy hh:mm:ss\"]", "which jobs are due and when they run next",
            runPlan},
    Command{"restore", "list ARCHIVE | extract ARCHIVE DIR",
            "list an archive's entries, or extract them all into DIR", runRestore},
    Command{"log", "NAME", "the entries of a job's log, tab-separated", runLog},
    Command{"alerts", "show|set KEY [VALUE]|test [MESSAGE]",
            "the alert settings; set one (the password from stdin); send a test alert", runAlerts},
    Command{"lang", "[pt|en]", "the language in force; store a choice", runLang},
    Command{"run", "NAME", "start a job now, whatever its schedule", runRun},
    Command{"check", "NAME", "what a run would do now, without writing anything", runCheck},
    Command{"daemon", "[--once]", "run due jobs, scanning every 31 seconds (--once: one scan)",
            runDaemon},
};

const Command* findCommand(const QString& name)
{
    for (const Command& command : kCommands) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}

void printHelp(QTextStream& out)
{
    out << "usage: mirtavel-cli [--home DIR] COMMAND [ARGS]\n\n"
           "Mirtavel backup scheduler, without a window.\n\n"
           "Options:\n"
           "  --home DIR   program folder of job files and logs (else $MIRTAVEL_HOME,\n"
           "               else $XDG_DATA_HOME/mirtavel)\n"
           "  --help       this text\n"
           "  --version    the program's version\n\n"
           "Commands:\n";
    for (const Command& command : kCommands) {
        const QString head =
            QStringLiteral("%1 %2").arg(QLatin1String(command.name), QLatin1String(command.usage));
        out << "  " << head.leftJustified(44) << ' ' << command.summary << '\n';
    }
    out.flush();
}

} // namespace

int runCli(const QStringList& args, QTextStream& out, QTextStream& err, const Clock& clock)
{
    CliContext context(out, err, clock);
    const QString usageLine = QStringLiteral("[--home DIR] COMMAND [ARGS] (see --help)");
    qsizetype i = 0;
    for (; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            printHelp(out);
            return kExitOk;
        }
        if (arg == QLatin1String("--version")) {
            out << "mirtavel-cli " << MIRTAVEL_VERSION << Qt::endl;
            return kExitOk;
        }
        if (arg == QLatin1String("--verbose")) {
            context.verbose = true;
        } else if (arg == QLatin1String("--home")) {
            if (++i == args.size())
                return context.usage(usageLine);
            context.home = args.at(i);
        } else if (arg.startsWith(QLatin1String("--home="))) {
            context.home = arg.mid(7);
        } else if (arg.startsWith(QLatin1Char('-'))) {
            err << "mirtavel-cli: unknown option " << arg << Qt::endl;
            return context.usage(usageLine);
        } else {
            break;
        }
    }
    if (i == args.size())
        return context.usage(usageLine);
    const Command* command = findCommand(args.at(i));
    if (!command) {
        err << "mirtavel-cli: unknown command " << args.at(i) << Qt::endl;
        return context.usage(usageLine);
    }
    // The stored language, else the locale's; the choice is never stored here. A
    // stored offset that names no texts would leave every message empty: the
    // locale's language stands in for it.
    std::int16_t language = languageInForce(SettingsStore(SettingsStore::defaultFolder()));
    if (!textByNumber(kProgramTitleText + language))
        language = languageFromLocale();
    setDefaultLang(language);
    try {
        return command->run(context, args.mid(i + 1));
    } catch (const MissingText& missing) {
        err << "mirtavel-cli: no text numbered " << missing.number() << Qt::endl;
        return kExitFailure;
    }
}

} // namespace mirtavel::cli
