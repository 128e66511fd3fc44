#pragma once

#include <QMessageBox>
#include <QString>
#include <optional>

class QWidget;

namespace mirtavel::gui {

// Every question, message, password and file or folder choice a window puts to
// the user goes through this seam, so tests answer in place of a person.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // A message box with the system's icon and buttons; returns the button
    // pressed (closing the box gives its escape button).
    virtual QMessageBox::StandardButton
    message(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
            QMessageBox::StandardButtons buttons,
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) = 0;

    // Each returns an empty text when the user cancels.
    virtual QString openFile(QWidget* parent, const QString& caption, const QString& folder,
                             const QString& filter) = 0;
    virtual QString chooseFolder(QWidget* parent, const QString& caption,
                                 const QString& folder) = 0;
    virtual QString saveFile(QWidget* parent, const QString& caption, const QString& path,
                             const QString& filter) = 0;

    // A text typed in a masked box; nothing when cancelled.
    virtual std::optional<QString> password(QWidget* parent, const QString& title,
                                            const QString& label) = 0;
};

// The desktop's own dialogs.
class SystemDialogs final : public Dialogs
{
public:
    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon,
                                        const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    QString openFile(QWidget* parent, const QString& caption, const QString& folder,
                     const QString& filter) override;
    QString chooseFolder(QWidget* parent, const QString& caption, const QString& folder) override;
    QString saveFile(QWidget* parent, const QString& caption, const QString& path,
                     const QString& filter) override;
    std::optional<QString> password(QWidget* parent, const QString& title,
                                    const QString& label) override;
};

} // namespace mirtavel::gui
