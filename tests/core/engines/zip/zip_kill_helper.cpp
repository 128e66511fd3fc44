// Starts writing an archive and stops for good after the first file, so that a
// test can kill it in the middle: zip_kill_helper ARCHIVE FILE...
#include "core/engines/zip/ZipArchiveWriter.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <unistd.h>

using namespace mirtavel;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    ZipArchiveWriter writer;
    if (args.size() < 3 || writer.create(args.at(1)) != 0)
        return 2;
    for (qsizetype i = 2; i < args.size(); ++i)
        writer.orderFile(args.at(i), QStringLiteral("f%1").arg(i));
    writer.compress(QString(), kZipNormal, QString());
    writer.setProgressHandler([](const ZipArchiveWriter::Progress&) {
        std::puts("writing");
        std::fflush(stdout);
        for (;;)
            ::pause();
    });
    return writer.close();
}
