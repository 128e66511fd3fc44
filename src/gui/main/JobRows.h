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
    QString nome;      // the name the job goes by, its file's base name: what commands act on
    int bicon = -1;    // the state picture; -1 for none
    QStringList cells; // the texts of the twelve columns
    QString problem;   // why the file cannot be read; empty when it reads
    QString note;      // that its Nome is not its file's name; empty when they agree
};

// The row of a job: name, "Man." or "Aut.", last and next run, time, and "V"
// under each weekday it runs on. A job whose Nome is not its file's name
// shows the file's name beside it.
JobRow rowOf(const BackUpJob& job, const QString& fileName);

// "V" for a true flag, otherwise an empty text.
QString MarcaV(Flag flag);

// The rows of every job file of the folder, in the order the scheduler
// visits them. A file that cannot be read still has its row, with state 0 and
// the reason, so the user sees it.
std::vector<JobRow> loadJobRows(const JobFiles& files);

} // namespace mirtavel::gui
