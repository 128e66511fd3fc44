// The log viewer's speed on big logs:
//   logview_bench make FILE ENTRIES   writes a log of ENTRIES entries
//   logview_bench view FILE           seconds from asking for the log to the
//                                     window shown with every row, the CPU
//                                     seconds of that, and the rows shown
//   logview_bench read FILE           CPU seconds of reading the entries alone
#include "core/log/LogMe.h"
#include "core/settings/SettingsStore.h"
#include "core/text/Texts.h"
#include "gui/log/FrmLOGView.h"
#include "gui/log/PrinterChoice.h"
#include "gui/widgets/BackgroundTasks.h"
#include "gui/widgets/Dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>
#include <ctime>

using namespace mirtavel;

namespace {

// CPU seconds used so far by the whole process, every thread included, so only a difference
// between two readings means anything.
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Writes the banner, then ENTRIES entries one after another, and returns 1 when the file cannot be
// opened or any write failed.
int makeLog(const QString& path, int entries)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    file.write(logBanner());
    // Each entry is stamped 7 seconds after the one before, from a fixed start, so the output is
    // the same on every run.
    QDateTime when(QDate(2026, 1, 1), QTime(8, 0));
    // Levels cycle through information, information, warning and error by i % 4, so 10 entries
    // give 6 information, 2 warning and 2 error entries.
    const int types[] = {kLogInformation, kLogInformation, kLogWarning, kLogError};
    for (int i = 0; i < entries; ++i) {
        const QString message =
            QStringLiteral("Ignoring error when copy the file /home/user/Documents/report-%1.odt = "
                           "Permission denied")
                .arg(i);
        file.write(logEntry(when, types[i % 4], message));
        when = when.addSecs(7);
    }
    // The error state is checked once at the end, so a failed write anywhere in the loop still
    // gives 1.
    return file.error() == QFile::NoError ? 0 : 1;
}

int viewLog(const QString& path)
{
    QTemporaryDir config;
    SettingsStore store(config.path());
    gui::SystemDialogs dialogs;
    gui::SystemPrinterChoice printers;
    gui::BackgroundTasks tasks;
    QElapsedTimer timer;
    // The clocks start before the window is built, so building it counts toward both the wall and
    // CPU times.
    timer.start();
    const double cpuBefore = cpuSeconds();
    gui::FrmLOGView window(dialogs, store, printers, tasks);
    QEventLoop loaded;
    // The loop below runs until the window reports its log loaded.
    QObject::connect(&window, &gui::FrmLOGView::logLoaded, &loaded, &QEventLoop::quit);
    if (!window.ViewMyLOG(path))
        return 1;
    loaded.exec();
    // Lets events still queued after loading, such as the paint, run before the clocks are read.
    QApplication::processEvents();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;
    // Rows come from the first QTreeView found among the window's children.
    const int rows = window.findChild<QTreeView*>()->model()->rowCount();
    std::printf("%.3f %.3f %d\n", seconds, cpu, rows);
    return 0;
}

int readLog(const QString& path)
{
    const double before = cpuSeconds();
    const LogReadResult read = readLogFile(path);
    // Parsing alone, with no window, prints CPU seconds and entry count even when the read failed;
    // the exit status then gives 1.
    std::printf("%.3f %zu\n", cpuSeconds() - before, read.entries.size());
    return read.ok() ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // Set before QApplication is built so that no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setDefaultLang(kEnglish);
    const QStringList args = QApplication::arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("make"))
        return makeLog(args.at(2), args.at(3).toInt());
    if (args.size() == 3 && args.at(1) == QLatin1String("view"))
        return viewLog(args.at(2));
    if (args.size() == 3 && args.at(1) == QLatin1String("read"))
        return readLog(args.at(2));
    std::fprintf(stderr, "usage: logview_bench make FILE ENTRIES | view FILE | read FILE\n");
    return 64;
}
