#pragma once

#include "gui/main/WindowServices.h"

#include <QMainWindow>
#include <QPointer>
#include <cstdint>

namespace mirtavel {
struct JobRun;
}

namespace mirtavel::gui {

class FrmLOGView;
class HelpWindow;
class JobGrid;
class MainActions;
class RunStatusBar;
class TrayIcon;

// frmMain: the job grid and the commands on jobs and on the program, the
// status line the runs report in, and the notification-area icon.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(WindowServices& services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up steps, in order: help file, language (asked the first
    // time), menus named, grid drawn, standing by in the notification area
    // when there is a job, automatic start, scheduler on.
    void startUp();

    JobGrid& grid() const { return *m_grid; }
    RunStatusBar& statusPanels() const { return *m_status; }
    TrayIcon& tray() const { return *m_tray; }
    MainActions& actions() const { return *m_actions; }
    const QString& helpFile() const { return m_helpFile; }
    QString programTitle() const { return m_title; }

    void NomeiaMenus();
    void DrawGRID();

    // Commands of the menus, the toolbar and the grid.
    void addJob();
    void deleteJob();
    void editJob(const QString& nome);
    void startNow();
    void viewLog();
    void standBy();
    void exitWithQuestion();
    void switchLanguage(std::int16_t offset);
    void showHelpContents();
    void showAbout();
    // The window back from the notification area: the pop-up's Open removes
    // the icon, a double-click and a second start keep it.
    void openFromTray();
    void bringForward();

    // The other windows. Each command that opens one goes through one of these.
    // The job editor, modal; `nomeEdit` names the job, empty for a new one.
    void openEditor(const QString& nomeEdit);
    void openRestore();
    void openLogViewer(const QString& logPath);
    void openSettings();

    // The log of a job, or an empty text for a name that cannot be a job's.
    QString logPathOf(const QString& nome) const;

signals:
    // Both exit paths end here, once no run is in progress any more (or the
    // one in progress was left behind at its stop bound); maybe during
    // startUp(), when told to end while the language question was up.
    void programEnds();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void connectCommands();
    void connectRuntime();
    void onRunFinished(const JobRun& run);
    void onBusy(bool busy);
    void endProgram();
    void fitToGrid();
    void placeOnScreen();

    WindowServices& m_services;
    MainActions* m_actions;
    JobGrid* m_grid;
    RunStatusBar* m_status;
    TrayIcon* m_tray;
    QPointer<HelpWindow> m_help;
    // The log viewer, while it is loaded; it has no parent (the main window may
    // hide in the notification area) and goes when it is closed.
    QPointer<FrmLOGView> m_logViewer;
    QString m_helpFile;
    QString m_title;
    QString m_jobInHand;
    bool m_started = false; // start-up went past the language question
    bool m_ending = false;
};

} // namespace mirtavel::gui
