/*
 * Holds the log viewer's rows, each with a precomputed sort key for its date and the entry's
 * level. Rows come either one at a time or as a range of LogEntry values from the reader, inside
 * the model's insert notifications. The data method serves text, icons, tooltips, sort keys, icon
 * keys and screen-reader names per column. The date column shows text centred without an icon; the
 * message column carries the level's icon.
 */
#include "gui/log/LogEntryModel.h"

#include "core/text/Texts.h"

#include <QApplication>
#include <QStyle>

namespace mirtavel::gui {

namespace {

// "dd/mm/yyyy hh:mm:ss" as "yyyymmdd hh:mm:ss", whatever the separators; any
// other text as it is.
QString chronologicalKey(const QString& dateTime)
{
    // True only when every position in the span exists and holds a digit, so short text fails
    // instead of reading past its end.
    const auto digits = [&](qsizetype from, qsizetype count) {
        for (qsizetype i = from; i < from + count; ++i) {
            if (i >= dateTime.size() || !dateTime.at(i).isDigit())
                return false;
        }
        return true;
    };
    // Only the digit positions are checked, not the separators or whether the values form a real
    // date.
    if (!digits(0, 2) || !digits(3, 2) || !digits(6, 4))
        return dateTime;
    // For example, "12/34/5678 x" becomes "56783412 x", and everything from position 10 on is kept
    // unchanged.
    return dateTime.mid(6, 4) + dateTime.mid(3, 2) + dateTime.left(2) + dateTime.mid(10);
}

// The level's name for screen readers: its level text without the colon.
QString levelName(LogLevel level)
{
    const int number = level == LogLevel::Error ? 241 : level == LogLevel::Warning ? 242 : 243;
    QString name = textOrEmpty(number).trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    // Falls back to levelWord when the text is missing or is only a colon.
    return name.isEmpty() ? levelWord(level) : name;
}

} // namespace

// Information, and any value the switch does not name, gives "info".
QString iconKey(LogLevel level)
{
    switch (level) {
    case LogLevel::Error:
        return QStringLiteral("erro");
    case LogLevel::Warning:
        return QStringLiteral("warn");
    case LogLevel::Information:
        break;
    }
    return QStringLiteral("info");
}

LogEntryModel::LogEntryModel(QObject* parent) : QAbstractTableModel(parent)
{
    const QStyle* style = QApplication::style();
    // The icons are taken once from the application style and indexed by the level's value.
    m_icons[int(LogLevel::Error)] = style->standardIcon(QStyle::SP_MessageBoxCritical);
    m_icons[int(LogLevel::Warning)] = style->standardIcon(QStyle::SP_MessageBoxWarning);
    m_icons[int(LogLevel::Information)] = style->standardIcon(QStyle::SP_MessageBoxInformation);
}

void LogEntryModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void LogEntryModel::append(const QString& dateTime, const QString& message, LogLevel level)
{
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.push_back({dateTime, message, level, chronologicalKey(dateTime)});
    endInsertRows();
}

void LogEntryModel::append(std::vector<LogEntry>::const_iterator from,
                           std::vector<LogEntry>::const_iterator to)
{
    // An empty range returns before beginInsertRows, since an insert whose last row precedes its
    // first is invalid.
    if (from == to)
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(to - from) - 1);
    // A log holds few level texts: each is looked up once.
    QString lastLevelText;
    LogLevel lastLevel = LogLevel::Information;
    for (auto it = from; it != to; ++it) {
        const LogEntry& entry = *it;
        // The level is worked out for the first entry and whenever the text changes. For texts A,
        // A, B, A, level() is called three times.
        if (m_rows.size() == std::size_t(first) || entry.levelText != lastLevelText) {
            lastLevelText = entry.levelText;
            lastLevel = entry.level();
        }
        m_rows.push_back(
            {entry.dateTime, entry.message, lastLevel, chronologicalKey(entry.dateTime)});
    }
    endInsertRows();
}

int LogEntryModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int LogEntryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LogEntryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Row& row = m_rows.at(std::size_t(index.row()));
    const bool message = index.column() == MessageColumn;
    // The date column gives only its text, its sort key, the icon key and its alignment; the icon,
    // tooltip and accessible name belong to the message column.
    switch (role) {
    case Qt::DisplayRole:
        return message ? row.message : row.dateTime;
    case Qt::ToolTipRole:
        return message ? QVariant(row.message) : QVariant();
    case SortRole:
        return message ? row.message : row.dateKey;
    case Qt::DecorationRole:
        return message ? QVariant(m_icons[int(row.level)]) : QVariant();
    case IconKeyRole:
        return iconKey(row.level);
    case Qt::AccessibleDescriptionRole:
        return message ? QVariant(levelName(row.level)) : QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter | (message ? Qt::AlignLeft : Qt::AlignHCenter));
    default:
        return {};
    }
}

QVariant LogEntryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (section == DateColumn ? Qt::AlignHCenter : Qt::AlignLeft));
    if (role != Qt::DisplayRole)
        return {};
    // Any section other than the message column gets the date heading.
    return textOrEmpty(section == MessageColumn ? 420 : 419);
}

} // namespace mirtavel::gui
