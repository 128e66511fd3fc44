/*
 * Puts a case-insensitive sort proxy between a table model and a read-only tree view, so heading
 * clicks reorder the view while the model keeps its own row order; sourceRow maps a shown row back
 * to the model row.
 */
#include "gui/widgets/ReportList.h"

#include <QHeaderView>
#include <QSortFilterProxyModel>

namespace mirtavel::gui {

ReportList::ReportList(QAbstractItemModel* source, int sortRole, QWidget* parent)
    : QTreeView(parent), m_sorted(new QSortFilterProxyModel(this))
{
    m_sorted->setSourceModel(source);
    m_sorted->setSortRole(sortRole);
    m_sorted->setSortCaseSensitivity(Qt::CaseInsensitive);
    setModel(m_sorted);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAlternatingRowColors(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Clearing the indicator before enabling sorting keeps setSortingEnabled from sorting at once
    // by column 0.
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    setSortingEnabled(true);
}

int ReportList::sourceRow(const QModelIndex& shown) const
{
    return m_sorted->mapToSource(shown).row();
}

void ReportList::unsort()
{
    header()->setSortIndicator(-1, Qt::AscendingOrder);
    m_sorted->sort(-1);
}

} // namespace mirtavel::gui
