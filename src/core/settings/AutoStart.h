#pragma once

#include "core/settings/SettingsStore.h"

#include <QString>
#include <QStringList>

namespace mirtavel {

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

    // Start-up: writes the entry while the stored choice is on, and leaves
    // everything alone while it is off.
    QString applyAtStartup(const QStringList& command);

    // `command` is the program and its arguments, each quoted as the desktop
    // entry format asks.
    QString write(const QStringList& command) const;
    QString remove() const;

    // The Exec value of an argument vector; empty when an argument holds a
    // control character that an entry cannot carry.
    static QString execLine(const QStringList& command);

private:
    SettingsStore& m_store;
    QString m_configHome;
};

} // namespace mirtavel
