#pragma once

#include "core/alerts/MailTransport.h"
#include "core/platform/Clock.h"
#include "core/platform/MountTable.h"
#include "core/platform/ProcessRunner.h"
#include "core/platform/ShutdownService.h"

#include <QString>
#include <memory>

namespace mirtavel::gui {

// What the runs of the desktop program talk to. Every part but the mail is
// owned by the caller and outlives the runtime, whose thread ends before it
// returns; the mail is shared with work that may be left running at quit (a
// test e-mail). Tests pass doubles.
struct RuntimeParts
{
    QString programFolder;
    QString settingsFolder; // the settings store's folder (alert settings)
    const Clock& clock;
    const MountTable& mounts;
    std::shared_ptr<MailTransport> transport;
    ProcessRunner& processes;
    ShutdownService& shutdownService;
    QString thisComputer; // this computer's name, for network messages
};

// The real parts: the system clock, mount table, mail, processes and power
// requests (refused with MIRTAVEL_NO_SHUTDOWN).
class SystemParts
{
public:
    SystemParts(QString programFolder, QString settingsFolder);
    RuntimeParts parts();

private:
    QString m_programFolder;
    QString m_settingsFolder;
    SystemClock m_clock;
    SystemMountTable m_mounts;
    std::shared_ptr<CurlMailTransport> m_transport = std::make_shared<CurlMailTransport>();
    SystemProcessRunner m_processes;
    std::unique_ptr<ShutdownService> m_shutdownService;
};

} // namespace mirtavel::gui
