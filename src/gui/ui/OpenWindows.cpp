// The main window's doors to the other windows: help, about, and the windows
// that each command opens.
#include "editor/FrmBackUp.h"
#include "text/WindowTexts.h"
#include "ui/AboutBox.h"
#include "ui/Dialogs.h"
#include "ui/HelpWindow.h"
#include "ui/MainWindow.h"

#include <QDesktopServices>
#include <QUrl>

namespace mirtavel::gui {

void MainWindow::showHelpContents()
{
    if (!m_helpFile.isEmpty()) {
        // The desktop's viewer for the help file; it reports a file it cannot show.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(m_helpFile)))
            m_services.dialogs.message(this, QMessageBox::NoIcon, m_title,
                                       QStringLiteral("Cannot open %1").arg(m_helpFile),
                                       QMessageBox::Ok);
        return;
    }
    if (!m_help)
        m_help = new HelpWindow(this);
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
}

void MainWindow::showAbout()
{
    AboutBox about(m_services.dialogs, this);
    about.exec();
}

void MainWindow::notAvailableYet()
{
    m_services.dialogs.message(this, QMessageBox::Information, m_title,
                               windowText(WindowText::NotAvailableYet), QMessageBox::Ok);
}

void MainWindow::openEditor(const QString& nomeEdit)
{
    const EditorServices services{m_services.files, m_services.dialogs, m_services.parts.clock,
                                  m_services.editorPlatform};
    FrmBackUp editor(nomeEdit, services, this);
    editor.exec();
}

void MainWindow::openRestore()
{
    notAvailableYet();
}

void MainWindow::openLogViewer(const QString& logPath)
{
    Q_UNUSED(logPath);
    notAvailableYet();
}

void MainWindow::openSettings()
{
    notAvailableYet();
}

} // namespace mirtavel::gui
