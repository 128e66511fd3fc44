/*
 * Puts each question to the user with Qt's standard modal dialogs and returns the answer as the
 * Dialogs contract describes: the button pressed, an empty path on cancel, or no password.
 */
#include "gui/widgets/Dialogs.h"

#include "core/platform/SecretMemory.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>

namespace mirtavel::gui {

QMessageBox::StandardButton SystemDialogs::message(QWidget* parent, QMessageBox::Icon icon,
                                                   const QString& title, const QString& text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    // NoButton leaves the choice of default button to QMessageBox.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    const int pressed = box.exec();
    // For a box with standard buttons, exec returns the value of the button pressed.
    return static_cast<QMessageBox::StandardButton>(pressed);
}

QString SystemDialogs::openFile(QWidget* parent, const QString& caption, const QString& folder,
                                const QString& filter)
{
    // QFileDialog gives an empty text on cancel, as the contract requires.
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString SystemDialogs::chooseFolder(QWidget* parent, const QString& caption, const QString& folder)
{
    return QFileDialog::getExistingDirectory(parent, caption, folder);
}

QString SystemDialogs::saveFile(QWidget* parent, const QString& caption, const QString& path,
                                const QString& filter)
{
    return QFileDialog::getSaveFileName(parent, caption, path, filter);
}

std::optional<QString> SystemDialogs::password(QWidget* parent, const QString& title,
                                               const QString& label)
{
    keepSecretsOutOfDumps(); // before anything is typed
    bool accepted = false;
    QString typed =
        QInputDialog::getText(parent, title, label, QLineEdit::Password, QString(), &accepted);
    // An accepted empty entry comes back as an empty text, which is distinct from cancel.
    if (!accepted)
        return std::nullopt;
    return typed;
}

} // namespace mirtavel::gui
