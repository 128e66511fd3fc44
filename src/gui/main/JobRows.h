#pragma once

#include "core/jobs/BackUpJob.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace mirtavel {
class JobFiles;
}

namespace mirtavel::gui {

// One row of the job grid, as read from one job file.
struct JobRow
{
    QString fileName;  // the job file as listed
    QString nome;      // the job's name; the file's base name when it cannot be read
    int bicon = -1;    // the state picture; -1 for none
    QStringList cells; // the texts of the twelve columns
    QString problem;   // why the file cannot be read; empty when it reads
};

// The row of a job: name, "Man." or "Aut.", last and next run, time, and "V"
// under each weekday it runs on.
JobRow rowOf(const BackUpJob& job);

// "V" for a true flag, otherwise an empty text.
QString MarcaV(Flag flag);

// The rows of every job file of the folder, in the order the scheduler
// visits them. A file that cannot be read still has its row, with state 0 and
// the reason, so the user sees it.
std::vector<JobRow> loadJobRows(const JobFiles& files);

} // namespace mirtavel::gui
