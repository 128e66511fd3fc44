/*
 * Finds the optional help file beside the program and shows the built-in user guide as Markdown in
 * a top-level dialog with a close button. The guide's language is picked from the offset in force.
 * loadTexts sets every text that depends on the language, so it can be called again after the
 * language changes.
 */
#include "gui/about/HelpWindow.h"

#include "core/text/Texts.h"
#include "gui/widgets/Captions.h"
#include "gui/widgets/Icons.h"
#include "gui/widgets/WindowTexts.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace mirtavel::gui {

QString findHelpFile(const QString& programFolder)
{
    const QString path = programFolder + QStringLiteral("/QorHelp.hlp");
    return QFileInfo(path).isFile() ? path : QString();
}

QString userGuideMarkdown()
{
    Icons::program(); // registers the resources
    // Only the Portuguese offset picks the Portuguese guide; English and kLanguageNotChosen both
    // get the English one.
    QFile guide(defaultLang() == kPortuguese ? QStringLiteral(":/help/guide-pt.md")
                                             : QStringLiteral(":/help/guide-en.md"));
    // A resource that cannot be opened gives an empty guide rather than an error.
    if (!guide.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(guide.readAll());
}

HelpWindow::HelpWindow(QWidget* parent)
    : QDialog(parent, Qt::Window), m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowIcon(Icons::program());
    // Links are not handed to the system browser.
    m_browser->setOpenExternalLinks(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_close = buttons->button(QDialogButtonBox::Close);
    loadTexts();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser);
    layout->addWidget(buttons);
    // Close emits rejected, and close() hides the window without ending the program.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    const int character = fontMetrics().averageCharWidth();
    // The window starts about 80 average characters wide and 34 lines high in its own font.
    resize(character * 80, fontMetrics().height() * 34);
}

void HelpWindow::loadTexts()
{
    setWindowTitle(windowText(WindowText::UserGuide));
    m_browser->setMarkdown(userGuideMarkdown());
    m_browser->setAccessibleName(windowTitle());
    setCaption(m_close, 222);
}

} // namespace mirtavel::gui
