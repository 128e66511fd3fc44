#pragma once

#include "core/feedback/RunOutcome.h"

#include <QString>
#include <cstdint>

namespace mirtavel {

// How a run ended, in a few words of the given language: "done", "done with
// 1 warning", "stopped before the end; it will run again", "failed: " and the
// cause (the run's first error line).
QString runHeadline(const RunOutcome& outcome, std::int16_t language);

// What the destination now holds of the run: the files and bytes saved
// ("nothing was saved" for a failed run that left nothing), the files left
// unchanged and left out, and the time taken.
QString runWork(const RunOutcome& outcome, std::int16_t language);

// Both in one sentence, as a run's log ends and the status line says it
// afterwards: "done; saved 3 files (16 Bytes); took 0.2 s".
QString runSummaryLine(const RunOutcome& outcome, std::int16_t language);

} // namespace mirtavel
