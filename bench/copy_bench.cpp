// Copies one folder tree with the copy engine: copy_bench SOURCE DESTINATION.
#include "engines/CopyEngine.h"
#include "feedback/RunFeedback.h"
#include "log/LogMe.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: copy_bench SOURCE DESTINATION\n");
        return 64;
    }
    QTemporaryDir logFolder;
    const mirtavel::SystemClock clock;
    mirtavel::LogMe log(logFolder.path(), clock);
    log.LOGLevelAtual = 1; // warnings would show in the log
    mirtavel::SilentFeedback feedback;
    mirtavel::EngineContext context{log, feedback, QStringLiteral("bench"), {}};
    QString destino = args.at(2);
    const mirtavel::EntryOutcome outcome = mirtavel::CopyFolder(args.at(1), destino, context);
    if (!outcome.ok()) {
        std::fprintf(stderr, "copy failed: %s\n", qPrintable(outcome.failure));
        return 1;
    }
    if (QFile::exists(log.logPath(QStringLiteral("bench")))) {
        std::fprintf(stderr, "some files could not be copied\n");
        return 1;
    }
    std::printf("%lld files, %lld bytes\n", static_cast<long long>(context.filesDone),
                static_cast<long long>(context.bytesDone));
    return 0;
}
