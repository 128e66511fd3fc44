// Copies one folder tree with the copy engine: copy_bench [--only-changed]
// [--earlier VERSION] SOURCE DESTINATION, every file (a job's SoAlterados=False)
// unless --only-changed; --earlier names the newest earlier version, whose
// copies of unchanged files are linked.
// With --aside-from BYTES it copies the tree's files with a FileCopier alone,
// writing first copies of at least BYTES aside (0: every file; -1: none), so
// that the cost of writing aside can be weighed file size by file size.
#include "core/engines/copy/CopyEngine.h"
#include "core/engines/copy/DestinationRoot.h"
#include "core/engines/copy/FileCopy.h"
#include "core/feedback/RunFeedback.h"
#include "core/log/LogMe.h"
#include "core/platform/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <cstdio>
#include <limits>

namespace {

int copyWithFileCopier(const QString& source, const QString& destination, qint64 asideFrom)
{
    const mirtavel::OpenedDestination opened = mirtavel::openDestination(destination);
    if (!opened.problem.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(destination), qPrintable(opened.problem));
        return 1;
    }
    mirtavel::FileCopier copier;
    copier.setPlace({opened.fd.get()});
    copier.setAsideFrom(asideFrom < 0 ? std::numeric_limits<std::int64_t>::max() : asideFrom);
    const QDir root(source);
    QDirIterator it(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    long long files = 0;
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        const QString folder = root.relativeFilePath(file.path());
        const mirtavel::FileCopyResult result =
            copier.copyFile(file.filePath(), folder, file.fileName(), false);
        if (!result.ok()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(file.filePath()), qPrintable(result.error));
            return 1;
        }
        ++files;
    }
    std::printf("%lld files\n", files);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("--aside-from"))
        return copyWithFileCopier(args.at(3), args.at(4), args.at(2).toLongLong());
    QStringList operands = args.mid(1);
    bool onlyChanged = false;
    QString earlier;
    while (!operands.isEmpty() && operands.first().startsWith(QLatin1String("--"))) {
        const QString option = operands.takeFirst();
        if (option == QLatin1String("--only-changed"))
            onlyChanged = true;
        else if (option == QLatin1String("--earlier") && !operands.isEmpty())
            earlier = operands.takeFirst();
        else
            operands.clear();
    }
    if (operands.size() != 2) {
        std::fprintf(stderr, "usage: copy_bench [--aside-from BYTES] [--only-changed] [--earlier "
                             "VERSION] SOURCE DESTINATION\n");
        return 64;
    }
    QTemporaryDir logFolder;
    const mirtavel::SystemClock clock;
    mirtavel::LogMe log(logFolder.path(), clock);
    log.LOGLevelAtual = 1; // warnings would show in the log
    mirtavel::SilentFeedback feedback;
    mirtavel::EngineContext context{log, feedback, QStringLiteral("bench"), {}};
    context.copiesOnlyChanged = onlyChanged;
    context.earlierVersion = earlier;
    QString destino = operands.at(1);
    const mirtavel::EntryOutcome outcome = mirtavel::CopyFolder(operands.at(0), destino, context);
    if (!outcome.ok()) {
        std::fprintf(stderr, "copy failed: %s\n", qPrintable(outcome.failure));
        return 1;
    }
    if (QFile::exists(log.logPath(QStringLiteral("bench")))) {
        std::fprintf(stderr, "some files could not be copied\n");
        return 1;
    }
    std::printf(
        "%lld files, %lld bytes, %lld unchanged\n", static_cast<long long>(context.filesDone),
        static_cast<long long>(context.bytesDone), static_cast<long long>(context.filesUnchanged));
    return 0;
}
