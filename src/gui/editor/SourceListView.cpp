/*
 * Implements the keyed two-column list behind both lists of the sources page. Keys are compared
 * with the case sensitivity fixed at construction. The per-entry data sits in the user role of
 * column 0, so data() lines up with keys() row by row. Sorting is off until sortBy is first
 * called. From then on, addEntry re-sorts after each add, so the list order and the order keys()
 * returns always follow the chosen column and direction.
 */
#include "gui/editor/SourceListView.h"

#include <QHeaderView>

namespace mirtavel::gui {

SourceListView::SourceListView(Qt::CaseSensitivity keyCase, QWidget* parent)
    : QTreeWidget(parent), m_keyCase(keyCase)
{
    // Column 0 holds the key and column 1 the second text.
    setColumnCount(2);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Long paths keep their start and the folder or file they end in.
    setTextElideMode(Qt::ElideMiddle);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    connect(header(), &QHeaderView::sectionClicked, this, &SourceListView::sortBy);
}

bool SourceListView::contains(const QString& key) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        // With a case-insensitive list, "TMP" and "tmp" count as the same key. With a
        // case-sensitive list they are two keys.
        if (topLevelItem(i)->text(0).compare(key, m_keyCase) == 0)
            return true;
    }
    return false;
}

void SourceListView::addEntry(const QString& key, const QString& second, const QIcon& icon,
                              const QString& data)
{
    auto* item = new QTreeWidgetItem(QStringList{key, second});
    item->setIcon(0, icon);
    // The data is kept only in column 0, which is where data() reads it back.
    item->setData(0, Qt::UserRole, data);
    item->setToolTip(0, key);
    addTopLevelItem(item);
    // A list not yet sorted keeps adding order, so a new entry goes last.
    if (m_sorted)
        resort();
}

QStringList SourceListView::keys() const
{
    QStringList all;
    for (int i = 0; i < topLevelItemCount(); ++i)
        all << topLevelItem(i)->text(0);
    return all;
}

QStringList SourceListView::data() const
{
    QStringList all;
    for (int i = 0; i < topLevelItemCount(); ++i)
        all << topLevelItem(i)->data(0, Qt::UserRole).toString();
    return all;
}

bool SourceListView::removeFirstSelected(int within)
{
    // Scans only the first `within` rows. Single selection means at most one row can be selected.
    // The taken item is deleted here, because takeTopLevelItem hands its ownership back to the
    // caller.
    for (int i = 0; i < std::min(within, topLevelItemCount()); ++i) {
        if (topLevelItem(i)->isSelected()) {
            delete takeTopLevelItem(i);
            return true;
        }
    }
    return false;
}

void SourceListView::sortBy(int column)
{
    // Clicking column 1 three times gives ascending, then descending, then ascending again. A
    // click on another column always restarts at ascending.
    if (column == m_sortColumn) {
        m_order = m_order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        m_sortColumn = column;
        m_order = Qt::AscendingOrder;
    }
    m_sorted = true;
    resort();
}

void SourceListView::resort()
{
    // The indicator is hidden until the first sort, so an unsorted list shows no arrow.
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(m_sortColumn, m_order);
    sortItems(m_sortColumn, m_order);
}

} // namespace mirtavel::gui
