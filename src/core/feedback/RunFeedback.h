#pragma once

#include "core/feedback/RunOutcome.h"

#include <QString>
#include <cstdint>

namespace mirtavel {

// How the scan, the run and the engines tell a front end what they do. The GUI
// turns the calls into signals, the CLI prints status lines, tests record them.
// None of the calls may change what a run does.
class RunFeedback
{
public:
    virtual ~RunFeedback() = default;

    // The status line: the folder or file being worked on, texts of the run.
    virtual void ShowStatus(const QString& text) = 0;
    // The scheduler's on/off text (empty when off).
    virtual void schedulerState(const QString& text) = 0;
    // The busy indicator; switched off, the status line shows text 245.
    virtual void Trabalhando(bool busy) = 0;
    // Picture 0 to 5 of the notification-area icon; 5 is "compressing".
    virtual void TrocaIcon(int picture) = 0;
    // The job list must be read again from the job files.
    virtual void DrawGRID() = 0;
    // The scan or a hand start hands this job to the run, which may find it
    // not due; the progress that follows belongs to it.
    virtual void jobInHand(const QString& /*nome*/) {}
    // Files and bytes done so far in the current engine pass; totals of 0 are unknown.
    virtual void progress(std::int64_t filesDone, std::int64_t bytesDone, std::int64_t filesTotal,
                          std::int64_t bytesTotal) = 0;
    // Called after each file and while waiting: the front end may handle its
    // events. Returns false when the run is asked to stop.
    virtual bool yield() = 0;
    // A job that was due has ended its run (after its job file and the grid
    // were updated, before any shutdown step), and how.
    virtual void runEnded(const QString& /*nome*/, const RunOutcome& /*outcome*/) {}
};

// Feedback that shows nothing and never asks to stop.
class SilentFeedback : public RunFeedback
{
public:
    void ShowStatus(const QString&) override {}
    void schedulerState(const QString&) override {}
    void Trabalhando(bool) override {}
    void TrocaIcon(int) override {}
    void DrawGRID() override {}
    void progress(std::int64_t, std::int64_t, std::int64_t, std::int64_t) override {}
    bool yield() override { return true; }
};

} // namespace mirtavel
