#pragma once

#include "core/jobs/JobFileText.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace mirtavel {

// What an edit makes of a job file as it is now.
struct JobFileEdit
{
    enum class Verdict
    {
        Write,      // replace the file with `bytes`
        Wait,       // the file looks half written: look again a little later
        LeaveAlone, // do not write, because of `reason`
        Nothing,    // nothing to write, and nothing wrong
    };
    Verdict verdict = Verdict::Write;
    QByteArray bytes;
    QString reason;

    static JobFileEdit write(QByteArray bytes) { return {Verdict::Write, std::move(bytes), {}}; }
    static JobFileEdit wait(QString why) { return {Verdict::Wait, {}, std::move(why)}; }
    static JobFileEdit leaveAlone(QString why) { return {Verdict::LeaveAlone, {}, std::move(why)}; }
    static JobFileEdit nothing() { return {Verdict::Nothing, {}, {}}; }
};

// Called with the file as it is at that moment; `lastChance` is true when an
// answer Wait would leave the file alone.
using JobFileEditor = std::function<JobFileEdit(const JobFileText& now, bool lastChance)>;

struct JobFileUpdate
{
    bool written = false;
    QString error; // why the file was left alone; empty when written or nothing was to do
};

// The lock that every writer of job files in a program folder takes, so that
// two of our writers never build on the same old text.
QString jobFilesLockName();

// Rewrites the job file at `nativePath` (in `folder`) from its text as it is
// now, under the job files lock. The new text is written aside (mode 0600) and
// swapped in whole. When the file changed between the read and the swap (a
// writer that does not take the lock), the swap is undone and the edit is made
// again on the new text, so that no save is lost. A Wait answer is retried
// for about a second, the lock released meanwhile.
JobFileUpdate updateJobFile(const QString& folder, const QByteArray& nativePath,
                            const JobFileEditor& edit);

} // namespace mirtavel
