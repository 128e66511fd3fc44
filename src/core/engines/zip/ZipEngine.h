#pragma once

#include "core/engines/sources/EngineContext.h"
#include "core/jobs/BackUpJob.h"
#include "core/platform/Clock.h"

#include <QString>
#include <QStringList>

namespace mirtavel {

// An archive password shorter than this does not encrypt: the archive is made
// without one.
inline constexpr qsizetype kShortestZipPassword = 4;

// The ZIP engine. A run first gathers the full paths of the files to save into
// its list (ArquivosZIP): folder and extension entries through ZipAddFolder and
// ZipAddExt, file entries appended as they are. MakeZip then builds one archive
// from the list, every entry named after its source path.

// A folder entry: the tree's files, less those the exceptions exclude.
EntryOutcome ZipAddFolder(const QString& source, const QString& destino, EngineContext& context,
                          QStringList& arquivosZip);

// An extension entry: the tree's files whose MaskExt of the full path is `ext`.
EntryOutcome ZipAddExt(const QString& folder, const QString& destino, EngineContext& context,
                       const QString& ext, QStringList& arquivosZip);

// The warning of a file left out of the archive: text 259, the library's error
// number and the entry name, without separators.
QString leftOutText(int errorNumber, const QString& entryName);

// The warning of a file that changed while it was read, stored as read: text
// 272 and the file's path.
QString changedWhileSavedText(const QString& path);

// The error line of an archive that cannot be created: text 257 and the reason.
QString cannotCreateText(const QString& reason);

// Why the folder of an archive cannot take it (missing, not a folder, not
// writable), naming the folder; empty when it can.
QString archiveFolderProblem(const QString& archivePath);

// Builds the archive at ZipFileName(job.Destino), which replaces job.Destino.
// The archive is written beside any previous one and takes its place only when
// complete. A file that cannot be read is left out with a warning (text 259);
// one that changed while it was read is stored as read, with a warning (272).
// True when the archive was completed; logs texts 257 (only that, with the
// reason, when the archive cannot be created), 258, every 259 and 272, then 260
// and 261 with their reasons. A stop asked through the feedback, or no file that
// could be ordered, ends it with false, no archive and no error line.
bool MakeZip(const QStringList& arquivosZip, BackUpJob& job, EngineContext& context,
             const Clock& clock);

// Waits until a file exists at `path`, for at most `seconds` of the clock's
// time, letting the front end handle its events between looks.
bool WaitForFile(int seconds, const QString& path, const Clock& clock, RunFeedback& feedback);

// The outcome text of an archive run: 265 when MakeZip failed, 264 when the
// archive did not show up, 263 when all went well; and its log type.
int zipOutcomeText(bool made, bool visible);
int zipOutcomeLogType(bool made, bool visible);

} // namespace mirtavel
