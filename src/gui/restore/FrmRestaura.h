#pragma once

#include "core/engines/restore/ArchiveRestore.h"
#include "core/engines/restore/ZipArchiveReader.h"
#include "core/jobs/JobFile.h"

#include <QDialog>
#include <atomic>
#include <functional>

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QThread;
class QToolButton;

namespace mirtavel {
class SettingsStore;
}

namespace mirtavel::gui {

class ArchiveEntryModel;
class Dialogs;
class ReportList;

// The restore window: opens a ZIP archive, lists its entries, and extracts all
// of them or the selected ones into a chosen folder or back where they were
// saved from, or reads them all back to test the archive. The work runs on a worker thread with a
// progress bar and a cancel button, so the window answers while it runs.
class FrmRestaura final : public QDialog
{
    Q_OBJECT

public:
    // Extracts or tests on the thread that calls it; the core's restoreArchive
    // unless a test puts something in its place.
    using Restorer = std::function<RestoreResult(const RestoreRequest&, const RestoreHooks&)>;
    static RestoreResult restoreWithCore(const RestoreRequest& request, const RestoreHooks& hooks);

    FrmRestaura(Dialogs& dialogs, SettingsStore& settings, QString programFolder, JobFiles jobs,
                QWidget* parent = nullptr, Restorer restorer = restoreWithCore);
    ~FrmRestaura() override;

    // Removes every row and column and adds the columns anew.
    void DrawGRID();
    // Appends the row of one entry.
    void ZAdItem(const ZipEntryInfo& entry);

    // Opens an archive as if it had been chosen in the file dialog.
    void openArchive(const QString& path);
    const QString& archivePath() const { return m_archivePath; }
    bool isWorking() const { return m_worker != nullptr; }

    void done(int result) override;

signals:
    // A task ended (done, failed or cancelled) and its outcome was shown.
    void taskFinished();

private:
    enum class State
    {
        NoArchive,
        OpenFailed,
        ArchiveOpen
    };

    void buildWidgets();
    void loadCaptions();
    void updateButtons();
    void chooseArchive();
    void fillJobArchiveMenu();
    QString openFolder() const;
    void extract(bool selectedOnly);
    void restoreToOriginalPlaces();
    void testArchive();
    void closeArchive();
    // The open archive's password into `password`: asked the first time an
    // action needs it, then kept until the archive is closed or a task with it
    // fails. False when the user cancelled.
    bool askPassword(SecretBytes& password);
    void forgetPassword();
    QStringList selectedEntries() const;
    void startTask(RestoreRequest request);
    void showProgress();
    void finishTask();
    void stopWorker();

    Dialogs& m_dialogs;
    SettingsStore& m_settings;
    QString m_programFolder;
    JobFiles m_jobs;
    Restorer m_restorer;

    ZipArchiveReader m_reader;
    QString m_archivePath;
    SecretBytes m_password;
    bool m_passwordKnown = false;
    State m_state = State::NoArchive;

    QToolButton* m_open = nullptr;
    QMenu* m_jobArchiveMenu = nullptr;
    QPushButton* m_extract = nullptr;
    QPushButton* m_extractSelected = nullptr;
    QPushButton* m_extractToOriginal = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_exit = nullptr;
    ReportList* m_list = nullptr;
    ArchiveEntryModel* m_model = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_panels[3] = {};

    // The task in progress, shared with the worker thread.
    RestoreRequest m_request;
    RestoreResult m_result;
    QThread* m_worker = nullptr;
    std::atomic<bool> m_cancelAsked{false};
    std::atomic<int> m_progressSteps{0};
};

} // namespace mirtavel::gui
