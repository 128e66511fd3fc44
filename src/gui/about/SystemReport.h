#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace mirtavel {
class JobFiles;
}

namespace mirtavel::gui {

// Where a job saves, and the room left there; no room when the folder it
// writes into is not there (a medium not mounted, a folder not made yet).
struct DestinationRoom
{
    QString job;
    QString destination;
    std::optional<std::int64_t> freeBytes;
};

// What a user pastes into a bug report.
struct SystemFacts
{
    QString programVersion;
    QString qtVersion;
    QString operatingSystem;
    QString kernel;
    QString desktopSession; // empty when the environment names none
    std::vector<DestinationRoom> destinations;
};

// The folder a destination writes into: the folder itself for a copy, the
// archive's folder for a ZIP file name.
QString destinationFolder(const QString& destino, bool isZip);
DestinationRoom roomOf(const QString& job, const QString& destino, bool isZip);

// The facts of this computer and of the jobs of the program folder.
SystemFacts gatherSystemFacts(const JobFiles& jobs);

// The facts as plain lines, labelled in the language in force.
QString systemReport(const SystemFacts& facts);

} // namespace mirtavel::gui
