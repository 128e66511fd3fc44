/*
 * Finds the archives that each ZIP job has left at its destination, for the restore window. Each
 * job's destination becomes a folder and some name patterns. Matching files are taken newest
 * first, up to perJob for each job, and then the finds of all jobs are sorted newest first
 * together.
 */
#include "gui/restore/JobArchives.h"

#include "core/jobs/JobFile.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace mirtavel::gui {

namespace {

// The folder and the name patterns of the archives a destination leads to.
struct ArchivePlace
{
    QString folder;
    QStringList patterns;
};

ArchivePlace placeOf(const QString& destino)
{
    const QString path = QDir::fromNativeSeparators(destino.trimmed());
    const QFileInfo info(path);
    // A destination whose last part has no dot is a folder: "D:/Backups" gives folder D:/Backups
    // and the pattern BackUp*.zip.
    if (!info.fileName().contains(QLatin1Char('.')))
        return {path, {QStringLiteral("BackUp*.zip")}};
    const QString name = info.fileName();
    // A file destination "D:/B/Docs.ZIP" gives folder D:/B and the patterns Docs.ZIP and
    // Docs_*.ZIP.
    const QString stem = name.left(name.lastIndexOf(QLatin1Char('.')));
    const QString suffix = name.mid(stem.size());
    return {info.path(), {name, stem + QLatin1Char('_') + QLatin1Char('*') + suffix}};
}

} // namespace

std::vector<JobArchive> jobArchives(const JobFiles& jobs, int perJob)
{
    std::vector<JobArchive> found;
    for (const QString& fileName : jobs.list()) {
        const JobReadResult read = jobs.ReadBK(fileName);
        // Unreadable jobs, jobs of type 0 and jobs with a blank destination are skipped.
        if (!read || read.job->Tipo == 0 || read.job->Destino.trimmed().isEmpty())
            continue;
        const ArchivePlace place = placeOf(read.job->Destino);
        // Name filters ignore case: other systems may spell ".zip" any way.
        QDir folder(place.folder);
        folder.setNameFilters(place.patterns);
        folder.setFilter(QDir::Files);
        folder.setSorting(QDir::Time);
        const QFileInfoList files = folder.entryInfoList();
        for (qsizetype i = 0; i < files.size() && i < perJob; ++i)
            found.push_back(
                {read.job->Nome, files.at(i).absoluteFilePath(), files.at(i).lastModified()});
    }
    // stable_sort keeps archives with equal times in the order their jobs were listed.
    std::stable_sort(found.begin(), found.end(), [](const JobArchive& a, const JobArchive& b) {
        return a.modified > b.modified;
    });
    return found;
}

} // namespace mirtavel::gui
