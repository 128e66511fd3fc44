#pragma once

#include <QString>
#include <optional>

namespace mirtavel {

struct ProgramFolderResult
{
    QString path;  // absolute, without trailing slash; empty on failure
    QString error; // why the folder could not be had
};

// The folder of job files, logs and temporary files: the given folder, else
// MIRTAVEL_HOME, else $XDG_DATA_HOME/mirtavel. A folder that does not exist is
// created with mode 0700.
ProgramFolderResult resolveProgramFolder(const std::optional<QString>& home);

// Creates the folder and its missing parents, the last one with mode 0700.
bool makePrivateFolder(const QString& path, QString* error);

} // namespace mirtavel
