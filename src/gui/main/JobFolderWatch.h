#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

namespace mirtavel {
class JobFiles;
}

namespace mirtavel::gui {

// Tells when the job files may have changed behind the window's back: jobs
// made, changed or deleted by the command line or a text editor. The folder
// tells of files made, renamed and deleted; each job file of changes written
// in place. A burst of changes is told once, a moment after it began.
class JobFolderWatch final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSettleMs = 400;

    explicit JobFolderWatch(const JobFiles& files, QObject* parent = nullptr);

signals:
    void changed();

private:
    void noticed();
    void settled();
    void watchJobFiles();

    const JobFiles& m_files;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
};

} // namespace mirtavel::gui
