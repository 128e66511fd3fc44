/*
 * Sets and saves header column widths, kept as twips in the settings store under the program's
 * layout name with one key per column. applyColumnWidths takes each stored width or else the
 * design width, and never goes below the heading's size hint; storeColumnWidths writes back every
 * column's current width, converted to twips with the header's font.
 */
#include "gui/widgets/WindowLayout.h"

#include "core/settings/SettingsStore.h"
#include "gui/widgets/TwipScale.h"

#include <QHeaderView>

namespace mirtavel::gui {

namespace {

// Column 0 maps to "colw1", so the keys count from one.
QString columnKey(int column)
{
    return QStringLiteral("colw") + QString::number(column + 1);
}

} // namespace

QString layoutApplication()
{
    return QStringLiteral("mirtavel");
}

int twipsToPixels(int twips, const QWidget* widget)
{
    return TwipScale(widget->fontMetrics()).toPixels(twips);
}

int pixelsToTwips(int pixels, const QWidget* widget)
{
    return TwipScale(widget->fontMetrics()).toTwips(pixels);
}

QList<bool> applyColumnWidths(QHeaderView* header, const QList<int>& designTwips,
                              const SettingsStore* store, const QString& section)
{
    QList<bool> storedColumns;
    for (int column = 0; column < designTwips.size(); ++column) {
        bool stored = false;
        int twips = designTwips.at(column);
        if (store && !section.isEmpty()) {
            const QString text =
                store->value(layoutApplication(), section, columnKey(column), QString());
            // Text that is not a number, or a zero or negative number, counts as not stored, and
            // the design width stays.
            const int value = text.trimmed().toInt(&stored);
            stored = stored && value > 0;
            if (stored)
                twips = value;
        }
        // Not even a stored width cuts the heading of the language in force.
        const int pixels = std::max(twipsToPixels(twips, header), header->sectionSizeHint(column));
        header->resizeSection(column, pixels);
        storedColumns << stored;
    }
    return storedColumns;
}

void storeColumnWidths(const QHeaderView* header, SettingsStore& store, const QString& section)
{
    // Runs over header->count(), so it may write more keys than applyColumnWidths had design
    // widths for.
    for (int column = 0; column < header->count(); ++column) {
        store.setValue(layoutApplication(), section, columnKey(column),
                       QString::number(pixelsToTwips(header->sectionSize(column), header)));
    }
}

} // namespace mirtavel::gui
