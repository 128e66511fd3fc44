#pragma once

#include "core/platform/FolderLock.h"

namespace mirtavel {

// The lock held while a job runs, so that two programs working on one program
// folder never run jobs at the same moment.
class RunLock : public FolderLock
{
public:
    RunLock(const QString& programFolder, Wait wait)
        : FolderLock(programFolder, lockFileName(), wait)
    {}

    // Hidden, so that it is never listed as a job.
    static QString lockFileName() { return QStringLiteral(".mirtavel-run.lock"); }
};

} // namespace mirtavel
