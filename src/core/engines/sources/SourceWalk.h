#pragma once

#include "core/engines/sources/EngineContext.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace mirtavel {

enum class SourceKind
{
    Regular, // a plain file
    Symlink, // a symbolic link, to a file or a folder; never followed
    Special, // a socket, fifo or device
};

// One file met by a walk.
struct SourceFile
{
    QString path; // full path: the walked folder, a separator, the name
    QString name;
    SourceKind kind = SourceKind::Regular;
    QString folder; // the walked folder that lists it, as the walk names it
};

// Receives the files a walk takes, in walk order.
class SourceVisitor
{
public:
    virtual ~SourceVisitor() = default;
    // Returns false to end the walk early (reported as stopped).
    virtual bool visit(const SourceFile& file) = 0;
    // Told when a folder is entered, before any of its files.
    virtual void folderEntered(const QString& folder) { Q_UNUSED(folder); }
    // Told when a folder's files and sub-folders have all been walked.
    virtual void folderDone(const QString& folder) { Q_UNUSED(folder); }
    // Told of a sub-folder left out as the mount point of a file system that
    // holds no files of the user's (see leavesOutFileSystem); `fileSystem` is
    // its type.
    virtual void mountLeftOut(const QString& folder, const QString& fileSystem)
    {
        Q_UNUSED(folder);
        Q_UNUSED(fileSystem);
    }
};

// Which files of a tree a walk takes.
class SourceFilter
{
public:
    // A folder entry: every file, less those the exceptions exclude.
    static SourceFilter folderEntry(const Excecoes& excecoes);
    // An extension entry: files whose name ends in "." and `ext`, in any case.
    static SourceFilter extensionEntry(QString ext);

    // Leaves these files and folders (as the walk names them) out, a folder
    // with everything below it: the job's own backups inside its source.
    void leaveOut(const QStringList& paths);

    bool takes(const SourceFile& file) const;
    bool enters(const QString& folder) const { return !m_leftOut.contains(folder); }
    // Whether every folder the walk enters is saved, empty or not (a folder
    // entry), or only those that hold a file taken (an extension entry).
    bool keepsEveryFolder() const { return !m_byExtension; }

private:
    SourceFilter() = default;
    const Excecoes* m_excecoes = nullptr;
    QString m_ext;
    bool m_byExtension = false;
    QSet<QString> m_leftOut;
};

// The job's own backups (`backups`: resolved paths of its destinations or
// archives) that lie inside the source folder `folder`, named as a walk of
// `folder` names them.
QStringList ownBackupsInside(const QString& folder, const QStringList& backups);

// Why a file the walk met cannot be saved by an engine: a socket, fifo or
// device. Links are kept as links by both engines. Empty when it can.
QString unsavableReason(const SourceFile& file);

// The bytes an engine saves of a file: its size (of the file a link leads to,
// unless it is a link the walk met), or for a link the length of its target.
// 0 when it is gone.
std::int64_t savedSize(const SourceFile& file);

// A folder as the walk names it, without separators at its end ("/" stays "/").
QString withoutTrailingSlash(QString folder);

// Walks the folder tree `folder`: for each folder its path goes to the status
// line, then each of its files in listing order (hidden ones too) is offered
// to the filter and, when taken, to the visitor (the program's own temporary
// files, whoever writes them, are no files of the user's and are left out); after every file the
// front end may handle its events. Then each sub-folder in the same way. Links are never followed
// (the folder itself may be one); no file is read. Names are read as their bytes (see
// nameFromNative), whatever their encoding. A sub-folder where a kernel or runtime file system is
// mounted (/proc, /sys, /run below "/") is left out without a word in the log; the folder itself is
// walked as named. A folder that is missing or cannot be listed ends the whole walk with a failure,
// without a log line.
EntryOutcome walkSourceTree(const QString& folder, const SourceFilter& filter,
                            EngineContext& context, SourceVisitor& visitor);

} // namespace mirtavel
