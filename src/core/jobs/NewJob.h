#pragma once

#include "core/jobs/BackUpJob.h"

#include <QDateTime>

namespace mirtavel {

// A job as the editor saves it when nothing but its name was chosen: a ZIP
// archive of normal compression, by time at 12:00 from Monday to Friday,
// errors and warnings logged, no versions, no shutdown, the dated comment, its
// next run `now` and never run. Free source and exception slots hold empty
// texts, so saving it over an older job clears that job's entries.
BackUpJob newJob(const QString& nome, const QDateTime& now);

} // namespace mirtavel
