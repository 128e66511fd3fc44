// The desktop program's costs, on the offscreen platform:
//   gui_bench grid FOLDER [DRAWS]   median milliseconds of one DrawGRID of FOLDER's job files
//   gui_bench stall HOME NAME       the longest the UI thread was held up, in milliseconds,
//                                   while the job NAME.mvj of HOME ran on the worker thread
#include "core/alerts/MailTransport.h"
#include "core/jobs/JobFile.h"
#include "core/platform/MountTable.h"
#include "core/platform/ProcessRunner.h"
#include "core/platform/ShutdownService.h"
#include "core/settings/SettingsStore.h"
#include "core/text/Texts.h"
#include "gui/main/JobGrid.h"
#include "gui/runtime/GuiRuntime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace mirtavel;
using namespace mirtavel::gui;

namespace {

int drawGrid(const QString& folder, int draws)
{
    QTemporaryDir config;
    SettingsStore store(config.path());
    JobFiles files(folder);
    JobGrid grid(files, store);
    grid.resize(900, 600);
    grid.show();
    std::vector<double> times;
    for (int i = 0; i < draws; ++i) {
        QElapsedTimer timer;
        timer.start();
        grid.DrawGRID();
        QCoreApplication::processEvents(); // the paint that follows
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("%.3f %d\n", times[times.size() / 2], grid.topLevelItemCount());
    return 0;
}

int stall(const QString& home, const QString& nome)
{
    QTemporaryDir config;
    SystemClock clock;
    SystemMountTable mounts;
    CurlMailTransport transport;
    SystemProcessRunner processes;
    DisabledShutdownService shutdown;
    const RuntimeParts parts{home,      config.path(), clock,    mounts,
                             transport, processes,     shutdown, QStringLiteral("bench")};
    GuiRuntime runtime(parts, timerTickers());
    // The window's share of the work: every status line and progress report.
    int updates = 0;
    QObject::connect(&runtime.feedback(), &GuiFeedback::statusChanged, [&] { ++updates; });
    QObject::connect(&runtime.feedback(), &GuiFeedback::progressChanged, [&] { ++updates; });

    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticks;
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout,
                     [&] { longest = std::max(longest, sinceTick.restart()); });
    QObject::connect(&runtime, &GuiRuntime::idle, &QCoreApplication::quit);
    sinceTick.start();
    ticks.start();
    runtime.startNow(nome);
    QCoreApplication::exec();
    std::printf("%lld %d\n", static_cast<long long>(longest), updates);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setDefaultLang(kEnglish);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("grid"))
        return drawGrid(args.at(2), args.size() > 3 ? args.at(3).toInt() : 9);
    if (args.size() == 4 && args.at(1) == QLatin1String("stall"))
        return stall(args.at(2), args.at(3));
    std::fprintf(stderr, "usage: gui_bench grid FOLDER [DRAWS] | stall HOME NAME\n");
    return 64;
}
