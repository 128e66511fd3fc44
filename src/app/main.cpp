#include "app/QuitSignals.h"
#include "core/jobs/JobFile.h"
#include "core/platform/BuildFolder.h"
#include "core/platform/ProgramFolder.h"
#include "core/platform/QuitDeadline.h"
#include "core/settings/AutoStart.h"
#include "core/settings/SettingsStore.h"
#include "gui/editor/EditorPlatform.h"
#include "gui/log/PrinterChoice.h"
#include "gui/main/DesktopNotifier.h"
#include "gui/main/MainWindow.h"
#include "gui/main/SingleInstance.h"
#include "gui/runtime/GuiRuntime.h"
#include "gui/widgets/BackgroundTasks.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/Icons.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSystemTrayIcon>
#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace mirtavel;
using namespace mirtavel::gui;

namespace {

// The closing steps end within the deadline of a quit signal, with room to spare.
static_assert(GuiRuntime::kRunStopBound + GuiRuntime::kThreadEndGrace +
                  BackgroundTasks::kQuitBound + std::chrono::seconds(1) <=
              QuitDeadline::kBound);

struct Options
{
    std::optional<QString> home;
    bool homeGiven = false;
};

Options parseOptions(const QApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Mirtavel, the backup scheduler"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption home(QStringLiteral("home"),
                                  QStringLiteral("The program folder of job files and logs."),
                                  QStringLiteral("DIR"));
    parser.addOption(home);
    parser.process(app);
    Options options;
    if (parser.isSet(home))
        options.home = parser.value(home);
    options.homeGiven = options.home || !qEnvironmentVariableIsEmpty("MIRTAVEL_HOME");
    return options;
}

// What the automatic start runs: this program, on this program folder when
// it was not the default one.
StartCommand autoStartCommand(const QString& folder, bool homeGiven)
{
    const QString program = QCoreApplication::applicationFilePath();
    StartCommand command{{program}, isInBuildFolder(program)};
    if (homeGiven)
        command.arguments << QStringLiteral("--home") << folder;
    return command;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mirtavel"));
    // No display name: Qt would append it to every window's caption.
    QApplication::setApplicationVersion(QStringLiteral(MIRTAVEL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("mirtavel"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(Icons::program());
    // From the start: a signal that comes while the program starts up is
    // heard by the first event loop, the language question's included.
    QuitSignals quitSignals;

    const Options options = parseOptions(app);
    const ProgramFolderResult folder = resolveProgramFolder(options.home);
    if (folder.path.isEmpty()) {
        std::fprintf(stderr, "mirtavel: %s\n", qPrintable(folder.error));
        return 1;
    }

    SingleInstance instance(folder.path);
    if (instance.handOver())
        return 0;

    SettingsStore settings(SettingsStore::defaultFolder());
    JobFiles files(folder.path);
    SystemParts system(folder.path, settings.folder());
    const RuntimeParts parts = system.parts();
    SystemDialogs dialogs;
    // Before the windows: on quit the windows go first, then the tasks are
    // stopped and waited for, within a bound.
    BackgroundTasks tasks;
    GuiRuntime runtime(parts, timerTickers());
    AutoStart autoStart(settings, AutoStart::defaultConfigHome());
    DBusNotifier notifier;
    SystemPrinterChoice printers;
    SystemEditorPlatform editorPlatform;
    WindowServices services{
        parts,          files,    settings,  dialogs,
        tasks,          runtime,  autoStart, autoStartCommand(folder.path, options.homeGiven),
        timerTickers(), notifier, printers,  QSystemTrayIcon::isSystemTrayAvailable(),
        editorPlatform};

    MainWindow window(services);
    // The end may come before the main event loop runs (told to quit while
    // the language question was up): then it is not started at all.
    bool ended = false;
    QObject::connect(&window, &MainWindow::programEnds, &app, [&ended] {
        ended = true;
        // Leaves every event loop, a modal dialog's too, and makes any later
        // one return at once; quit() would do nothing outside exec().
        QCoreApplication::exit(0);
    });
    QObject::connect(&instance, &SingleInstance::raiseRequested, &window,
                     &MainWindow::bringForward);
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &window, &QWidget::close);
    window.startUp();
    const int status = ended ? 0 : QApplication::exec();
    // A task that did not stop within its bound would have the process's
    // statics torn down under it by a normal exit: the process ends without
    // running them.
    if (!tasks.finish(BackgroundTasks::kQuitBound)) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
