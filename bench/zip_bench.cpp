// Archives one folder tree with the ZIP engine, as a ZIP job of one folder entry
// would: mirtavel-zipbench ARCHIVE FOLDER [LEVEL]. The password, if any, comes
// in MIRTAVEL_BENCH_PASSWORD. Exit status 0 when the archive was made.
#include "core/engines/zip/ZipEngine.h"
#include "core/feedback/RunFeedback.h"
#include "core/log/LogMe.h"
#include "core/text/Texts.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

using namespace mirtavel;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: mirtavel-zipbench ARCHIVE FOLDER [LEVEL]\n");
        return 64;
    }
    setDefaultLang(kEnglish);
    QTemporaryDir home;
    const SystemClock clock;
    LogMe log(home.path(), clock);
    log.LOGLevelAtual = 1;
    SilentFeedback feedback;
    EngineContext context{log, feedback, QStringLiteral("bench"), Excecoes(), 0, 0};

    BackUpJob job;
    job.Nome = QStringLiteral("bench");
    job.Tipo = 1;
    job.Destino = args.at(1);
    job.ZIPLevel = static_cast<std::int16_t>(args.size() > 3 ? args.at(3).toInt() : 2);
    job.Senha = qEnvironmentVariable("MIRTAVEL_BENCH_PASSWORD");

    QStringList files;
    if (!ZipAddFolder(args.at(2), job.Destino, context, files).ok())
        return 1;
    return MakeZip(files, job, context, clock) ? 0 : 1;
}
