/*
 * Passes engine feedback to the GUI as signals and throttles status and progress. ShowStatus and
 * progress store the latest value and emit it only when at least kThrottleMs has passed since the
 * last emit. Every other call first flushes whatever is waiting, so a pending status or progress
 * value is emitted before the signal that follows it.
 */
#include "gui/runtime/GuiFeedback.h"

namespace mirtavel::gui {

GuiFeedback::GuiFeedback(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<mirtavel::gui::RunProgress>();
    qRegisterMetaType<mirtavel::RunOutcome>();
}

bool GuiFeedback::due()
{
    // The first call finds the timer invalid and is always due; each due call restarts the timer.
    if (m_sinceEmit.isValid() && m_sinceEmit.elapsed() < kThrottleMs)
        return false;
    m_sinceEmit.start();
    return true;
}

void GuiFeedback::flush()
{
    if (m_statusWaiting) {
        m_statusWaiting = false;
        emit statusChanged(m_status);
    }
    if (m_progressWaiting) {
        m_progressWaiting = false;
        emit progressChanged(m_progress);
    }
}

void GuiFeedback::ShowStatus(const QString& text)
{
    m_status = text;
    m_statusWaiting = true;
    if (due())
        flush();
}

void GuiFeedback::progress(std::int64_t filesDone, std::int64_t bytesDone, std::int64_t filesTotal,
                           std::int64_t bytesTotal)
{
    m_progress = {filesDone, bytesDone, filesTotal, bytesTotal};
    m_progressWaiting = true;
    // A finished count is emitted at once, so the throttle never holds back the last step.
    if (due() || (filesTotal > 0 && filesDone >= filesTotal))
        flush();
}

void GuiFeedback::schedulerState(const QString& text)
{
    flush();
    emit schedulerStateChanged(text);
}

void GuiFeedback::Trabalhando(bool busy)
{
    flush();
    emit busyChanged(busy);
}

void GuiFeedback::TrocaIcon(int picture)
{
    flush();
    emit pictureChanged(picture);
}

void GuiFeedback::DrawGRID()
{
    flush();
    emit gridChanged();
}

void GuiFeedback::jobInHand(const QString& nome)
{
    flush();
    emit jobChanged(nome);
}

void GuiFeedback::runEnded(const QString& nome, const RunOutcome& outcome)
{
    flush();
    emit runEndedAs(nome, outcome);
}

bool GuiFeedback::yield()
{
    if ((m_statusWaiting || m_progressWaiting) && due())
        flush();
    // Sends waiting updates when due, and returns false once a stop has been asked for.
    return !m_stop.load();
}

} // namespace mirtavel::gui
