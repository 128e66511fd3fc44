// Starts the first copy of a file and stops for good after its first piece, so
// that a test can kill it in the middle:
// copy_kill_helper SOURCE FOLDER NAME unnamed|named
#include "core/engines/copy/DestinationRoot.h"
#include "core/engines/copy/FileCopy.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <unistd.h>

using namespace mirtavel;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    const OpenedDestination folder = openDestination(args.at(2));
    FileCopier copier(args.at(4) == QLatin1String("unnamed"));
    copier.setPlace({folder.fd.get()});
    copier.setChunkProgress(64 * 1024, [](std::int64_t) -> bool {
        std::puts("copying");
        std::fflush(stdout);
        for (;;)
            ::pause();
    });
    return copier.copyFile(args.at(1), QString(), args.at(3), false).ok() ? 0 : 1;
}
