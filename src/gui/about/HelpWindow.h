#pragma once

#include <QDialog>

class QPushButton;
class QTextBrowser;

namespace mirtavel::gui {

// The help file of the program folder, "QorHelp.hlp", when it is there at
// start-up; an empty text otherwise.
QString findHelpFile(const QString& programFolder);

// The user guide shipped with the program, in the language in force (Markdown).
QString userGuideMarkdown();

// The user guide in a window of its own, beside the main window.
class HelpWindow final : public QDialog
{
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);
    QTextBrowser* browser() const { return m_browser; }

    // Caption, guide and button in the language in force.
    void loadTexts();

private:
    QTextBrowser* m_browser;
    QPushButton* m_close;
};

} // namespace mirtavel::gui
