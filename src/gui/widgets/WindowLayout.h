#pragma once

#include <QList>
#include <QString>

class QHeaderView;
class QWidget;

namespace mirtavel {
class SettingsStore;
}

namespace mirtavel::gui {

// Window layouts are kept under the program file's base name.
QString layoutApplication();

// Stored widths are in twips, as the layout keys have always held them,
// counted in the window font's digits as the job grid counts them.
int twipsToPixels(int twips, const QWidget* widget);
int pixelsToTwips(int pixels, const QWidget* widget);

// Sets each column to its design width, or to the width stored under
// "colw1", "colw2", ... of `section` when `section` is not empty. No width
// cuts the column's heading. Says for each column whether a
// stored width was used.
QList<bool> applyColumnWidths(QHeaderView* header, const QList<int>& designTwips,
                              const SettingsStore* store = nullptr, const QString& section = {});

// Stores every column's width as "colw1", "colw2", ... of `section`.
void storeColumnWidths(const QHeaderView* header, SettingsStore& store, const QString& section);

} // namespace mirtavel::gui
