/*
 * Supplies the program's icons from SVG files in its Qt resources and registers those resources on
 * first use. A command icon is taken from the desktop theme under a standard name when the theme
 * has it; otherwise the program's own SVG is used. State and tray pictures are chosen by index
 * from fixed name tables.
 */
#include "gui/widgets/Icons.h"

#include <array>

// The resources live in a static library: they are registered by name.
static void initResources()
{
    Q_INIT_RESOURCE(mirtavel);
}

namespace mirtavel::gui::Icons {

namespace {

QIcon own(const char* name)
{
    // A function-local static is set up once, even with concurrent callers, so the resources are
    // registered before the first icon is built.
    static const bool registered = [] {
        initResources();
        return true;
    }();
    (void)registered;
    // e.g. "job-add" becomes ":/icons/job-add.svg".
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
}

struct CommandIcon
{
    Command which;
    const char* themeName; // nullptr: no standard name fits
    const char* ownName;
};

// A null theme name means the own icon is always used.
constexpr std::array kCommandIcons{
    CommandIcon{Command::Add, "list-add", "job-add"},
    CommandIcon{Command::Delete, "edit-delete", "job-delete"},
    CommandIcon{Command::Log, nullptr, "job-log"},
    CommandIcon{Command::Start, "media-playback-start", "job-start"},
    CommandIcon{Command::StandBy, nullptr, "standby"},
    CommandIcon{Command::Settings, "preferences-system", "settings"},
    CommandIcon{Command::Exit, "application-exit", "exit"},
    CommandIcon{Command::HelpContents, "help-contents", "help-contents"},
    CommandIcon{Command::About, "help-about", "about"},
    CommandIcon{Command::Restore, nullptr, "restore"},
};

} // namespace

QIcon program()
{
    return own("mirtavel");
}

QIcon command(Command which)
{
    for (const CommandIcon& icon : kCommandIcons) {
        if (icon.which != which)
            continue;
        if (icon.themeName && QIcon::hasThemeIcon(QLatin1String(icon.themeName)))
            return QIcon::fromTheme(QLatin1String(icon.themeName));
        return own(icon.ownName);
    }
    // A command missing from the table gives a null icon.
    return QIcon();
}

QIcon state(int bicon)
{
    static constexpr std::array kNames{"state-0", "state-1", "state-2",
                                       "state-3", "state-4", "state-5"};
    // An index outside 0–5, e.g. -1 or 6, gives a null icon.
    if (bicon < 0 || bicon >= static_cast<int>(kNames.size()))
        return QIcon();
    return own(kNames[static_cast<std::size_t>(bicon)]);
}

QIcon tray(int picture)
{
    static constexpr std::array kNames{"tray-busy-0", "tray-busy-1", "tray-busy-2",
                                       "tray-busy-3", "tray-idle",   "tray-zip"};
    // Unlike state, an out-of-range picture falls back to the program icon.
    if (picture < 0 || picture >= static_cast<int>(kNames.size()))
        return program();
    return own(kNames[static_cast<std::size_t>(picture)]);
}

QIcon language(bool english)
{
    return own(english ? "lang-en" : "lang-pt");
}

} // namespace mirtavel::gui::Icons
