#pragma once

#include <QObject>

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QToolBar;

namespace mirtavel::gui {

// The commands of the main window as actions, the menus and pop-up menus that
// hold them and the toolbar of picture buttons. Toolbar buttons and menu items
// of one command share its action.
class MainActions final : public QObject
{
    Q_OBJECT
public:
    explicit MainActions(QMainWindow* window);

    // File
    QAction* settings;
    QAction* standBy;
    QAction* exit;
    // BackUps
    QAction* add;
    QAction* remove;
    QAction* edit;
    QAction* startNow;
    QAction* log;
    QAction* restore;
    // Help
    QAction* helpContents;
    QAction* about;
    QAction* english;
    QAction* portuguese;
    // The notification-area pop-up (MnuInvis)
    QAction* open;
    QAction* popupExit;

    QMenu* fileMenu;
    QMenu* backUpsMenu;
    QMenu* helpMenu;
    QMenu* languageMenu;
    QMenu* popupMenu;
    QToolBar* toolbar;

    // NomeiaMenus' captions: menus, pop-up items and the toolbar's tooltips,
    // in the language in force.
    void nameAll();
    // The check mark on the item of the language in force.
    void markLanguage(bool english);

private:
    void buildMenus(QMainWindow* window);
    void buildToolbar(QMainWindow* window);
    QLabel* versionLabel(const QString& text, QWidget* parent);
};

} // namespace mirtavel::gui
