#include "gui/main/JobFolderWatch.h"

#include "core/jobs/JobFile.h"

#include <QFileInfo>
#include <QSet>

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
    // A file replaced whole (as the program and most editors save) is a new
    // file: the watch follows the names, not the files it had.
    if (m_watcher.directories().isEmpty() && QFileInfo(m_files.folder()).isDir())
        m_watcher.addPath(m_files.folder());
    QSet<QString> wanted;
    for (const QString& name : m_files.list())
        wanted.insert(m_files.pathOf(name));
    const QStringList watched = m_watcher.files();
    for (const QString& path : watched) {
        if (!wanted.contains(path))
            m_watcher.removePath(path);
    }
    for (const QString& path : std::as_const(wanted)) {
        if (!watched.contains(path))
            m_watcher.addPath(path);
    }
}

} // namespace mirtavel::gui
