/*
 * Shows one row per job file in a tree widget without child rows, keeps the column widths in twips
 * in the settings store, and keeps the selection, scroll position and sort order through every
 * reload. DrawGRID sets the headings and widths, and LoadBackUps then rebuilds the rows from
 * loadJobRows. The first call applies stored widths and fits unstored columns; later calls only
 * reload the rows and widen columns for new headings. storeWidths and storeView write back under
 * the same application and section that storedTwips reads.
 */
#include "gui/main/JobGrid.h"

#include "core/jobs/JobFile.h"
#include "core/settings/SettingsStore.h"
#include "gui/main/JobRows.h"
#include "gui/widgets/Captions.h"
#include "gui/widgets/Icons.h"
#include "gui/widgets/WindowTexts.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace mirtavel::gui {

namespace {

// Both roles are kept on column 0 of each item: the job's name, which commands act on, and the
// file name as listed.
constexpr int kNomeRole = Qt::UserRole;
constexpr int kFileRole = Qt::UserRole + 1;
// The grid's view mode as it was stored: the report (details) view.
constexpr int kReportView = 3;

// Builds a detached item that the caller adds to the tree. A state with no picture gets a tooltip
// naming the state number in its place, on column 0 only.
QTreeWidgetItem* itemOf(const JobRow& row)
{
    auto* item = new QTreeWidgetItem(row.cells);
    item->setData(0, kNomeRole, row.nome);
    item->setData(0, kFileRole, row.fileName);
    const auto& columns = gridColumns();
    for (int c = 0; c < kGridColumnCount; ++c)
        item->setTextAlignment(c, columns[static_cast<std::size_t>(c)].alignment);
    // A screen reader says what the picture shows.
    item->setData(0, Qt::AccessibleDescriptionRole, stateText(row.bicon));
    if (const QIcon icon = Icons::state(row.bicon); !icon.isNull())
        item->setIcon(0, icon);
    else
        item->setToolTip(0, windowText(WindowText::NoStateIcon).arg(row.bicon));
    // An unreadable file's reason takes the place of the name note, and the tip goes on all twelve
    // cells so hovering anywhere in the row shows it. An empty tip sets nothing.
    const QString tip =
        !row.problem.isEmpty() ? windowText(WindowText::UnreadableJob).arg(row.problem) : row.note;
    for (int c = 0; c < kGridColumnCount && !tip.isEmpty(); ++c)
        item->setToolTip(c, tip);
    return item;
}

} // namespace

JobGrid::JobGrid(const JobFiles& files, SettingsStore& store, QWidget* parent)
    : QTreeWidget(parent), m_files(files), m_store(store)
{
    setObjectName(QStringLiteral("G"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setIconSize(QSize(16, 16));
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(false);
    header()->setSortIndicatorShown(false);
    for (const GridColumn& column : gridColumns())
        m_headings << text(column.textNumber);

    connect(header(), &QHeaderView::sectionClicked, this, &JobGrid::sortBy);
    // A double click on any cell edits the row's job, named by the role stored on column 0.
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        emit editRequested(item->data(0, kNomeRole).toString());
    });
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { emit menuRequested(viewport()->mapToGlobal(at)); });
}

QString JobGrid::settingsApplication()
{
    return QStringLiteral("mirtavel");
}

QString JobGrid::settingsSection()
{
    return QStringLiteral("last");
}

void JobGrid::setHeadings(const QStringList& headings)
{
    m_headings = headings;
}

// The column count and headings are set on every call, because a language switch changes the
// headings while the count stays twelve.
void JobGrid::DrawGRID()
{
    setColumnCount(kGridColumnCount);
    setHeaderLabels(m_headings);
    const auto& columns = gridColumns();
    for (int c = 0; c < kGridColumnCount; ++c)
        headerItem()->setTextAlignment(c, columns[static_cast<std::size_t>(c)].alignment);
    // The stored widths at the first drawing; afterwards the widths the user set
    // stay through every redraw (a run's end, a language switch) until they are
    // stored at the exit.
    if (m_drawn) {
        LoadBackUps();
        fitHeadings();
        return;
    }
    // The order matters: stored widths come first, then the rows, so that fitUnstoredColumns can
    // measure cell texts through sizeHintForColumn. The headings then widen whatever is still too
    // narrow.
    applyWidths();
    LoadBackUps();
    fitUnstoredColumns();
    fitHeadings();
    m_drawn = true;
}

void JobGrid::fitHeadings()
{
    // No width, stored or dragged, cuts a heading of the language in force.
    // Only new headings widen columns: a redraw after a run keeps what the user set.
    if (m_headings == m_fittedHeadings)
        return;
    m_fittedHeadings = m_headings;
    for (int c = 0; c < kGridColumnCount; ++c)
        setColumnWidth(c, std::max(columnWidth(c), header()->sectionSizeHint(c)));
}

void JobGrid::fitUnstoredColumns()
{
    // Before the user has set a width, a column is as wide as its texts need,
    // within the limits a stored width would have.
    const TwipScale scale(fontMetrics());
    const auto& columns = gridColumns();
    for (int c = 0; c < kGridColumnCount; ++c) {
        // A column with any stored number, zero included, keeps the width applyWidths gave it.
        if (storedTwips(c))
            continue;
        const GridColumn& column = columns[static_cast<std::size_t>(c)];
        const int design = scale.toPixels(column.designTwips);
        // The sample text, plus both focus-frame margins and one average character, stands in for
        // cells that do not yet hold that text.
        const int sample = fontMetrics().horizontalAdvance(QLatin1String(column.sample)) +
                           2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) +
                           fontMetrics().averageCharWidth();
        const int wanted = std::max({sizeHintForColumn(c), header()->sectionSizeHint(c), sample});
        // The result is held between the design width and twice that width in pixels, the same
        // upper limit that MyMax applies to stored twips.
        setColumnWidth(c, std::clamp(wanted, design, 2 * design));
    }
}

void JobGrid::LoadBackUps()
{
    // Hidden while the rows go in, so a long list neither flickers nor lays out per row.
    setUpdatesEnabled(false);
    // The selection and scroll position are read before clear() discards every item.
    const QString selected = selectedNome();
    const int scrolled = verticalScrollBar()->value();
    clear();
    QList<QTreeWidgetItem*> items;
    for (const JobRow& row : loadJobRows(m_files))
        items << itemOf(row);
    addTopLevelItems(items);
    applySort();
    if (!selected.isEmpty())
        selectNome(selected);
    // A redraw the user did not ask for leaves the list where it was.
    doItemsLayout();
    verticalScrollBar()->setValue(scrolled);
    setUpdatesEnabled(true);
}

std::optional<int> JobGrid::storedTwips(int column) const
{
    // The keys run from colw1 to colw12, one past the column index. A missing key, or text that is
    // not a whole number, counts as not stored.
    const auto text = m_store.find(settingsApplication(), settingsSection(),
                                   QStringLiteral("colw%1").arg(column + 1));
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int twips = text->trimmed().toInt(&ok);
    return ok ? std::optional<int>(twips) : std::nullopt;
}

void JobGrid::applyWidths()
{
    const TwipScale scale(fontMetrics());
    const auto& columns = gridColumns();
    for (int c = 0; c < kGridColumnCount; ++c) {
        const int design = columns[static_cast<std::size_t>(c)].designTwips;
        // A column with no stored width uses its design width; either way MyMax bounds the twips
        // before they are turned into pixels at the current font.
        const int twips = MyMax(storedTwips(c).value_or(design), design);
        setColumnWidth(c, scale.toPixels(twips));
    }
}

int JobGrid::columnTwips(int column) const
{
    return TwipScale(fontMetrics()).toTwips(columnWidth(column));
}

void JobGrid::storeWidths()
{
    // Every column is written, including any the user never dragged, so the next start finds all
    // of them stored and fitUnstoredColumns skips them.
    for (int c = 0; c < columnCount(); ++c)
        m_store.setValue(settingsApplication(), settingsSection(),
                         QStringLiteral("colw%1").arg(c + 1), QString::number(columnTwips(c)));
}

void JobGrid::storeView()
{
    m_store.setValue(settingsApplication(), settingsSection(), QStringLiteral("view"),
                     QString::number(kReportView));
}

QString JobGrid::selectedNome() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->data(0, kNomeRole).toString();
}

bool JobGrid::selectNome(const QString& nome)
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        if (item->data(0, kNomeRole).toString() == nome) {
            // Under single selection, setCurrentItem also selects the row. False means no row has
            // that name, and after a reload the selection then stays empty.
            setCurrentItem(item);
            return true;
        }
    }
    return false;
}

void JobGrid::sortBy(int column)
{
    // For example, clicking column 2 twice sorts it ascending and then descending; clicking column
    // 0 next starts again at ascending.
    if (column == m_sortColumn) {
        m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        m_sortColumn = column;
        m_sortOrder = Qt::AscendingOrder;
    }
    applySort();
}

void JobGrid::applySort()
{
    // -1 means no heading has been clicked yet, so the rows keep the order loadJobRows gave them.
    if (m_sortColumn < 0)
        return;
    sortItems(m_sortColumn, m_sortOrder);
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(m_sortColumn, m_sortOrder);
}

void JobGrid::focusInEvent(QFocusEvent* event)
{
    QTreeWidget::focusInEvent(event);
    emit focused();
}

} // namespace mirtavel::gui
