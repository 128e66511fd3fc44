#pragma once

#include "core/settings/AutoStart.h"
#include "gui/runtime/RuntimeParts.h"
#include "gui/widgets/Ticker.h"

#include <QStringList>

namespace mirtavel {
class JobFiles;
class SettingsStore;
} // namespace mirtavel

namespace mirtavel::gui {

class BackgroundTasks;
class DesktopNotifier;
class Dialogs;
class EditorPlatform;
class GuiRuntime;
class PrinterChoice;

// What the windows of the desktop program work with, handed to each window
// by the main window. Every part is owned elsewhere (the program, or a test's
// fixture) and outlives the windows.
struct WindowServices
{
    // Program folder, settings folder, clock, mount table, mail, processes and
    // power requests.
    const RuntimeParts& parts;
    JobFiles& files;
    SettingsStore& settings;
    // Every message box, file or folder choice and password box.
    Dialogs& dialogs;
    // Work of the windows that may go on after they close (a test e-mail, a
    // log being read), waited for on quit.
    BackgroundTasks& tasks;
    // The runs: start now, the scheduler, and their feedback.
    GuiRuntime& runtime;
    // The automatic start at login, and the command it starts.
    AutoStart& autoStart;
    StartCommand autoStartCommand;
    // One-second and animation timers; tests fire them by hand.
    TickerFactory tickers;
    DesktopNotifier& notifier;
    // Where a printout goes: the system's print dialog, a PDF file in tests.
    PrinterChoice& printers;
    // Whether the desktop offers a notification area.
    bool trayAvailable = false;
    // The folders and drives the job editor's presets and pickers use.
    const EditorPlatform& editorPlatform;

    const QString& programFolder() const { return parts.programFolder; }
};

} // namespace mirtavel::gui
