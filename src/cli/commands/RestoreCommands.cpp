// restore list / extract: reading an archive back without the window.
#include "TerminalInput.h"
#include "commands/Commands.h"
#include "engines/FormatSize.h"
#include "engines/ZipArchiveReader.h"
#include "platform/SecretMemory.h"

#include <QFileInfo>

namespace mirtavel::cli {

namespace {

const QString kUsage = QStringLiteral("restore list ARCHIVE | restore extract ARCHIVE DIR");

// The password comes from the environment or the terminal, never from the
// arguments: those show in the process list.
QString archivePassword(CliContext& context)
{
    keepSecretsOutOfDumps();
    const QByteArray fromEnvironment = qgetenv("MIRTAVEL_ZIP_PASSWORD");
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
    return readSecretLine(context.err, QStringLiteral("Archive password: ")).value_or(QString());
}

bool openArchive(CliContext& context, ZipArchiveReader& reader, const QString& archive)
{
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
    for (std::int64_t i = 0; i < count; ++i) {
        context.out << reader.fileName(i) << '\t' << FormatSize(reader.fileSize(i)) << '\t'
                    << reader.fileExt(i) << '\t' << reader.filePath(i) << '\n';
    }
    context.out << count << " files\t" << FormatSize(QFileInfo(archive).size()) << Qt::endl;
    return kExitOk;
}

int extractArchive(CliContext& context, const QString& archive, const QString& folder)
{
    ZipArchiveReader reader;
    if (!openArchive(context, reader, archive))
        return kExitFailure;
    const QString password = reader.anyEncrypted() ? archivePassword(context) : QString();
    if (reader.extractAll(folder, password) != 0) {
        context.err << "mirtavel-cli: " << archive << ": " << reader.lastErrorText() << Qt::endl;
        return kExitFailure;
    }
    context.out << reader.totalFiles() << " files extracted into " << folder << Qt::endl;
    return kExitOk;
}

} // namespace

int runRestore(CliContext& context, const QStringList& args)
{
    if (args.size() == 2 && args.at(0) == QLatin1String("list"))
        return listArchive(context, args.at(1));
    if (args.size() == 3 && args.at(0) == QLatin1String("extract"))
        return extractArchive(context, args.at(1), args.at(2));
    return context.usage(kUsage);
}

} // namespace mirtavel::cli
