#pragma once

#include "core/platform/Clock.h"

#include <QString>

namespace mirtavel {

// Paths of a backup. Both path forms are understood:
//   C:\Docs\a.doc        -> Drive_C\Docs\...
//   \\srv\share\a.doc    -> LAN\srv\share\...
//   /home/u/a.doc        -> Root/home/u/...
//   //srv/share/a.doc    -> LAN/srv/share/...
// A path keeps the separator of its own form.

// "\" for a path of the drive-letter or "\\server" form, else "/".
QChar separatorOf(const QString& path);
// `path` with its form's separator appended when it does not end with one.
QString withTrailingSeparator(const QString& path);
// Whether the path names a network share ("\\srv..." or "//srv...").
bool isNetworkPath(const QString& path);

// The folder below the destination that mirrors the file's source folder,
// always ending with a separator. /home/u/Docs/a.doc gives Root/home/u/Docs/.
QString MirrorFolder(const QString& filePath);

// Creates every missing folder along `path`. Failures are left for the copies
// into it to report. Only a local absolute path is created.
void MakeFolders(const QString& path);

// The archive path of a ZIP job: the destination itself when it holds a "."
// anywhere, else the destination (or the documents folder when it is empty),
// "BackUp", the hour 0 to 23 and ".ZIP".
QString ZipFileName(const QString& destino, int hour, const QString& documentsFolder);
// The same at the clock's hour, with the user's documents folder.
QString ZipFileName(const QString& destino, const Clock& clock);

// The name of a source file inside an archive, always with "/":
// /home/u/a.doc gives Root/home/u/a.doc, C:\Docs\a.doc gives Drive_C/Docs/a.doc.
QString ZipEntryName(const QString& filePath);

} // namespace mirtavel
