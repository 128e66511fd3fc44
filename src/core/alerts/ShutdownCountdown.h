#pragma once

#include <QString>

namespace mirtavel {

// The warning before this computer is shut down: 15 seconds in which the user
// can cancel. The presenter (a window, a terminal) calls tick() once a second
// and cancel() when the user asks; the 16th tick lets the shutdown go ahead.
class ShutdownCountdown
{
public:
    static constexpr int kSeconds = 15;

    // One second has passed. Returns whether the countdown still runs.
    bool tick();
    // The user cancelled, or the presenter was closed some other way: no
    // shutdown follows and no later tick changes that.
    void cancel();

    int counter() const { return m_counter; }
    // What the progress bar shows, 0 to 15.
    int progress() const { return m_counter < kSeconds ? m_counter : kSeconds; }
    int secondsLeft() const { return kSeconds - progress(); }
    bool ended() const { return m_ended; }
    // True only when the countdown ran out (PodeDesligar).
    bool PodeDesligar() const { return m_podeDesligar; }

    // The presenter's words in the language in force: caption (text 247),
    // label (text 286) and the cancel button (text 141).
    static QString caption();
    static QString label();
    static QString cancelText();

private:
    int m_counter = 0;
    bool m_ended = false;
    bool m_podeDesligar = false;
};

// Shows a countdown until it has ended (FrmWillShut): front ends implement it.
class ShutdownPrompt
{
public:
    virtual ~ShutdownPrompt() = default;
    // Returns when the countdown has ended; the countdown says how.
    virtual void showCountdown(ShutdownCountdown& countdown) = 0;
};

} // namespace mirtavel
