#pragma once

#include "core/engines/sources/EngineContext.h"

#include <QString>

namespace mirtavel {

// The plain-copy engine: each source file lands at destination + MirrorFolder +
// its name, replacing the copy of an earlier run. A file that cannot be copied
// gives a warning line (text 244) and the copy goes on; a source folder or file
// that is missing or cannot be listed ends the entry and comes back as its
// failure. `destino` gets its trailing separator here, as the run expects.

// A folder entry: the whole tree, less the files the exceptions exclude.
EntryOutcome CopyFolder(const QString& source, QString& destino, EngineContext& context);

// An extension entry: every file of the tree whose MaskExt of the full path is `ext`.
EntryOutcome CopyExt(const QString& folder, QString& destino, EngineContext& context,
                     const QString& ext);

// A file entry: the one file.
EntryOutcome CopyOneFile(const QString& path, QString& destino, EngineContext& context);

} // namespace mirtavel
