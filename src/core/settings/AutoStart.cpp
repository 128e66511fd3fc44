/*
 * Keeps the user's login autostart entry in step with a stored choice. The choice lives in the
 * settings store under "mirtavel", section "AutoStart", key "Enabled"; the entry is a desktop file
 * in the autostart folder of the config home. write builds the Exec value from an argument list
 * (execLine, quoted), escapes it once more as a string value, and hands the text to
 * writeFileAtomically. entryProgram undoes both layers (unescapedValue, then execProgram), so
 * start-up can find an entry whose program is gone. setWanted stores the choice before touching
 * the file, and applyAtStartup removes a stale entry before it writes again.
 */
#include "core/settings/AutoStart.h"

#include "core/platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace mirtavel {

namespace {

QString choiceApplication()
{
    return QStringLiteral("mirtavel");
}
QString choiceSection()
{
    return QStringLiteral("AutoStart");
}
QString choiceKey()
{
    return QStringLiteral("Enabled");
}

bool needsQuotes(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    // An empty argument is quoted as "" so that it keeps its place in the line.
    if (argument.isEmpty())
        return true;
    for (const QChar c : argument) {
        if (reserved.contains(c))
            return true;
    }
    return false;
}

// One argument as the Exec key wants it: quoted when it holds a reserved
// character, with ", `, $ and \ escaped inside the quotes, and % doubled.
QString quoted(const QString& argument)
{
    // Escaping happens before the decision to quote. Every escaped character except % is itself
    // reserved, so backslash escapes only ever appear inside quotes. For example, 50% becomes 50%%
    // unquoted, and a b becomes "a b".
    QString out;
    for (const QChar c : argument) {
        if (c == QLatin1Char('%'))
            out += QStringLiteral("%%");
        else if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                 c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + c;
        else
            out += c;
    }
    if (!needsQuotes(argument))
        return out;
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// A string value of the entry, its escapes undone.
QString unescapedValue(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A lone backslash at the end is kept as it is.
        if (value.at(i) != QLatin1Char('\\') || i + 1 == value.size()) {
            out += value.at(i);
            continue;
        }
        const QChar next = value.at(++i);
        if (next == QLatin1Char('s'))
            out += QLatin1Char(' ');
        else if (next == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (next == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (next == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else
            out += next;
    }
    return out;
}

// A program named without a folder is looked for where the session looks.
bool programExists(const QString& program)
{
    if (program.isEmpty())
        return false;
    // A bare name counts when the executable search finds it, for example "mirtavel" on the search
    // path.
    if (!program.contains(QLatin1Char('/')))
        return !QStandardPaths::findExecutable(program).isEmpty();
    const QFileInfo info(program);
    // A relative path with a slash is taken from the current folder.
    return info.isFile() && info.isExecutable();
}

} // namespace

AutoStart::AutoStart(SettingsStore& store, QString configHome)
    : m_store(store), m_configHome(std::move(configHome))
{}

QString AutoStart::defaultConfigHome()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored as if it were unset.
    if (!config.isEmpty() && QDir::isAbsolutePath(config))
        return QDir::cleanPath(config);
    return QDir::homePath() + QStringLiteral("/.config");
}

QString AutoStart::entryPath() const
{
    return m_configHome + QStringLiteral("/autostart/Mirtavel3.desktop");
}

bool AutoStart::isWritten() const
{
    // Only existence is checked; what the entry holds is not.
    return QFileInfo::exists(entryPath());
}

bool AutoStart::wanted() const
{
    const auto stored = m_store.find(choiceApplication(), choiceSection(), choiceKey());
    // Only "False" switches the choice off; case and surrounding blanks do not matter. An absent
    // or unreadable store counts as on.
    return !stored || stored->trimmed().compare(QLatin1String("False"), Qt::CaseInsensitive) != 0;
}

QString AutoStart::setWanted(bool on, const QStringList& command)
{
    const QString stored = m_store.setValue(choiceApplication(), choiceSection(), choiceKey(),
                                            on ? QStringLiteral("True") : QStringLiteral("False"));
    const QString done = on ? write(command) : remove();
    // The file step runs even when storing failed; in that case the store's message is the one
    // returned.
    return stored.isEmpty() ? done : stored;
}

QString AutoStart::applyAtStartup(const StartCommand& command)
{
    // A stale entry is removed whatever the choice says. If removal fails, nothing is written.
    if (isWritten() && !programExists(entryProgram())) {
        if (QString problem = remove(); !problem.isEmpty())
            return problem;
    }
    // A build writes nothing, but an entry the dialog wrote stays as long as its program exists.
    return wanted() && !command.fromBuildFolder ? write(command.arguments) : QString();
}

QString AutoStart::entryProgram() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // A group header switches groups, and only the first Exec inside [Desktop Entry] counts.
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.startsWith(QLatin1String("Exec=")))
            return execProgram(unescapedValue(line.mid(5)));
    }
    return QString();
}

QString AutoStart::execProgram(const QString& exec)
{
    QString program;
    // An unquoted program ends at the first space. A quoted one ends at the next unescaped quote,
    // or at the end of the text if no quote closes it. The entry "/opt/my app/bin" -f gives
    // /opt/my app/bin.
    const bool inQuotes = exec.startsWith(QLatin1Char('"'));
    for (qsizetype i = inQuotes ? 1 : 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes ? c == QLatin1Char('"') : c == QLatin1Char(' '))
            break;
        if (inQuotes && c == QLatin1Char('\\') && i + 1 < exec.size())
            program += exec.at(++i);
        else if (c == QLatin1Char('%') && i + 1 < exec.size() && exec.at(i + 1) == c)
            program += exec.at(++i);
        else
            program += c;
    }
    return program;
}

QString AutoStart::execLine(const QStringList& command)
{
    QStringList parts;
    for (const QString& argument : command) {
        for (const QChar c : argument) {
            // One control character in any argument makes the whole line empty, which write
            // reports as an error.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return QString();
        }
        parts << quoted(argument);
    }
    return parts.join(QLatin1Char(' '));
}

QString AutoStart::write(const QStringList& command) const
{
    // The value is itself a string of the entry, where a backslash escapes.
    QString exec = execLine(command);
    if (exec.isEmpty())
        return QStringLiteral("the program path cannot be written into an autostart entry");
    // This is the second layer: "\$" from quoted becomes "\\$" in the file, and unescapedValue
    // turns it back when the entry is read.
    exec.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Mirtavel\n"
                                         "Comment=Backup scheduler\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(exec);
    // The autostart folder is made when it is missing.
    if (!QDir().mkpath(QFileInfo(entryPath()).absolutePath()))
        return QStringLiteral("cannot create %1").arg(QFileInfo(entryPath()).absolutePath());
    return writeFileAtomically(entryPath(), entry.toUtf8());
}

QString AutoStart::remove() const
{
    QFile file(entryPath());
    // An entry that is already gone counts as success.
    if (!file.exists() || file.remove())
        return QString();
    return file.errorString();
}

} // namespace mirtavel
