/*
 * Lends out the system parts as references into this object, which must therefore outlive any
 * runtime given them. Only the mail transport is shared.
 */
#include "gui/runtime/RuntimeParts.h"

#include "core/platform/HostName.h"
#include "core/platform/SystemShutdownService.h"

namespace mirtavel::gui {

// m_processes is declared before m_shutdownService, so it already exists when the service is made
// with it.
SystemParts::SystemParts(QString programFolder, QString settingsFolder)
    : m_programFolder(std::move(programFolder)), m_settingsFolder(std::move(settingsFolder)),
      m_shutdownService(makeShutdownService(m_processes))
{}

RuntimeParts SystemParts::parts()
{
    return RuntimeParts{m_programFolder, m_settingsFolder,   m_clock,        m_mounts, m_transport,
                        m_processes,     *m_shutdownService, localHostName()};
}

} // namespace mirtavel::gui
