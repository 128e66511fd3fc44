#pragma once

#include "gui/main/GridColumns.h"

#include <QStringList>
#include <QTreeWidget>
#include <optional>

namespace mirtavel {
class JobFiles;
class SettingsStore;
} // namespace mirtavel

namespace mirtavel::gui {

// The job grid G: one row per job file, twelve columns, one selected row, the
// rows sorted by the text of the column last clicked. Column widths are kept
// in the settings store (application "mirtavel", section "last") in twips.
class JobGrid final : public QTreeWidget
{
    Q_OBJECT
public:
    JobGrid(const JobFiles& files, SettingsStore& store, QWidget* parent = nullptr);

    // The column heading table, in display order.
    void setHeadings(const QStringList& headings);

    // Rebuilds the columns with the stored widths, then reads every job file.
    void DrawGRID();
    void LoadBackUps();

    // The selected row's job name; empty when no row is selected.
    QString selectedNome() const;
    bool selectNome(const QString& nome);

    // The width of each column in twips, and storing them ("colw1" to "colw12").
    int columnTwips(int column) const;
    void storeWidths();
    // The view mode ("view"), stored when the window is closed by its close box.
    void storeView();

    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    // A click on a heading: the same column flips the order, another sorts ascending.
    void sortBy(int column);

    static QString settingsApplication();
    static QString settingsSection();

signals:
    void focused();
    void editRequested(const QString& nome);
    void menuRequested(const QPoint& globalPosition);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void applyWidths();
    void fitUnstoredColumns();
    void fitHeadings();
    void applySort();
    std::optional<int> storedTwips(int column) const;

    const JobFiles& m_files;
    SettingsStore& m_store;
    QStringList m_headings;
    QStringList m_fittedHeadings; // the headings the widths were last widened for
    bool m_drawn = false;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace mirtavel::gui
