// Loading a job into the editor's pages and building it back from them.
#include "core/jobs/JobFile.h"
#include "core/jobs/JobName.h"
#include "core/jobs/NewJob.h"
#include "core/platform/Clock.h"
#include "gui/editor/EditorPages.h"
#include "gui/editor/EditorTexts.h"
#include "gui/editor/FrmBackUp.h"
#include "gui/editor/SourcesPage.h"
#include "gui/editor/TimeBox.h"
#include "gui/widgets/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

namespace mirtavel::gui {

namespace {

constexpr int kManualStart = 0;
constexpr int kRemoteShutdown = 2;
constexpr int kRemoteShutdownText = 193;

// Selects entry `index` when the list has it; else the list keeps its entry.
void selectIfOffered(QComboBox* list, int index)
{
    if (index >= 0 && index < list->count())
        list->setCurrentIndex(index);
}

// A set text: an empty box is written as an empty value, not left out.
QString setText(const QString& shown)
{
    return shown.isNull() ? QStringLiteral("") : shown;
}

// Ticked exactly when the stored flag is true.
Qt::CheckState GetCHK(Flag flag)
{
    return flag == kTrue ? Qt::Checked : Qt::Unchecked;
}

QString jobFileName(const QString& nomeEdit)
{
    return nomeEdit.endsWith(QLatin1String(kJobFileExtension))
               ? nomeEdit
               : nomeEdit + QLatin1String(kJobFileExtension);
}

} // namespace

void FrmBackUp::LoadBK()
{
    m_sources->clearSources();
    if (m_nomeEdit.isEmpty()) {
        m_general->nameBox->setReadOnly(false);
        m_general->presetList->setEnabled(true);
        // The pages show what a new job is saved with when nothing is changed.
        fillPages(newJob(text(196), m_services.clock.now()));
        return;
    }
    m_nomeEdit = jobFileName(m_nomeEdit);
    const JobReadResult read = m_services.files.ReadBK(m_nomeEdit);
    if (!read || read.missing) {
        // Opening it would show defaults that Save would write over the job.
        m_loadError = read.missing ? m_services.files.pathOf(m_nomeEdit) + QLatin1String(": ") +
                                         QStringLiteral("no such job file")
                                   : read.error.message();
        return;
    }
    m_loaded = *read.job;
    m_general->presetList->setEnabled(false);
    m_general->nameBox->setReadOnly(true);
    m_passo = kSourcesPage;
    fillPages(*read.job);
}

void FrmBackUp::fillPages(const BackUpJob& job)
{
    m_zip->commentBox->setPlainText(job.Comentario);
    m_destination->destinationBox->setText(job.Destino);
    m_destination->onlyChangedBox->setChecked(job.SoAlterados != kFalse);
    if (job.Desligar == kRemoteShutdown)
        m_advanced->shutdownList->addItem(text(kRemoteShutdownText));
    selectIfOffered(m_advanced->shutdownList, job.Desligar);
    selectIfOffered(m_advanced->versionList, job.Versions);
    m_loadedTimeText = timeBoxText(job.Hora);
    m_schedule->timeBox->setText(m_loadedTimeText);
    if (job.LOGLevel >= 0 && job.LOGLevel <= 2)
        m_advanced->logLevels[2 - job.LOGLevel]->setChecked(true);
    if (job.ZIPLevel >= m_zip->levelSlider->minimum() &&
        job.ZIPLevel <= m_zip->levelSlider->maximum())
        m_zip->levelSlider->setValue(job.ZIPLevel);
    m_schedule->startList->setCurrentIndex(job.Manual == kTrue ? kManualStart : 1);
    m_general->nameBox->setText(job.Nome);
    selectIfOffered(m_schedule->intervalList, job.ScheduleInterval);
    (job.ScheduleType != kFalse ? m_schedule->byInterval : m_schedule->byTime)->setChecked(true);
    m_zip->passwordBox->setText(job.Senha);
    m_zip->confirmBox->setText(job.Senha);
    for (int day = 1; day <= 7; ++day)
        m_schedule->weekdays[day - 1]->setCheckState(GetCHK(job.weekdayFlag(day)));
    for (int i = 0; i < kSlotCount; ++i) {
        if (!job.Local[i].isEmpty())
            m_sources->AdBK(job.Local[i], job.LocalTipo[i]);
    }
    for (int i = 0; i < kSlotCount; ++i)
        m_sources->AdEX(job.LocalEX[i]);
    selectIfOffered(m_destination->operationList, job.Tipo);
}

SerialDateTime FrmBackUp::horaFromPages() const
{
    const QString shown = m_schedule->timeBox->text();
    // An unchanged box keeps the stored time to the second.
    if (m_loaded && shown == m_loadedTimeText)
        return m_loaded->Hora;
    // A text that is no time (typed before switching to an interval) is read
    // as the time box would correct it.
    return horaFromText(timeBoxRule(shown).text).value_or(SerialDateTime());
}

BackUpJob FrmBackUp::keptRuns() const
{
    BackUpJob runs;
    if (!m_loaded) {
        runs.Proximo = SerialDateTime::fromDateTime(m_services.clock.now());
        return runs;
    }
    runs.Proximo = m_loaded->Proximo;
    runs.Ultimo = m_loaded->Ultimo;
    // A run that ended while the editor was open wrote its runs: keep those.
    const JobReadResult now = m_services.files.ReadBK(m_nomeEdit);
    if (now && !now.missing) {
        runs.Proximo = now.job->Proximo;
        runs.Ultimo = now.job->Ultimo;
    }
    return runs;
}

BackUpJob FrmBackUp::jobFromPages() const
{
    BackUpJob job;
    const bool manual = m_schedule->startList->currentIndex() == kManualStart;
    job.BIcon = manual ? kStateManual : kStateNotRunYet;
    job.Comentario = setText(m_zip->commentBox->toPlainText());
    job.Destino = setText(m_destination->destinationBox->text());
    job.Hora = horaFromPages();
    job.Desligar = static_cast<std::int16_t>(m_advanced->shutdownList->currentIndex());
    job.Versions = static_cast<std::uint8_t>(m_advanced->versionList->currentIndex());
    job.LOGLevel = m_advanced->logLevels[0]->isChecked()   ? 2
                   : m_advanced->logLevels[2]->isChecked() ? 0
                                                           : 1;
    job.Manual = toFlag(manual);
    job.Nome = m_general->nameBox->text().trimmed();
    const BackUpJob runs = keptRuns();
    job.Proximo = runs.Proximo;
    for (int day = 1; day <= 7; ++day)
        job.weekdayFlag(day) = toFlag(m_schedule->weekdays[day - 1]->isChecked());
    job.ScheduleInterval = static_cast<std::int16_t>(m_schedule->intervalList->currentIndex());
    job.ScheduleType = toFlag(!m_schedule->byTime->isChecked());
    job.Senha = setText(m_zip->passwordBox->text());
    job.Tipo = m_destination->operationList->currentIndex();
    job.SoAlterados = toFlag(m_destination->onlyChangedBox->isChecked());
    job.ZIPLevel = static_cast<std::int16_t>(m_zip->levelSlider->value());
    const QList<SourceEntry> sources = m_sources->sources();
    const QStringList exceptions = m_sources->exceptions();
    for (int i = 0; i < kSlotCount; ++i) {
        const bool hasSource = i < sources.size();
        job.Local[i] = setText(hasSource ? sources.at(i).local : QString());
        job.LocalTipo[i] = setText(hasSource ? sources.at(i).kind : QString());
        job.LocalEX[i] = setText(i < exceptions.size() ? exceptions.at(i) : QString());
    }
    job.Ultimo = runs.Ultimo;
    job.LastSitua = kFalse;
    return job;
}

void FrmBackUp::save()
{
    const QString name = m_general->nameBox->text().trimmed();
    if (name.isEmpty()) {
        message(QMessageBox::Critical, text(210));
        return;
    }
    if (nameRefused())
        return;
    if (!isCopy() && passwordsDiffer())
        return;
    // A job is saved under its name: when that is not the file it was opened
    // from (a file copied by hand keeps the Nome of its original), the file of
    // that name is another job's, and replacing it is asked first.
    const QString fileName = name + QLatin1String(kJobFileExtension);
    if (fileName != m_nomeEdit && QFileInfo::exists(m_services.files.pathOf(fileName))) {
        const auto answer = m_services.dialogs.message(
            this, QMessageBox::Critical, programTitle(), text(232),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
        if (answer == QMessageBox::Cancel) {
            reject();
            return;
        }
        if (answer != QMessageBox::Yes)
            return;
    }
    // A failed write keeps the editor open, so nothing typed is lost.
    if (const auto error = m_services.files.SaveBK(name, jobFromPages())) {
        message(QMessageBox::Critical, editorText(EditorText::CannotSaveJob).arg(error->message()));
        return;
    }
    accept();
}

} // namespace mirtavel::gui
