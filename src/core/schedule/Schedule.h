#pragma once

#include "core/jobs/BackUpJob.h"

#include <QDateTime>
#include <cstdint>

namespace mirtavel {

// Whether the job runs now: a hand start always does; otherwise an automatic
// job on an enabled weekday whose next run and time of day have passed.
bool isDue(const BackUpJob& job, const QDateTime& now);

// Minutes between two runs of a job scheduled by interval. Values outside the
// table take the nearest interval it holds.
int intervalMinutes(std::int16_t scheduleInterval);

// The next run, to the whole second.
SerialDateTime CalcProximo(const BackUpJob& job, const QDateTime& now);

// The state a run starts from: a job in the failed state starts as one that
// has run (a manual job as manual); any other keeps its state.
std::int32_t stateAtStart(const BackUpJob& job);

// The state number after a run that passed the media check, from the state the
// run began with. A manual job keeps its hand.
std::int32_t CalcIcone(const BackUpJob& job);

} // namespace mirtavel
