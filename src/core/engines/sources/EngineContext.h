#pragma once

#include "core/engines/sources/Excecoes.h"
#include "core/feedback/RunFeedback.h"
#include "core/log/LogMe.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace mirtavel {

// What the engines of one run share: where warnings go, who is told of
// progress, the job whose log is written, and the run's exceptions.
struct EngineContext
{
    LogMe& log;
    RunFeedback& feedback;
    QString jobName;
    Excecoes excecoes;

    // Running totals of the run, for a front end's progress bar.
    std::int64_t filesDone = 0;
    std::int64_t bytesDone = 0;
    std::int64_t filesLeftOut = 0;   // files the run meant to save and could not
    std::int64_t filesUnchanged = 0; // copies left alone: they held the file already

    // A copy job's choice: copy only the files whose copy is missing or differs.
    bool copiesOnlyChanged = false;
    // The newest earlier version of a versioned copy's destination: a file whose
    // copy there is unchanged is linked from it. Empty when there is none.
    QString earlierVersion{};
    // Threads that copy files side by side: 0 as many as the machine has
    // cores (up to 8 once copies replace earlier ones), 1 the walking thread
    // alone.
    int copyThreads = 0;

    // Resolved paths of the job's own backups; a walk leaves those inside its
    // source out, so a run never saves the backups of earlier runs.
    QStringList ownBackups{};
    // Set once the destination failed (full, read-only, not writable), with the
    // target and the reason: the run then saves nothing more.
    QString destinationFailure{};

    // Writes one warning line: text `textNumber`, the path, "=", the reason, and
    // counts the file as left out.
    void warnFile(int textNumber, const QString& path, const QString& reason);
    // Writes one warning line, text 272 and the path, for a file saved as it
    // was read while it changed; it still counts as saved.
    void warnChanged(const QString& path);
    // Counts one finished file and tells the front end.
    void fileDone(std::int64_t bytes);
    // Counts one file whose copy was left alone (or linked) and tells the front end.
    void fileUnchanged();
};

// How one source entry ended. A failure that concerns more than one file (a
// source folder missing or unlistable) ends the whole entry and is returned
// here; failures of single files are logged and do not show here.
struct EntryOutcome
{
    QString failure;                // why the entry ended early; empty when it ran to its end
    bool stopped = false;           // the front end asked the run to stop
    bool destinationFailed = false; // the destination failed: nothing more can be saved

    bool ok() const { return failure.isEmpty() && !stopped && !destinationFailed; }
    static EntryOutcome done() { return {}; }
    static EntryOutcome failed(QString why) { return {std::move(why), false, false}; }
    static EntryOutcome stoppedByUser() { return {QString(), true, false}; }
    static EntryOutcome destinationFault() { return {QString(), false, true}; }
};

// A path as the status line shows it: at most 33 characters, the first 3 and the
// last 27 with "..." between when it is longer than 30.
QString statusText(const QString& path);

} // namespace mirtavel
