/*
 * Keeps a stretching status label on the left and, on the right, progress text, a progress bar and
 * the scheduler label, in that order. runBegins shows the progress pair with a busy bar,
 * showProgress turns each report into text and a bar position, and runEnds hides the pair again.
 * showRunResult keeps the job name and outcome, so showLastRun can write the same summary again
 * later from the stored pair.
 */
#include "gui/main/RunStatusBar.h"

#include "core/feedback/RunOutcomeText.h"
#include "core/text/FormatSize.h"
#include "core/text/Texts.h"
#include "gui/widgets/WindowTexts.h"

#include <QLabel>
#include <QProgressBar>

namespace mirtavel::gui {

namespace {
// The bar counts in thousandths, so a fraction of the work maps to 0 to 1000.
constexpr int kBarRange = 1000;
}

RunStatusBar::RunStatusBar(QWidget* parent)
    : QStatusBar(parent), m_status(new QLabel(this)), m_scheduler(new QLabel(this)),
      m_progressText(new QLabel(this)), m_bar(new QProgressBar(this))
{
    setObjectName(QStringLiteral("SBbar"));
    m_status->setObjectName(QStringLiteral("Panel1"));
    m_scheduler->setObjectName(QStringLiteral("Panel2"));
    m_status->setTextFormat(Qt::PlainText);
    // A minimum of one pixel lets a long status text be cut off instead of widening the window;
    // the tooltip still holds all of it.
    m_status->setMinimumWidth(1);
    m_scheduler->setTextFormat(Qt::PlainText);
    m_scheduler->setAlignment(Qt::AlignCenter);
    // Room for about ten average characters, so the scheduler state is not squeezed by the status
    // text.
    m_scheduler->setMinimumWidth(m_scheduler->fontMetrics().averageCharWidth() * 10);
    m_progressText->setTextFormat(Qt::PlainText);
    m_bar->setRange(0, kBarRange);
    m_bar->setTextVisible(false);
    m_bar->setMaximumWidth(m_bar->fontMetrics().averageCharWidth() * 20);
    m_bar->setMaximumHeight(m_bar->fontMetrics().height());
    // Stretch 1 gives the status label all space the permanent widgets on the right leave over.
    addWidget(m_status, 1);
    addPermanentWidget(m_progressText);
    addPermanentWidget(m_bar);
    addPermanentWidget(m_scheduler);
    // Hidden until runBegins; isShowingProgress reads the bar's hidden flag.
    m_progressText->hide();
    m_bar->hide();
    setSizeGripEnabled(false);
}

void RunStatusBar::ShowStatus(const QString& text)
{
    m_status->setText(text);
    m_status->setAccessibleName(text);
    // A long cause does not fit the panel: the whole text shows on hovering.
    m_status->setToolTip(text);
}

void RunStatusBar::setSchedulerState(const QString& text)
{
    m_scheduler->setText(text);
    m_scheduler->setAccessibleName(text);
}

QString RunStatusBar::statusText() const
{
    return m_status->text();
}

QString RunStatusBar::schedulerText() const
{
    return m_scheduler->text();
}

void RunStatusBar::runBegins(const QString& nome)
{
    m_nome = nome;
    // A range of 0 to 0 makes the bar a busy indicator until a report with a known total arrives.
    m_bar->setRange(0, 0);
    m_progressText->setText(windowText(WindowText::Running).arg(nome));
    m_progressText->show();
    m_bar->show();
}

void RunStatusBar::showProgress(const RunProgress& p)
{
    const QLocale locale;
    QString text;
    // With a known total the fraction comes from bytes when a byte total exists, else from files:
    // 250 of 1000 bytes gives 0.25 and a value of 250, while 3 of 4 files with no byte total gives
    // 750. The range is set again because runBegins or an earlier report may have left it at 0 to
    // 0.
    if (p.filesTotal > 0) {
        text = windowText(WindowText::ProgressKnown)
                   .arg(m_nome, locale.toString(static_cast<qlonglong>(p.filesDone)),
                        locale.toString(static_cast<qlonglong>(p.filesTotal)),
                        FormatSize(p.bytesDone, locale), FormatSize(p.bytesTotal, locale));
        const double done =
            p.bytesTotal > 0 ? static_cast<double>(p.bytesDone) / static_cast<double>(p.bytesTotal)
                             : static_cast<double>(p.filesDone) / static_cast<double>(p.filesTotal);
        m_bar->setRange(0, kBarRange);
        m_bar->setValue(static_cast<int>(done * kBarRange));
    } else {
        text = windowText(WindowText::ProgressSoFar)
                   .arg(m_nome, locale.toString(static_cast<qlonglong>(p.filesDone)),
                        FormatSize(p.bytesDone, locale));
        m_bar->setRange(0, 0);
    }
    m_progressText->setText(text);
    m_progressText->setAccessibleName(text);
}

void RunStatusBar::runEnds()
{
    m_progressText->hide();
    m_bar->hide();
    // Cleared so progressText() is empty between runs.
    m_progressText->clear();
}

void RunStatusBar::showRunResult(const QString& nome, const RunOutcome& outcome)
{
    // Replaces any earlier run; only the latest one is kept.
    m_lastRun.emplace(nome, outcome);
    showLastRun();
}

void RunStatusBar::showLastRun()
{
    // Before the first run there is nothing to write again, and the status text stays as it is.
    if (!m_lastRun)
        return;
    const auto& [nome, outcome] = *m_lastRun;
    // The summary is built anew on each call with the language defaultLang() gives at that moment,
    // not stored as text.
    QString said = QStringLiteral("%1: %2").arg(nome, runSummaryLine(outcome, defaultLang()));
    // Why the job file could not be written is in no log line the summary quotes.
    if (outcome.saveFailed && !outcome.saveError.isEmpty())
        said += QLatin1String("  ") + outcome.saveError;
    // Save error first, then the log failure, each after two spaces, all in one line for
    // ShowStatus.
    if (!outcome.logFailure.isEmpty())
        said += QLatin1String("  ") +
                windowText(WindowText::LogNotWritten).arg(nome, outcome.logFailure);
    ShowStatus(said);
}

bool RunStatusBar::isShowingProgress() const
{
    // isHidden rather than isVisible: it stays true during a run even while the main window itself
    // is hidden.
    return !m_bar->isHidden();
}

QString RunStatusBar::progressText() const
{
    return m_progressText->text();
}

} // namespace mirtavel::gui
