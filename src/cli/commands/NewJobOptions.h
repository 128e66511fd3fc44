#pragma once

#include "cli/terminal/CommandLine.h"
#include "core/jobs/BackUpJob.h"

#include <QDateTime>
#include <array>
#include <optional>
#include <span>

namespace mirtavel::cli {

// What `new` was asked for, every option checked.
struct NewJobRequest
{
    BackUpJob job;
    bool replace = false;     // write over an existing job of that name
    bool askPassword = false; // the archive's password is to be asked
};

struct NewJobParse
{
    std::optional<NewJobRequest> request;
    QString error; // what was wrong, one line
};

// The options `new` takes.
std::span<const OptionRule> newJobOptions();

// The job a new job's defaults and the given options make. Sources keep the
// order in which they were given.
NewJobParse newJobFromOptions(const QString& name, const CommandLine& line, const QDateTime& now);

// The weekday numbers 1 (Sunday) to 7 named in a list such as "mon,wed,fri".
std::optional<std::array<bool, 7>> parseDays(const QString& list, QString* error);

// "mon,tue,wed" for the days a job may run, Monday first.
QString dayList(const BackUpJob& job);

} // namespace mirtavel::cli
