#pragma once

#include "core/jobs/BackUpJob.h"

#include <QString>

namespace mirtavel {

class JobFiles;

struct WriteBackResult
{
    bool written = false;
    QString error; // why the job file was left as it was; empty when all is well
};

// Records a run in the job file it was read from, `fileName` as listed: the
// state and, for a completed run, the last and next run and, for a job that
// is still scheduled by interval on disk, its time. Only those keys' lines
// change, in the file's text as it is at that moment, under the job files
// lock; every other line keeps its bytes and line end, so that a save made
// during the run survives. A file that is empty, cut short or unreadable is
// looked at again for about a second and then left alone (the error says why).
// No file is ever made: one deleted during the run stays deleted.
WriteBackResult writeBackRun(const JobFiles& files, const QString& fileName, const BackUpJob& job,
                             bool completed);

} // namespace mirtavel
