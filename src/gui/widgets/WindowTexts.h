#pragma once

#include <QString>

namespace mirtavel::gui {

// A caption as a screen reader or a tooltip says it: access-key marks removed
// ("&&" stays one "&").
QString withoutMnemonic(const QString& caption);

// Words of the desktop program that the numbered table does not hold.
enum class WindowText
{
    WaitsItsTurn,     // %1: job name
    Running,          // %1: job name
    ProgressKnown,    // %1 job, %2 of %3 files, %4 of %5 bytes
    ProgressSoFar,    // %1 job, %2 files, %3 bytes so far
    RunFailedSummary, // %1: job name
    MediaFailed,      // the destination could not take the backup
    ArchiveFailed,    // the archive was not made
    ErrorLines,       // %1: number of error lines
    OpenLog,          // the notification's button
    UserGuide,        // the help window's caption
    UnreadableJob,    // %1: why
    NomeNotFileName,  // %1: the Nome, %2: the job file
    NoStateIcon,      // %1: the state number
    LogNotWritten,    // %1 job, %2 the log and why
    State0,           // what the state pictures show, 0 to 5
    State1,
    State2,
    State3,
    State4,
    State5,
};

// What the state picture of a job shows, in words; empty for an unknown state.
QString stateText(int bicon);

QString windowText(WindowText key);

} // namespace mirtavel::gui
