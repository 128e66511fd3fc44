/*
 * Splits a command's arguments into positional words and options checked against a table of
 * OptionRule entries, stopping at the first error. parseCommandLine walks the arguments once,
 * looks each option name up with findRule, and records the options in the order given. has and
 * value then search that list from the front, so value returns the first occurrence.
 */
#include "cli/terminal/CommandLine.h"

namespace mirtavel::cli {

namespace {

const OptionRule* findRule(std::span<const OptionRule> rules, const QString& name)
{
    for (const OptionRule& rule : rules) {
        if (name == QLatin1String(rule.name))
            return &rule;
    }
    return nullptr;
}

// "-1" is a value (a flag written as a number), not an option.
bool looksLikeOption(const QString& arg)
{
    // A lone "-" also counts as a value, because an option needs at least two characters.
    return arg.size() > 1 && arg.startsWith(QLatin1Char('-')) && !arg.at(1).isDigit();
}

} // namespace

bool CommandLine::has(const char* name) const
{
    for (const GivenOption& option : options) {
        if (option.name == QLatin1String(name))
            return true;
    }
    return false;
}

QString CommandLine::value(const char* name) const
{
    for (const GivenOption& option : options) {
        if (option.name == QLatin1String(name))
            return option.value;
    }
    return QString();
}

CommandLineResult parseCommandLine(const QStringList& args, std::span<const OptionRule> rules)
{
    CommandLineResult result;
    CommandLine& line = result.line;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // Every word after "--" is positional, even one that starts with a dash.
        if (arg == QLatin1String("--")) {
            line.positional << args.mid(i + 1);
            break;
        }
        if (!looksLikeOption(arg)) {
            line.positional << arg;
            continue;
        }
        // The split is at the first '=', so "--to=a=b" gives the name "--to" and the value "a=b".
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? arg : arg.left(equals);
        const OptionRule* rule = findRule(rules, name);
        if (!rule) {
            // For a single-dash word the whole argument is quoted, with a hint that a name
            // starting with "-" must follow "--".
            result.error = name.startsWith(QLatin1String("--"))
                               ? QStringLiteral("unknown option %1").arg(name)
                               : QStringLiteral("unknown option %1 (a name that begins with "
                                                "\"-\" goes after \"--\")")
                                     .arg(arg);
            return result;
        }
        // The check runs against the options recorded so far, so it is the second occurrence of a
        // once-only option that fails.
        if (!rule->repeatable && line.has(rule->name)) {
            result.error = QStringLiteral("%1 is given twice").arg(name);
            return result;
        }
        QString value;
        if (!rule->takesValue) {
            if (equals >= 0) {
                result.error = QStringLiteral("%1 takes no value").arg(name);
                return result;
            }
        } else if (equals >= 0) {
            value = arg.mid(equals + 1);
        } else if (i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1String("--"))) {
            value = args.at(++i);
        } else {
            result.error = QStringLiteral("%1 needs a value").arg(name);
            return result;
        }
        line.options.push_back({name, value});
    }
    return result;
}

} // namespace mirtavel::cli
