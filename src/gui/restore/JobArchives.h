#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

namespace mirtavel {
class JobFiles;
}

namespace mirtavel::gui {

struct JobArchive
{
    QString job;  // the job's name
    QString path; // an archive that exists
    QDateTime modified;
};

// The archives that the ZIP jobs of the program folder have made and that are
// still there: the destination itself, its dated versions ("name_Monday.ZIP"),
// and for a destination folder the hourly "BackUp<hour>.ZIP" files. Newest
// first; at most `perJob` for each job.
std::vector<JobArchive> jobArchives(const JobFiles& jobs, int perJob = 10);

} // namespace mirtavel::gui
