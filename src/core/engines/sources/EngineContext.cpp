/*
 * Logs per-file warnings for a run and keeps its progress counters; after each file it reports
 * files done plus unchanged, and bytes done, to the front end.
 */
#include "core/engines/sources/EngineContext.h"

#include "core/text/Texts.h"

namespace mirtavel {

namespace {

constexpr int kChangedWhileSavedText = 272;

} // namespace

void EngineContext::warnFile(int textNumber, const QString& path, const QString& reason)
{
    // The file is counted as left out before the line is written, so a missing text still leaves
    // the count right.
    ++filesLeftOut;
    try {
        log.SaveToLog(ResText(textNumber) + path + QLatin1Char('=') + reason, jobName, kLogWarning);
    } catch (const MissingText&) {
        // Without a language the line cannot be worded; the copy goes on.
    }
}

void EngineContext::warnChanged(const QString& path)
{
    try {
        log.SaveToLog(ResText(kChangedWhileSavedText) + path, jobName, kLogWarning);
    } catch (const MissingText&) {
    }
}

void EngineContext::fileDone(std::int64_t bytes)
{
    ++filesDone;
    bytesDone += bytes;
    // Unchanged files raise the file count shown but add nothing to bytesDone.
    feedback.progress(filesDone + filesUnchanged, bytesDone, 0, 0);
}

void EngineContext::fileUnchanged()
{
    ++filesUnchanged;
    feedback.progress(filesDone + filesUnchanged, bytesDone, 0, 0);
}

QString statusText(const QString& path)
{
    // Example: a 40-character path gives its first 3 characters, "...", and its last 27, 33
    // characters in all.
    if (path.size() <= 30)
        return path;
    return path.left(3) + QLatin1String("...") + path.right(27);
}

} // namespace mirtavel
