#pragma once

#include <QString>

namespace mirtavel {

// Why `name` cannot be the base name of a job file or log in the program folder,
// or an empty text when it can. Refused: empty, "." or "..", a leading dot (the
// file would be hidden and never scanned), "/" or "\", control characters, and
// names too long for a file name.
QString jobNameProblem(const QString& name);

// Why `name` would not stay a plain file name inside the program folder: "." or
// "..", "/" or "\", control characters. The empty name is allowed.
QString leavesFolderProblem(const QString& name);

// The same as jobNameProblem for a job file name as listed, extension included.
QString jobFileNameProblem(const QString& fileName);

// The name a job goes by: the base name of its job file ("A_copy.mvj" gives
// "A_copy"). A job's file is its identity: its runs are recorded there and
// logged under this name, whatever its Nome key says.
QString jobNameOfFile(const QString& fileName);

// What to tell the user when a job's Nome is not the name of the file it was
// read from, or an empty text when they agree.
QString nomeMismatchText(const QString& nome, const QString& fileName);

} // namespace mirtavel
