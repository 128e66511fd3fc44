/*
 * Runs one restore-window task through a ZipArchiveReader: it opens the archive, checks for cancel
 * once, and then extracts every entry into the task's folder with the task's password. Test tasks
 * and tasks that name entries stop with code -1. Progress is reported once, as one of one, after
 * extraction.
 */
#include "restore/CoreArchiveTaskRunner.h"

#include "engines/ZipArchiveReader.h"

namespace mirtavel::gui {

ArchiveTaskResult
CoreArchiveTaskRunner::run(const ArchiveTask& task,
                           const std::function<void(std::int64_t, std::int64_t)>& progress,
                           const std::function<bool()>& cancelled)
{
    ArchiveTaskResult result;
    ZipArchiveReader reader;
    result.code = reader.open(task.archive);
    if (result.code != 0) {
        result.errorText = reader.lastErrorText();
        return result;
    }
    if (cancelled()) {
        result.cancelled = true;
        return result;
    }
    if (task.kind != ArchiveTask::Kind::Extract || !task.entries.isEmpty()) {
        result.code = -1;
        result.errorText = QStringLiteral("not available");
        return result;
    }
    // Entries the reader refused are copied into failed even when the code is 0.
    result.code = reader.extractAll(task.folder, task.password);
    if (result.code != 0)
        result.errorText = reader.lastErrorText();
    result.failed = reader.refused();
    progress(1, 1);
    return result;
}

} // namespace mirtavel::gui
