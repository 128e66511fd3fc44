#pragma once

#include "core/settings/SettingsStore.h"

#include <QString>
#include <QStringList>

namespace mirtavel {

// What the automatic start runs: the program and its arguments, and whether
// that program runs from its build folder rather than an installed place.
struct StartCommand
{
    QStringList arguments;
    bool fromBuildFolder = false;
};

// Starting the desktop program when the user logs in: the per-user XDG
// autostart entry "Mirtavel3.desktop", and the user's stored choice (on unless
// the user switched it off), which start-up honours.
class AutoStart
{
public:
    // `configHome` is the folder of per-user configuration ($XDG_CONFIG_HOME).
    AutoStart(SettingsStore& store, QString configHome);

    // $XDG_CONFIG_HOME, else ~/.config.
    static QString defaultConfigHome();

    QString entryPath() const;
    bool isWritten() const;

    // The stored choice; on when never stored or not readable.
    bool wanted() const;

    // The settings dialog: stores the choice, then writes or removes the entry.
    // An empty text on success, else the reason.
    QString setWanted(bool on, const QStringList& command);

    // Start-up: an entry that starts a program which no longer exists is
    // removed; then an installed program writes its entry while the stored
    // choice is on. A build writes none by itself (only the settings dialog
    // does), so that a build folder never lands in the user's login.
    QString applyAtStartup(const StartCommand& command);

    // The program the entry starts, as its Exec line names it; empty when
    // there is no entry or it names none.
    QString entryProgram() const;

    // `command` is the program and its arguments, each quoted as the desktop
    // entry format asks.
    QString write(const QStringList& command) const;
    QString remove() const;

    // The Exec value of an argument vector; empty when an argument holds a
    // control character that an entry cannot carry.
    static QString execLine(const QStringList& command);
    // The first argument of an Exec value; empty when there is none.
    static QString execProgram(const QString& exec);

private:
    SettingsStore& m_store;
    QString m_configHome;
};

} // namespace mirtavel
