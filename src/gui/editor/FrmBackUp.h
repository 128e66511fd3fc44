#pragma once

#include "core/jobs/BackUpJob.h"
#include "gui/editor/EditorPlatform.h"
#include "gui/editor/Presets.h"

#include <QDialog>
#include <QMessageBox>
#include <array>
#include <optional>

class QPushButton;
class QStackedWidget;

namespace mirtavel::gui {

class AdvancedPage;
class DestinationPage;
class GeneralPage;
class SchedulePage;
class SourcesPage;
class ZipOptionsPage;

// The job editor: a wizard of six pages that creates a job (an empty name to
// open) or changes the job of that name, and writes it on Save.
class FrmBackUp : public QDialog
{
    Q_OBJECT

public:
    enum Page
    {
        kGeneralPage = 0,
        kSourcesPage = 1,
        kDestinationPage = 2,
        kZipPage = 3,
        kSchedulePage = 4,
        kAdvancedPage = 5,
    };

    // `nomeEdit`: the name of the job to change, with or without ".mvj"; empty
    // for a new job.
    FrmBackUp(const QString& nomeEdit, const EditorServices& services, QWidget* parent = nullptr);
    ~FrmBackUp() override;

    // A job that cannot be read is not opened: the reason is shown instead.
    int exec() override;
    // Why the job could not be read; empty when it was.
    const QString& loadError() const { return m_loadError; }

    int currentPage() const { return m_passo; }
    void StepT(int passo);
    void next();
    void back();
    void save();
    void browse();

    GeneralPage* general() const { return m_general; }
    SourcesPage* sources() const { return m_sources; }
    DestinationPage* destination() const { return m_destination; }
    ZipOptionsPage* zipOptions() const { return m_zip; }
    SchedulePage* schedule() const { return m_schedule; }
    AdvancedPage* advanced() const { return m_advanced; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* saveButton() const { return m_save; }

    // The job the pages describe, as Save writes it.
    BackUpJob jobFromPages() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    QWidget* pageWithBanner(QWidget* page, int bannerText);
    void connectControls();
    void fitAllPages();
    void LoadBK();
    void fillPages(const BackUpJob& job);
    void applyPreset(int preset);
    void checkTimeBox();
    bool isCopy() const;
    QString defaultDestination() const;
    bool nameRefused();
    bool passwordTooShort();
    // The password and its repetition differ: said, and the repetition cleared.
    bool passwordsDiffer();
    void warnIfDestinationInsideSource();
    SerialDateTime horaFromPages() const;
    BackUpJob keptRuns() const;
    void message(QMessageBox::Icon icon, const QString& text);

    EditorServices m_services;
    QString m_nomeEdit;
    QString m_loadError;
    int m_passo = kGeneralPage;
    // What an edited job keeps: its runs, and its time as loaded.
    std::optional<BackUpJob> m_loaded;
    QString m_loadedTimeText;

    QStackedWidget* m_pages = nullptr;
    GeneralPage* m_general = nullptr;
    SourcesPage* m_sources = nullptr;
    DestinationPage* m_destination = nullptr;
    ZipOptionsPage* m_zip = nullptr;
    SchedulePage* m_schedule = nullptr;
    AdvancedPage* m_advanced = nullptr;
    std::array<QWidget*, 6> m_firstControls{};
    QPushButton* m_cancel = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_save = nullptr;
    std::optional<PresetFiller> m_presets;
};

} // namespace mirtavel::gui
