#pragma once

#include <QString>
#include <QStringList>
#include <span>
#include <vector>

namespace mirtavel::cli {

// One option a command accepts, "--name", with or without a value.
struct OptionRule
{
    const char* name;
    bool takesValue = false;
    bool repeatable = false;
};

struct GivenOption
{
    QString name;
    QString value;
};

// A command's arguments split into options, in the order given, and the rest.
struct CommandLine
{
    std::vector<GivenOption> options;
    QStringList positional;

    bool has(const char* name) const;
    // The value of a non-repeatable option; empty when not given.
    QString value(const char* name) const;
};

struct CommandLineResult
{
    CommandLine line;
    QString error; // what was wrong, one line; empty when the arguments parse

    bool ok() const { return error.isEmpty(); }
};

// Splits `args` by `rules`. "--name=value" and "--name value" are both taken;
// "--" ends the options, so a job named "-x" is written "-- -x". An unknown
// option, a missing value, a value given to a flag and an option given twice
// that may be given once are errors.
CommandLineResult parseCommandLine(const QStringList& args, std::span<const OptionRule> rules);

} // namespace mirtavel::cli
