/*
 * Reads the global options in front of the command name, finds that command in a fixed table, and
 * either prints help or runs it with a CliContext that carries those options. Global help and
 * version end the run at once. A command's own --help is answered from the same table entry's
 * usage, summary and details. Before a command runs, the text language is set from the stored
 * choice or else the locale, and a MissingText thrown while the command runs becomes a failure
 * exit that names the text number.
 */
#include "cli/CliApp.h"

#include "cli/commands/Commands.h"
#include "cli/terminal/CliContext.h"
#include "core/settings/LanguageSetting.h"
#include "core/settings/SettingsStore.h"
#include "core/text/Texts.h"

#include <array>

namespace mirtavel::cli {

namespace {

// This text number is probed at the language's offset: when the stored language yields no text
// there, the locale's language is used instead.
constexpr int kProgramTitleText = 123;

// Printed by new --help after its usage line, exactly as written, so its columns are lined up by
// hand.
constexpr const char* kNewDetails =
    "Destination, one of:\n"
    "  --zip ARCHIVE        one ZIP archive, rewritten at every run (\".zip\" added when\n"
    "                       missing)\n"
    "  --copy FOLDER        a plain copy: each file lands below FOLDER under its full path\n"
    "Sources, at least one and at most 20 in all, kept in the order given:\n"
    "  --folder PATH        a folder and everything below it\n"
    "  --file PATH          one file\n"
    "  --ext FOLDER/*.EXT   the files of one extension below a folder (quote it)\n"
    "  --except EXT         leave out the files of this extension (tmp, .tmp or *.tmp)\n"
    "                       from the --folder sources (repeatable, at most 20)\n"
    "When (default: at 12:00 from Monday to Friday):\n"
    "  --manual             only when started with mirtavel-cli run\n"
    "  --at HH:MM           the time of day; with --every, the time of the first run\n"
    "  --every 2|4|6|9      every so many hours\n"
    "  --days LIST          the days it may run, as mon,tue,wed,thu,fri,sat,sun\n"
    "Other:\n"
    "  --versions weekday|day  keep one backup per weekday, or per day of the month\n"
    "  --every-file         a copy copies every file at every run, not only the files\n"
    "                       that changed since the last one\n"
    "  --level 0|1|2        what its log keeps: nothing, errors and warnings, everything\n"
    "                       (default 2)\n"
    "  --password-prompt    encrypt the archive; the password is asked without echo, or\n"
    "                       read as one line from standard input\n"
    "  --replace            write over the job of that name\n";

constexpr const char* kSetDetails =
    "KEY is a key of the job file, as mirtavel-cli show lists them; the value must have a\n"
    "form the key accepts, and an empty value gives the key its empty value. Nome cannot\n"
    "be set. Senha (the archive's password) takes no VALUE: it is asked without echo, or\n"
    "read as one line from standard input.\n";

// The order here is the order of the help listing; the fifth value, when given, is the details
// block that printCommandHelp appends.
constexpr std::array kCommands{
    Command{"new", "NAME (--zip ARCHIVE | --copy FOLDER) SOURCES [OPTIONS]", "make a job", runNew,
            kNewDetails},
    Command{"set", "NAME KEY VALUE", "change one key of a job", runSet, kSetDetails},
    Command{"delete", "NAME", "delete a job (its log and backups stay)", runDelete},
    Command{"list", "[--tsv]", "the jobs of the program folder", runList},
    Command{"show", "NAME", "every key of one job", runShow},
    Command{"plan", "[--at \"dd/mm/yyyy hh:mm:ss\"]", "which jobs are due and when they run next",
            runPlan},
    Command{"run", "[--verbose] NAME", "start a job now, whatever its schedule", runRun},
    Command{"check", "NAME", "what a run would do now, without writing anything", runCheck},
    Command{"daemon", "[--once] [--verbose]",
            "run due jobs, scanning every 31 seconds (--once: one scan)", runDaemon},
    Command{"log", "NAME", "the entries of a job's log, tab-separated", runLog},
    Command{"restore",
            "list ARCHIVE | extract ARCHIVE DIR [ENTRY...] | extract ARCHIVE --to-original "
            "[--replace never|older|always] [ENTRY...] | test ARCHIVE",
            "list an archive's entries; extract them (or the named entries and folders) into "
            "DIR, or back where they were saved from (a newer file on disk kept unless "
            "--replace always); check that every entry reads back whole",
            runRestore},
    Command{"alerts", "show|set KEY [VALUE]|test [MESSAGE]",
            "the alert settings; set one (the password from stdin); send a test alert", runAlerts},
    Command{"lang", "[pt|en]", "the language in force; store a choice", runLang},
};

// A linear, case-sensitive search on the exact name; an abbreviation or an unknown name gives
// nullptr, which runCli reports as a usage error.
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
    out << "usage: mirtavel-cli [--home DIR] [--verbose] COMMAND [ARGS]\n\n"
           "Mirtavel backup scheduler, without a window.\n\n"
           "Options:\n"
           "  --home DIR   program folder of job files and logs (else $MIRTAVEL_HOME,\n"
           "               else $XDG_DATA_HOME/mirtavel)\n"
           "  --verbose    status lines and run summaries even when the output is no\n"
           "               terminal (run, daemon)\n"
           "  --help       this text; COMMAND --help tells more of one command\n"
           "  --version    the program's version\n\n"
           "A NAME that begins with \"-\" goes after \"--\": mirtavel-cli show -- -x\n\n"
           "Commands:\n";
    for (const Command& command : kCommands) {
        const QString head =
            QStringLiteral("%1 %2").arg(QLatin1String(command.name), QLatin1String(command.usage));
        // A head shorter than 44 characters is padded to that width, so each summary starts after
        // 2 + 44 + 1 characters: "list [--tsv]" (12 characters) gets 32 spaces. A longer head ends
        // its line, and the summary goes below it at that same column, because the new line starts
        // with 46 spaces before the separating space.
        constexpr int width = 44;
        out << "  " << head;
        if (head.size() > width)
            out << '\n' << QString(width + 2, QLatin1Char(' '));
        else
            out << QString(width - head.size(), QLatin1Char(' '));
        out << ' ' << command.summary << '\n';
    }
    out.flush();
}

void printCommandHelp(QTextStream& out, const Command& command)
{
    out << "usage: mirtavel-cli " << command.name << ' ' << command.usage << "\n\n"
        << command.summary << ".\n";
    if (command.details)
        out << '\n' << command.details;
    out.flush();
}

// Whether "--help" stands among a command's options, before any "--".
bool asksHelp(const QStringList& args)
{
    // So "show -- --help" names a job called --help instead of asking for help; "-h" counts the
    // same as "--help".
    for (const QString& arg : args) {
        if (arg == QLatin1String("--"))
            return false;
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            return true;
    }
    return false;
}

} // namespace

int runCli(const QStringList& args, QTextStream& out, QTextStream& err, const Clock& clock)
{
    CliContext context(out, err, clock);
    const auto usageError = [&](const QString& what) {
        err << "mirtavel-cli: " << what
            << " (usage: mirtavel-cli [--home DIR] COMMAND [ARGS]; see --help)" << Qt::endl;
        return kExitUsage;
    };
    // i outlives the loop: it ends at the first argument that is not a global option, which is the
    // command name.
    qsizetype i = 0;
    for (; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // Help and version win wherever they stand among the global options, even after others
        // such as --home.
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
            // The value is the next argument, whatever it is, so "--home --verbose" takes
            // "--verbose" as the folder; when --home is repeated, the last one is kept.
            if (++i == args.size())
                return usageError(QStringLiteral("--home needs a value"));
            context.home = args.at(i);
        } else if (arg.startsWith(QLatin1String("--home="))) {
            // 7 is the length of "--home=", so "--home=/data" gives "/data", and a bare "--home="
            // gives an empty value.
            context.home = arg.mid(7);
        } else if (arg.startsWith(QLatin1Char('-'))) {
            return usageError(QStringLiteral("unknown option %1").arg(arg));
        } else {
            break;
        }
    }
    // The arguments held only global options, or nothing at all.
    if (i == args.size())
        return usageError(QStringLiteral("a command is needed"));
    const Command* command = findCommand(args.at(i));
    if (!command)
        return usageError(QStringLiteral("no command is named %1").arg(args.at(i)));
    // Everything after the command name, passed on to the command unchanged.
    const QStringList commandArgs = args.mid(i + 1);
    if (asksHelp(commandArgs)) {
        printCommandHelp(out, *command);
        return kExitOk;
    }
    context.commandName = QLatin1String(command->name);
    context.commandUsage = QLatin1String(command->usage);
    // The stored language, else the locale's; the choice is never stored here. A
    // stored offset that names no texts would leave every message empty: the
    // locale's language stands in for it.
    std::int16_t language = languageInForce(SettingsStore(SettingsStore::defaultFolder()));
    // For example, a stored offset of 0 probes text 123; if that text is missing, the locale's
    // language is used without being probed.
    if (!textByNumber(kProgramTitleText + language))
        language = languageFromLocale();
    // Set before the command runs, so every text it looks up comes in this language.
    setDefaultLang(language);
    // Only MissingText is caught; any other exit code the command gives is returned as it is.
    try {
        return command->run(context, commandArgs);
    } catch (const MissingText& missing) {
        err << "mirtavel-cli: no text numbered " << missing.number() << Qt::endl;
        return kExitFailure;
    }
}

} // namespace mirtavel::cli
