#pragma once

#include "core/engines/destinations/Destinations.h"
#include "core/engines/sources/EngineContext.h"
#include "core/jobs/BackUpJob.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace mirtavel {

// A non-empty source entry as a run treats it.
struct EntryExamination
{
    int index = 0;
    QString local;
    QString kind;           // "folder", "file" or "ext" when it can run
    QString folder;         // the folder a folder or extension entry walks
    QString extension;      // what an extension entry takes, bare and in upper case
    QString problem;        // why the entry saves nothing; empty when it can run
    QStringList ownBackups; // the job's backups inside this source, left out of its walk

    bool runs() const { return problem.isEmpty(); }
};

// What a run of a job meets before its engines start, found without writing
// anything. The run logs its warnings from it and `check` reports it, so the
// two never disagree.
struct JobExamination
{
    MediaVerdict media;
    std::vector<EntryExamination> entries; // the non-empty ones, in index order
    QStringList ownBackups;                // resolved paths of the job's backups of every version
    bool shortPassword = false;            // a ZIP password of 1 to 3 characters: no encryption
    QString archiveProblem;                // a ZIP job whose archive folder cannot take it
    // Why a copy job's destination cannot take copies: the first entry that
    // runs fails the run as the destination's (see destinationFailedText).
    QString copyDestinationProblem;
};

// The media check and the sources of a job, as a run would find them now.
JobExamination examineJob(const BackUpJob& job, const MediaPlace& place);

// The sources of a job whose medium passed the media check with `media`. A
// source whose file system is not mounted (a mount point of /etc/fstab, or an
// empty mount point of a removable medium) cannot run, as a missing one.
JobExamination examineSources(const BackUpJob& job, const MediaVerdict& media,
                              const MountTable& mounts);

// The warning line a run logs for an entry that cannot run: the engine's
// left-out line, naming the entry and the reason.
QString entryProblemText(const BackUpJob& job, const EntryExamination& entry);
// The warning line of an entry that ended early (`failure` says why).
QString entryFailureText(const BackUpJob& job, const EntryExamination& entry,
                         const QString& failure);
// The warning line of an entry whose walk leaves the job's backups out.
QString ownBackupsText(const EntryExamination& entry, const QString& destination);
// The warning line of a password too short to encrypt.
QString shortPasswordText();
// The warning line of an entry that ran to its end and found no file to save.
QString emptyEntryText(const BackUpJob& job, const EntryExamination& entry);
// The error line of a run that could save none of its sources.
QString nothingSavedText();
// The error line of a destination that fails the run with `problem`.
QString destinationFailedText(const QString& destination, const QString& problem);

// What an entry would save now: the files and bytes its engine would take,
// and the warnings it would write about single files. Reads, never writes.
struct EntryPreview
{
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    std::int64_t bytesNeeded =
        0; // the room they take at the destination, less the copies they replace
    std::int64_t unchanged = 0; // files a copy of only what changed would leave alone
    QStringList warnings;
    QString failure;     // the walk would end early, and why
    QStringList leftOut; // sub-folders left out as kernel or runtime mounts: "/proc (proc)"
    // What a copy removes from the destination to put its copies in place:
    // "Root/home/u/docs (a link where a folder belongs)".
    QStringList replaced;
};
// `media` tells where this run's backup goes: a copy there replaces the
// earlier copy of its file, so only what it adds needs room. A job that copies
// only what changed counts the files it would leave alone (or link from the
// earlier version) apart.
EntryPreview previewEntry(const BackUpJob& job, const EntryExamination& entry,
                          const MediaVerdict& media, EngineContext& context);

} // namespace mirtavel
