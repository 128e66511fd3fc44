#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace mirtavel::gui {

// About → System Info: the facts of this computer and of the jobs'
// destinations, to read or copy into a bug report.
class SystemInfoWindow final : public QDialog
{
    Q_OBJECT
public:
    SystemInfoWindow(const QString& report, QWidget* parent = nullptr);

    QString report() const;
    QPushButton* copyButton() const { return m_copy; }

private:
    QPlainTextEdit* m_text;
    QPushButton* m_copy;
};

} // namespace mirtavel::gui
