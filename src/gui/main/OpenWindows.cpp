// The main window's doors to the other windows: help, about, and the windows
// that each command opens.
#include "gui/about/AboutBox.h"
#include "gui/about/HelpWindow.h"
#include "gui/editor/FrmBackUp.h"
#include "gui/log/FrmLOGView.h"
#include "gui/main/MainWindow.h"
#include "gui/restore/FrmRestaura.h"
#include "gui/settings/FrmConfig.h"
#include "gui/widgets/Captions.h"
#include "gui/widgets/Dialogs.h"

#include <QDesktopServices>
#include <QUrl>

namespace mirtavel::gui {

// When a help file is set, it alone is used and the built-in help window is never created; the
// message on failure ends with the file's path so the user can find it.
void MainWindow::showHelpContents()
{
    if (!m_helpFile.isEmpty()) {
        // The desktop's viewer for the help file; it reports a file it cannot show.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(m_helpFile)))
            m_services.dialogs.message(this, QMessageBox::NoIcon, m_title, text(284) + m_helpFile,
                                       QMessageBox::Ok);
        return;
    }
    // The built-in window is made once with the main window as parent and then reused; the
    // QPointer turns null if it is destroyed, so the next call makes a new one, and show, raise
    // and activate bring an existing one to the front.
    if (!m_help)
        m_help = new HelpWindow(this);
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
}

void MainWindow::showAbout()
{
    // Modal on the stack: exec() returns when the box closes, and the box goes with this function.
    AboutBox about(m_services.files, this);
    about.exec();
}

void MainWindow::openEditor(const QString& nomeEdit)
{
    // The editor gets only the job files, the dialogs, the clock and the editor platform out of
    // the window services.
    const EditorServices services{m_services.files, m_services.dialogs, m_services.parts.clock,
                                  m_services.editorPlatform};
    FrmBackUp editor(nomeEdit, services, this);
    editor.exec();
}

void MainWindow::openRestore()
{
    FrmRestaura restore(m_services.dialogs, m_services.settings, m_services.programFolder(),
                        m_services.files, this);
    restore.exec();
}

void MainWindow::openLogViewer(const QString& logPath)
{
    // Made once and without a parent; WA_DeleteOnClose deletes it on closing, which nulls
    // m_logViewer, so a later call makes a new viewer, while a call during its life only hands the
    // open viewer another path.
    if (!m_logViewer) {
        m_logViewer = new FrmLOGView(m_services.dialogs, m_services.settings, m_services.printers,
                                     m_services.tasks);
        m_logViewer->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_logViewer->ViewMyLOG(logPath);
}

void MainWindow::openSettings()
{
    // Modal like the editor: nothing else in the main window runs until exec() returns.
    FrmConfig settings(m_services.dialogs, m_services.settings, m_services.autoStart,
                       m_services.autoStartCommand, m_services.parts.transport, m_services.tasks,
                       this);
    settings.exec();
}

} // namespace mirtavel::gui
