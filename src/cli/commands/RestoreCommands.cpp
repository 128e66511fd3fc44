// restore list / extract: reading an archive back without the window.
#include "commands/Commands.h"
#include "engines/ZipArchiveReader.h"
#include "restore/FormatSize.h"

#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace mirtavel::cli {

namespace {

const QString kUsage = QStringLiteral("restore list ARCHIVE | restore extract ARCHIVE DIR");

// Reads one line from the terminal with echo off; nothing when there is no
// terminal to ask.
std::optional<QString> askPassword()
{
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0)
        return std::nullopt;
    termios saved{};
    const bool canHide = ::tcgetattr(tty, &saved) == 0;
    if (canHide) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    static const char prompt[] = "Archive password: ";
    [[maybe_unused]] const auto written = ::write(tty, prompt, sizeof(prompt) - 1);
    QByteArray line;
    char c = 0;
    while (::read(tty, &c, 1) == 1 && c != '\n')
        line.append(c);
    if (canHide)
        ::tcsetattr(tty, TCSAFLUSH, &saved);
    [[maybe_unused]] const auto newline = ::write(tty, "\n", 1);
    ::close(tty);
    return QString::fromLocal8Bit(line);
}

// The password comes from the environment or the terminal, never from the
// arguments: those show in the process list.
QString archivePassword()
{
    const QByteArray fromEnvironment = qgetenv("MIRTAVEL_ZIP_PASSWORD");
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
    return askPassword().value_or(QString());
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
    const QString password = reader.anyEncrypted() ? archivePassword() : QString();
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
