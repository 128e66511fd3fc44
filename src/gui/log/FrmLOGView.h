#pragma once

#include "core/log/LogReader.h"

#include <QMainWindow>
#include <QStringList>
#include <memory>

class QAction;

namespace mirtavel {
class SettingsStore;
}

namespace mirtavel::gui {

class BackgroundTasks;
class Dialogs;
class LogEntryModel;
class PrinterChoice;
class ReportList;

// The log viewer: one row per entry of a job's log, with the level's icon, the
// message and the date and time. The log can be printed and cleared (deleted);
// the viewer never writes it.
class FrmLOGView final : public QMainWindow
{
    Q_OBJECT

public:
    // Logs are read as `tasks`, which may outlive the window.
    FrmLOGView(Dialogs& dialogs, const SettingsStore& settings, PrinterChoice& printers,
               BackgroundTasks& tasks, QWidget* parent = nullptr);

    // Shows the window and adds the entries of the log at `path` below the rows
    // already shown; they are read on a worker thread and come in while the
    // window answers (see logLoaded). False, with the window left as it was,
    // when the file is missing (a beep) or cannot be opened (a message).
    bool ViewMyLOG(const QString& path);
    bool isLoading() const { return m_reading || !m_pending.isEmpty(); }

    // Removes every row and sets the columns and their widths.
    void DrawLog();
    // Appends one row; the level text chooses the icon.
    void AdLOG(const QString& dateTime, const QString& message, const QString& level);

    const QString& shownPath() const { return m_path; }

    void printLog();
    void clearLog();

    // Menus and names in the language in force.
    void loadCaptions();

signals:
    // Every log asked for is on screen.
    void logLoaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void loadNext();
    void appendRows(std::shared_ptr<LogReadResult> read, std::size_t from);

    Dialogs& m_dialogs;
    const SettingsStore& m_settings;
    PrinterChoice& m_printers;
    BackgroundTasks& m_tasks;
    QString m_path;
    QStringList m_pending;  // logs asked for, not read yet
    bool m_reading = false; // a log is being read

    ReportList* m_list = nullptr;
    LogEntryModel* m_model = nullptr;
    QAction* m_print = nullptr;
    QAction* m_clear = nullptr;
    QAction* m_close = nullptr;
};

} // namespace mirtavel::gui
