#pragma once

#include "core/log/LogReader.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <vector>

namespace mirtavel::gui {

// The rows of the log viewer: the level's icon with the message, and the date
// and time as written, in file order.
class LogEntryModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        MessageColumn,
        DateColumn,
        ColumnCount
    };
    // Dates sort by day, month and year order; messages by their text.
    static constexpr int SortRole = Qt::UserRole;
    // The icon's key: "erro", "warn" or "info".
    static constexpr int IconKeyRole = Qt::UserRole + 1;

    explicit LogEntryModel(QObject* parent = nullptr);

    void clear();
    void append(const QString& dateTime, const QString& message, LogLevel level);
    void append(std::vector<LogEntry>::const_iterator first,
                std::vector<LogEntry>::const_iterator last);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row
    {
        QString dateTime;
        QString message;
        LogLevel level;
        QString dateKey; // sorts in time order
    };

    std::vector<Row> m_rows;
    QIcon m_icons[3];
};

// The icon key of a level: "erro", "warn" or "info".
QString iconKey(LogLevel level);

} // namespace mirtavel::gui
