#include "gui/main/JobFolderWatch.h"

#include "core/jobs/JobFile.h"

#include <QFileInfo>

namespace mirtavel::gui {

JobFolderWatch::JobFolderWatch(const JobFiles& files, QObject* parent)
    : QObject(parent), m_files(files)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &JobFolderWatch::settled);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &JobFolderWatch::noticed);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &JobFolderWatch::noticed);
    watchJobFiles();
}

void JobFolderWatch::noticed()
{
    // Not restarted by later changes: a stream of them still redraws twice a second.
    if (!m_settle.isActive())
        m_settle.start();
}

void JobFolderWatch::settled()
{
    watchJobFiles();
    emit changed();
}

void JobFolderWatch::watchJobFiles()
{
    if (m_watcher.directories().isEmpty() && QFileInfo(m_files.folder()).isDir())
        m_watcher.addPath(m_files.folder());
    // A file replaced whole (as the program and most editors save) is a new
    // file that a watch on the old one would miss: every name is watched anew.
    if (const QStringList watched = m_watcher.files(); !watched.isEmpty())
        m_watcher.removePaths(watched);
    QStringList wanted;
    for (const QString& name : m_files.list())
        wanted << m_files.pathOf(name);
    if (!wanted.isEmpty())
        m_watcher.addPaths(wanted);
}

} // namespace mirtavel::gui
