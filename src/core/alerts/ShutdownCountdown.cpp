/*
 * Keeps the countdown's state. Ticks raise the counter until the 16th ends it with shutdown
 * allowed, cancel ends it without, and once it has ended neither call changes the outcome.
 */
#include "core/alerts/ShutdownCountdown.h"

#include "core/text/Texts.h"

namespace mirtavel {

bool ShutdownCountdown::tick()
{
    if (m_ended)
        return false;
    ++m_counter;
    // Tick 15 still returns true; tick 16 makes 16 > 15 and lets the shutdown go ahead.
    if (m_counter > kSeconds) {
        m_podeDesligar = true;
        m_ended = true;
    }
    return !m_ended;
}

void ShutdownCountdown::cancel()
{
    if (m_ended)
        return;
    m_podeDesligar = false;
    m_ended = true;
}

QString ShutdownCountdown::caption()
{
    return ResText(247);
}

QString ShutdownCountdown::label()
{
    return ResText(286);
}

QString ShutdownCountdown::cancelText()
{
    return ResText(141);
}

} // namespace mirtavel
