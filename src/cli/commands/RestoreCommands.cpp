// restore list / extract / test: reading an archive back without the window.
#include "cli/commands/Commands.h"
#include "cli/terminal/StopSignals.h"
#include "cli/terminal/TerminalInput.h"
#include "core/engines/restore/ArchiveRestore.h"
#include "core/engines/restore/ZipArchiveReader.h"
#include "core/platform/SecretMemory.h"
#include "core/text/FormatSize.h"

#include <QFileInfo>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace mirtavel::cli {

namespace {

// runRestore prints this for any argument list matching none of the four shapes, and
// restoreToOriginalPlaces prints it for an unrecognised --replace word.
const QString kUsage = QStringLiteral(
    "restore list ARCHIVE | restore extract ARCHIVE DIR [ENTRY...] | restore extract ARCHIVE "
    "--to-original [--replace never|older|always] [ENTRY...] | restore test ARCHIVE");

// The password comes from the environment or the terminal, never from the
// arguments: those show in the process list.
SecretBytes archivePassword(CliContext& context)
{
    // Runs before any secret is read, so it is already in force while the password is held in
    // memory.
    keepSecretsOutOfDumps();
    const char* fromEnvironment = std::getenv("MIRTAVEL_ZIP_PASSWORD");
    // A variable that is set but empty counts as unset and falls through to asking on the
    // terminal.
    if (fromEnvironment && *fromEnvironment)
        return SecretBytes(fromEnvironment, std::strlen(fromEnvironment));
    // If nothing can be read, the password is built from an empty string rather than failing here.
    QString typed =
        readSecretLine(context.err, QStringLiteral("Archive password: ")).value_or(QString());
    SecretBytes password = SecretBytes::fromText(typed);
    // The typed QString is passed to wipeText once its contents have gone into SecretBytes.
    wipeText(typed);
    return password;
}

bool openArchive(CliContext& context, ZipArchiveReader& reader, const QString& archive)
{
    // open returns 0 on success; for any other result the reader's error text is printed and the
    // caller returns kExitFailure.
    if (reader.open(archive) == 0)
        return true;
    context.err << "mirtavel-cli: " << archive << ": " << reader.lastErrorText() << Qt::endl;
    return false;
}

int listArchive(CliContext& context, const QString& archive)
{
    ZipArchiveReader reader;
    if (!openArchive(context, reader, archive))
        return kExitFailure;
    const std::int64_t count = reader.totalFiles();
    // Entries are indexed 0 to count-1; each line is name, formatted size, extension and path,
    // separated by tabs.
    for (std::int64_t i = 0; i < count; ++i) {
        context.out << reader.fileName(i) << '\t' << FormatSize(reader.fileSize(i)) << '\t'
                    << reader.fileExt(i) << '\t' << reader.filePath(i) << '\n';
    }
    // The footer gives the entry count and the archive file's own size on disk, not the sum of the
    // entry sizes.
    context.out << count << " files\t" << FormatSize(QFileInfo(archive).size()) << Qt::endl;
    return kExitOk;
}

// One line on the terminal, rewritten as the work goes on; nothing elsewhere.
class ProgressLine
{
public:
    ProgressLine(QTextStream& err, const char* verb) : m_err(err), m_verb(verb) {}
    ~ProgressLine()
    {
        // The line is cleared only if something was drawn: spaces over the widest line, then a
        // carriage return, so later output starts at column 0.
        if (m_shown)
            m_err << '\r' << QString(m_width, QLatin1Char(' ')) << '\r' << Qt::flush;
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void show(const RestoreProgress& progress)
    {
        // Integer percent, e.g. 512 of 2048 bytes gives 25; a zero total counts as 100 and avoids
        // dividing by zero.
        const std::int64_t percent =
            progress.bytesTotal > 0 ? progress.bytesDone * 100 / progress.bytesTotal : 100;
        // An unchanged percent is not redrawn unless every entry is done, so the final count
        // always appears: 4 of 10 files, still at 25%, is skipped.
        if (percent == m_percent && progress.entriesDone != progress.entriesTotal)
            return;
        m_percent = percent;
        const QString line = QStringLiteral("%1: %2% (%3 of %4 files)")
                                 .arg(QLatin1String(m_verb))
                                 .arg(percent)
                                 .arg(progress.entriesDone)
                                 .arg(progress.entriesTotal);
        // The width only grows, so padding a shorter line to it covers what a longer earlier line
        // left behind.
        m_width = std::max(m_width, line.size());
        m_err << '\r' << line.leftJustified(m_width) << Qt::flush;
        m_shown = true;
    }

private:
    QTextStream& m_err;
    const char* m_verb;
    std::int64_t m_percent = -1;
    qsizetype m_width = 0;
    bool m_shown = false;
};

// Each path restored and kept, then one line of counts; refusals went to the
// error stream with the other failures.
void printOriginalPlaces(CliContext& context, const RestoreResult& result)
{
    for (const QString& path : result.restored)
        context.out << "restored\t" << path << '\n';
    for (const QString& path : result.kept)
        context.out << "kept\t" << path << '\n';
    // "file" is singular only when exactly one path was restored; kept and refused counts always
    // read as given.
    context.out << result.restored.size() << (result.restored.size() == 1 ? " file" : " files")
                << " restored to their original places, " << result.kept.size() << " kept, "
                << result.failures.size() << " refused" << Qt::endl;
}

std::optional<RestoreRequest::Replace> replaceRule(const QString& word)
{
    // Only these exact lowercase words match; anything else, including an empty word, gives
    // nullopt, which the caller turns into the usage line.
    if (word == QLatin1String("never"))
        return RestoreRequest::ReplaceNever;
    if (word == QLatin1String("older"))
        return RestoreRequest::ReplaceOlder;
    if (word == QLatin1String("always"))
        return RestoreRequest::ReplaceAlways;
    return std::nullopt;
}

int restore(CliContext& context, const QString& archive, RestoreRequest request)
{
    ZipArchiveReader reader;
    if (!openArchive(context, reader, archive))
        return kExitFailure;
    // The password is asked only when some entry is encrypted, so plain archives never prompt.
    if (reader.anyEncrypted())
        request.password = archivePassword(context);

    const bool testing = request.mode == RestoreRequest::Test;
    StopSignals stopSignals; // Ctrl+C stops between pieces, leaving no part of a file
    RestoreHooks hooks;
    // The restore polls StopSignals::requested through this hook; stopSignals stays in scope until
    // the function returns.
    hooks.cancelRequested = [] { return StopSignals::requested(); };
    RestoreResult result;
    {
        // The block bounds the progress line, so its destructor clears it before failures and
        // totals are written.
        ProgressLine progressLine(context.err, testing ? "Testing" : "Extracting");
        // Progress is drawn only when stderr is a terminal; otherwise hooks.progress stays unset.
        if (isTerminal(STDERR_FILENO))
            hooks.progress = [&](const RestoreProgress& p) { progressLine.show(p); };
        result = restoreArchive(reader, request, hooks);
    }

    // Failures are printed per entry before any archive-wide error and before the totals.
    for (const RestoreFailure& failure : result.failures)
        context.err << "mirtavel-cli: " << failure.entryName << ": " << failure.reason << '\n';
    if (!result.errorText.isEmpty())
        context.err << "mirtavel-cli: " << archive << ": " << result.errorText << '\n';
    context.err.flush();
    // An archive-wide error ends the command at once unless the run was cancelled; a cancelled run
    // goes on to print its counts.
    if (!result.errorText.isEmpty() && !result.cancelled)
        return kExitFailure;

    // Folders are made or read along, but what a person counts are files.
    const std::int64_t whole = result.filesRestored;
    const std::int64_t total = result.filesTotal;
    // Restores to original places report per-path lists instead of the folder messages below.
    if (request.toOriginalPlaces) {
        printOriginalPlaces(context, result);
        return result.whole() ? kExitOk : kExitFailure;
    }
    // Four outcomes: all tested whole, some tested whole, all extracted, or some extracted, e.g.
    // "8 of 10 files extracted into out".
    if (testing && result.whole())
        context.out << total << " files tested, all whole" << Qt::endl;
    else if (testing)
        context.out << whole << " of " << total << " files whole" << Qt::endl;
    else if (whole == total)
        context.out << whole << " files extracted into " << request.folder << Qt::endl;
    else
        context.out << whole << " of " << total << " files extracted into " << request.folder
                    << Qt::endl;
    // The exit code follows result.whole(), not the whole == total comparison used for the
    // wording.
    return result.whole() ? kExitOk : kExitFailure;
}

// extract ARCHIVE --to-original [--replace RULE] [ENTRY...]
int restoreToOriginalPlaces(CliContext& context, QStringList args)
{
    // Called with the verb already removed, so element 0 is the archive and element 1 is
    // "--to-original".
    const QString archive = args.takeFirst();
    args.removeFirst(); // --to-original
    RestoreRequest request;
    request.toOriginalPlaces = true;
    // Without --replace, a file is replaced only under the "older" rule.
    request.replace = RestoreRequest::ReplaceOlder;
    // --replace is recognised only right after --to-original; a missing rule word reads as empty
    // and gives usage.
    if (args.value(0) == QLatin1String("--replace")) {
        const auto rule = replaceRule(args.value(1));
        if (!rule)
            return context.usage(kUsage);
        request.replace = *rule;
        args = args.mid(2);
    }
    // Whatever follows the options is taken as entry names.
    request.entries = args;
    return restore(context, archive, std::move(request));
}

} // namespace

int runRestore(CliContext& context, const QStringList& args)
{
    const QString verb = args.value(0);
    RestoreRequest request;
    // list and test take exactly one argument after the verb; any extra word falls through to the
    // usage line.
    if (verb == QLatin1String("list") && args.size() == 2)
        return listArchive(context, args.at(1));
    // Checked before the plain extract, which would otherwise take "--to-original" as the
    // destination folder.
    if (verb == QLatin1String("extract") && args.value(2) == QLatin1String("--to-original"))
        return restoreToOriginalPlaces(context, args.mid(1));
    if (verb == QLatin1String("extract") && args.size() >= 3) {
        request.folder = args.at(2);
        request.entries = args.mid(3);
        return restore(context, args.at(1), std::move(request));
    }
    if (verb == QLatin1String("test") && args.size() == 2) {
        request.mode = RestoreRequest::Test;
        return restore(context, args.at(1), std::move(request));
    }
    return context.usage(kUsage);
}

} // namespace mirtavel::cli
