#pragma once

#include "core/engines/restore/ZipArchiveReader.h"

#include <QAbstractTableModel>
#include <vector>

namespace mirtavel::gui {

// The rows of the restore list: file name, size, extension and folder of each
// archive entry, in archive order.
class ArchiveEntryModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        FileColumn,
        SizeColumn,
        ExtensionColumn,
        FolderColumn,
        ColumnCount
    };
    // Sizes sort by their byte count, the other columns by their text.
    static constexpr int SortRole = Qt::UserRole;

    explicit ArchiveEntryModel(QObject* parent = nullptr);

    void clear();
    void append(const ZipEntryInfo& entry);
    const ZipEntryInfo& entry(int row) const { return m_entries.at(std::size_t(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<ZipEntryInfo> m_entries;
    std::vector<QString> m_sizes;
};

} // namespace mirtavel::gui
