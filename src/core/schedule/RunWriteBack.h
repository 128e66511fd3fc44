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

// Records a run in its job file "<name>.mvj": the state and, for a completed
// run, the last and next run and, for a job scheduled by interval, its time.
// Only those keys change, in the file's text as it is at that moment, under the
// job files lock, so that a save made during the run survives and no other key
// is ever removed. A file that is empty, cut short or unreadable is looked at
// again for about a second and then left alone (the error says why). A job file
// deleted during the run stays deleted; one that did not exist when the run
// began (a job read under another name) is written whole.
WriteBackResult writeBackRun(const JobFiles& files, const QString& name, const BackUpJob& job,
                             bool completed, bool fileExistedAtStart);

} // namespace mirtavel
