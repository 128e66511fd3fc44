#pragma once

#include <QString>
#include <QStringList>

namespace mirtavel::gui {

// One entry of the save list: its text and its kind ("folder", "file", "ext").
struct SourceEntry
{
    QString local;
    QString kind;

    friend bool operator==(const SourceEntry&, const SourceEntry&) = default;
};

// The source folder (a "folder" entry, or the base folder of an "ext" entry)
// that holds the job's backup, or an empty text. Every run would then back up
// the earlier backups too. For a ZIP job (`zip`) the archive's folder counts.
QString sourceHoldingDestination(const QString& destino, bool zip,
                                 const QList<SourceEntry>& sources, const QString& documentsFolder);

} // namespace mirtavel::gui
