/*
 * Collects the program and Qt versions, operating system, kernel, desktop session and the free
 * room at each job's destination into SystemFacts, then writes them out as plain lines ending in a
 * newline. gatherSystemFacts reads every file that JobFiles lists. Jobs that fail to read or have
 * a blank Destino are left out. Room is looked up only for a destination folder that exists, so a
 * missing one is reported as having no room.
 */
#include "gui/about/SystemReport.h"

#include "core/jobs/JobFile.h"
#include "core/text/FormatSize.h"
#include "gui/widgets/Captions.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStorageInfo>
#include <QSysInfo>

namespace mirtavel::gui {

namespace {

QString desktopSession()
{
    QStringList parts;
    // The first non-empty variable of the three names the desktop, and the rest are not read, so
    // the result has at most three parts: desktop, "(type)" and "Qt: platform".
    for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION"}) {
        const QString value = qEnvironmentVariable(name).trimmed();
        if (!value.isEmpty()) {
            parts << value;
            break;
        }
    }
    if (const QString type = qEnvironmentVariable("XDG_SESSION_TYPE").trimmed(); !type.isEmpty())
        parts << QLatin1Char('(') + type + QLatin1Char(')');
    if (!QGuiApplication::platformName().isEmpty())
        parts << QStringLiteral("Qt: ") + QGuiApplication::platformName();
    return parts.join(QLatin1Char(' '));
}

} // namespace

QString destinationFolder(const QString& destino, bool isZip)
{
    // Blanks are trimmed, separators become "/" and "." and ".." are folded. For a ZIP the last
    // part is the archive name and its parent is kept, e.g. "/mnt/b/x.zip" gives "/mnt/b".
    const QString path = QDir::cleanPath(QDir::fromNativeSeparators(destino.trimmed()));
    return isZip ? QFileInfo(path).path() : path;
}

DestinationRoom roomOf(const QString& job, const QString& destino, bool isZip)
{
    DestinationRoom room{job, destino.trimmed(), std::nullopt};
    const QString folder = destinationFolder(destino, isZip);
    // Only the folder itself: the room of a parent would be another disk's
    // when the medium is not mounted.
    if (!QFileInfo(folder).isDir())
        return room;
    const QStorageInfo storage(folder);
    // A volume that is invalid or not ready leaves freeBytes empty, and the report then shows it
    // as having no room.
    if (storage.isValid() && storage.isReady())
        room.freeBytes = storage.bytesAvailable();
    return room;
}

SystemFacts gatherSystemFacts(const JobFiles& jobs)
{
    SystemFacts facts;
    facts.programVersion = QStringLiteral("Mirtavel " MIRTAVEL_VERSION);
    facts.qtVersion = QStringLiteral("Qt ") + QString::fromLatin1(qVersion());
    facts.operatingSystem = QSysInfo::prettyProductName();
    facts.kernel = QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion() +
                   QStringLiteral(" (") + QSysInfo::currentCpuArchitecture() + QLatin1Char(')');
    facts.desktopSession = desktopSession();
    for (const QString& fileName : jobs.list()) {
        const JobReadResult read = jobs.ReadBK(fileName);
        // A job whose read result tests false, or whose destination is blank, gets no line in the
        // report.
        if (!read || read.job->Destino.trimmed().isEmpty())
            continue;
        facts.destinations.push_back(
            roomOf(read.job->Nome, read.job->Destino, read.job->Tipo != 0));
    }
    return facts;
}

QString systemReport(const SystemFacts& facts)
{
    // Any empty field is shown as text 430.
    const QString unknown = text(430);
    const auto orUnknown = [&unknown](const QString& value) {
        return value.isEmpty() ? unknown : value;
    };
    QStringList lines{facts.programVersion,
                      facts.qtVersion,
                      text(423) + orUnknown(facts.operatingSystem),
                      text(424) + orUnknown(facts.kernel),
                      text(425) + orUnknown(facts.desktopSession),
                      text(426)};
    // With no destinations, a single indented line of text 431 takes the place of the list.
    if (facts.destinations.empty())
        lines << QStringLiteral("  ") + text(431);
    for (const DestinationRoom& room : facts.destinations) {
        // Text 427 gets the formatted free size through arg; a destination with no known room gets
        // text 428.
        const QString free =
            room.freeBytes ? text(427).arg(FormatSize(*room.freeBytes)) : text(428);
        lines << QStringLiteral("  %1: %2 (%3)").arg(room.job, room.destination, free);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace mirtavel::gui
