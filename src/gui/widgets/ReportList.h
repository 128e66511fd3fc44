#pragma once

#include <QTreeView>

class QSortFilterProxyModel;

namespace mirtavel::gui {

// A list in report view over a table model: whole rows are chosen, and a click
// on a heading sorts by that column (the same heading again turns the order
// round). Rows stay in the model's order until a heading is clicked; rows
// added later take their place in the order chosen.
class ReportList final : public QTreeView
{
    Q_OBJECT

public:
    // `sortRole` is the data role the rows are compared by, without regard to case.
    ReportList(QAbstractItemModel* source, int sortRole, QWidget* parent = nullptr);

    // The model row of a shown row.
    int sourceRow(const QModelIndex& shown) const;
    // Back to the model's order.
    void unsort();

private:
    QSortFilterProxyModel* m_sorted;
};

} // namespace mirtavel::gui
