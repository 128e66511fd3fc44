/*
 * Holds archive entries for a table view, appended one row at a time and dropped all at once by
 * clear. The size text is formatted once on append and kept in m_sizes at the same index as its
 * entry in m_entries, so the two lists always have equal length. data() serves text, alignment,
 * tooltips and a numeric sort key for sizes, and headerData the column titles.
 */
#include "gui/restore/ArchiveEntryModel.h"

#include "core/text/FormatSize.h"
#include "core/text/Texts.h"

namespace mirtavel::gui {

ArchiveEntryModel::ArchiveEntryModel(QObject* parent) : QAbstractTableModel(parent) {}

void ArchiveEntryModel::clear()
{
    beginResetModel();
    m_entries.clear();
    m_sizes.clear();
    endResetModel();
}

void ArchiveEntryModel::append(const ZipEntryInfo& entry)
{
    // The new row goes at the end; begin and end insert rows let attached views add it without a
    // reset.
    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.push_back(entry);
    m_sizes.push_back(FormatSize(entry.size));
    endInsertRows();
}

int ArchiveEntryModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows, so a valid parent has none.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int ArchiveEntryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ArchiveEntryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const std::size_t row = std::size_t(index.row());
    const ZipEntryInfo& info = m_entries.at(row);
    // Size and extension are centred, file and folder left-aligned, in every row as in the header.
    if (role == Qt::TextAlignmentRole) {
        const bool centred = index.column() == SizeColumn || index.column() == ExtensionColumn;
        return QVariant::fromValue(Qt::AlignVCenter | (centred ? Qt::AlignHCenter : Qt::AlignLeft));
    }
    // Under SortRole the size column gives the byte count, so sizes sort by number, not by their
    // formatted text.
    if (role == SortRole && index.column() == SizeColumn)
        return QVariant::fromValue<qint64>(info.size);
    // Tooltips only for the file and folder columns; the others return none.
    if (role == Qt::ToolTipRole && index.column() != FileColumn && index.column() != FolderColumn)
        return {};
    // SortRole on the other columns falls through to the same text as the display.
    if (role != Qt::DisplayRole && role != SortRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case FileColumn:
        return info.fileName;
    case SizeColumn:
        return m_sizes.at(row);
    case ExtensionColumn:
        return info.extension;
    case FolderColumn:
        return info.folder;
    default:
        return {};
    }
}

QVariant ArchiveEntryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole) {
        const bool centred = section == SizeColumn || section == ExtensionColumn;
        return QVariant::fromValue(Qt::AlignVCenter | (centred ? Qt::AlignHCenter : Qt::AlignLeft));
    }
    if (role != Qt::DisplayRole)
        return {};
    // The extension column has an empty title; sizes are headed with a fixed "KB".
    switch (section) {
    case FileColumn:
        return textOrEmpty(197);
    case SizeColumn:
        return QStringLiteral("KB");
    case FolderColumn:
        return textOrEmpty(198);
    default:
        return QString();
    }
}

} // namespace mirtavel::gui
