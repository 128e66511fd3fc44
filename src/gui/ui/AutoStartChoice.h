#pragma once

#include <QString>

namespace mirtavel::gui {

// The user's choice to start the program with the desktop session, and the
// autostart entry that carries it out.
class AutoStartChoice
{
public:
    virtual ~AutoStartChoice() = default;
    // The stored choice; on until the user turns it off.
    virtual bool isChosen() const = 0;
    // Stores the choice and writes or removes the autostart entry. An empty
    // text on success, else the reason.
    virtual QString choose(bool on) = 0;
};

} // namespace mirtavel::gui
