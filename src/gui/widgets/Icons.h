#pragma once

#include <QIcon>

namespace mirtavel::gui {

// The program's pictures, drawn for it and held in its resources (":/icons/").
// Where a standard freedesktop icon name fits, the desktop theme's icon is
// preferred and ours is the fallback.
namespace Icons {

enum class Command
{
    Add,
    Delete,
    Log,
    Start,
    StandBy,
    Settings,
    Exit,
    HelpContents,
    About,
    Restore,
};

QIcon program();
QIcon command(Command which);
// The grid's picture of a job state "A0" to "A5"; a null icon for any other number.
QIcon state(int bicon);
// The notification-area pictures: 0 to 3 the busy frames, 4 idle, 5 compressing;
// any other number gives the program icon.
QIcon tray(int picture);
QIcon language(bool english);

} // namespace Icons

} // namespace mirtavel::gui
