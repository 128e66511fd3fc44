#pragma once

#include <QTreeWidget>

namespace mirtavel::gui {

// A two-column list of keyed entries: the key is the text of the first column,
// unique in the list. Entries stay in the order of adding until a column
// header is clicked: the clicked column then sorts ascending, a second click on
// it descending, and the list stays sorted as entries are added.
class SourceListView : public QTreeWidget
{
    Q_OBJECT

public:
    SourceListView(Qt::CaseSensitivity keyCase, QWidget* parent = nullptr);

    bool contains(const QString& key) const;
    // Adds an entry; `data` is kept beside it (the kind of a source).
    void addEntry(const QString& key, const QString& second, const QIcon& icon,
                  const QString& data = QString());
    int count() const { return topLevelItemCount(); }
    // Keys, and the data kept beside them, in the order shown.
    QStringList keys() const;
    QStringList data() const;

    // Removes the first selected entry among the first `within`; false when none.
    bool removeFirstSelected(int within);
    void removeAll() { clear(); }

    int sortColumnNumber() const { return m_sortColumn; }
    Qt::SortOrder order() const { return m_order; }

    // As a click on the header of `column`.
    void sortBy(int column);

private:
    void resort();

    Qt::CaseSensitivity m_keyCase;
    int m_sortColumn = 0;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    bool m_sorted = false;
};

} // namespace mirtavel::gui
