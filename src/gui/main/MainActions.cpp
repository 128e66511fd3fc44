/*
 * Builds the main window's actions once and places the same action objects in the menu bar, the
 * notification-area pop-up and the toolbar. The constructor makes every action with an empty
 * caption and then builds the menus and the toolbar. nameAll must run afterwards, and again after
 * each language change, to fill in titles, captions, tooltips and accessible names from the text
 * table. markLanguage only moves the check mark between the two language items.
 */
#include "gui/main/MainActions.h"

#include "gui/widgets/Captions.h"
#include "gui/widgets/Icons.h"
#include "gui/widgets/WindowTexts.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <array>
#include <utility>

namespace mirtavel::gui {

namespace {

// Actions start without text. Their icon shows in menus only when iconInMenu is set, while toolbar
// buttons show it either way.
QAction* makeAction(QObject* parent, const char* objectName, QIcon icon = QIcon(),
                    bool iconInMenu = false)
{
    auto* action = new QAction(std::move(icon), QString(), parent);
    action->setObjectName(QLatin1String(objectName));
    action->setIconVisibleInMenu(iconInMenu);
    return action;
}

} // namespace

MainActions::MainActions(QMainWindow* window) : QObject(window)
{
    using C = Icons::Command;
    settings = makeAction(this, "cCFG", Icons::command(C::Settings));
    standBy = makeAction(this, "cTRAY", Icons::command(C::StandBy), true);
    exit = makeAction(this, "cSAIR", Icons::command(C::Exit));
    add = makeAction(this, "cNOVO", Icons::command(C::Add), true);
    remove = makeAction(this, "cDELETE", Icons::command(C::Delete), true);
    edit = makeAction(this, "MnuAlterar");
    startNow = makeAction(this, "cSTART", Icons::command(C::Start));
    log = makeAction(this, "cLOG", Icons::command(C::Log), true);
    restore = makeAction(this, "MnuRestaurar");
    helpContents = makeAction(this, "MnuConteudo", Icons::command(C::HelpContents), true);
    about = makeAction(this, "MnuSobre");
    english = makeAction(this, "MnuIngles");
    portuguese = makeAction(this, "MnuPort");
    open = makeAction(this, "MnuOpen");
    popupExit = makeAction(this, "MnuSair");

    remove->setShortcut(QKeySequence::Delete);
    helpContents->setShortcut(QKeySequence::HelpContents);
    english->setCheckable(true);
    portuguese->setCheckable(true);
    // The group makes the two language items exclusive, so checking one unchecks the other.
    auto* languages = new QActionGroup(this);
    languages->addAction(english);
    languages->addAction(portuguese);
    // Fixed captions, the same in both languages.
    english->setText(QStringLiteral("English"));
    portuguese->setText(QString::fromUtf8("Português"));
    // Usable once the grid has had the focus.
    log->setEnabled(false);
    startNow->setEnabled(false);

    buildMenus(window);
    buildToolbar(window);
}

void MainActions::buildMenus(QMainWindow* window)
{
    QMenuBar* bar = window->menuBar();
    // The File and Help menus are added without a title, and nameAll gives them one. The BackUps
    // title is fixed text that nameAll does not touch.
    fileMenu = bar->addMenu(QString());
    fileMenu->setObjectName(QStringLiteral("MnuFile"));
    fileMenu->addAction(settings);
    fileMenu->addSeparator();
    fileMenu->addAction(standBy);
    fileMenu->addSeparator();
    fileMenu->addAction(exit);

    backUpsMenu = bar->addMenu(QStringLiteral("BackUps"));
    backUpsMenu->setObjectName(QStringLiteral("MnuBKP"));
    backUpsMenu->addActions({add, remove, edit});
    backUpsMenu->addSeparator();
    backUpsMenu->addAction(startNow);
    backUpsMenu->addSeparator();
    backUpsMenu->addAction(log);
    backUpsMenu->addSeparator();
    backUpsMenu->addAction(restore);

    helpMenu = bar->addMenu(QString());
    helpMenu->setObjectName(QStringLiteral("MnuHelp"));
    helpMenu->addAction(helpContents);
    helpMenu->addSeparator();
    helpMenu->addAction(about);
    helpMenu->addSeparator();
    // The submenu's title holds both languages, so it stays readable whichever language is in
    // force.
    languageMenu = helpMenu->addMenu(QStringLiteral("Language / Idioma"));
    languageMenu->addActions({english, portuguese});

    // MnuInvis: never on the menu bar, only the notification area's pop-up.
    popupMenu = new QMenu(window);
    popupMenu->setObjectName(QStringLiteral("MnuInvis"));
    popupMenu->addAction(open);
    popupMenu->addSeparator();
    popupMenu->addAction(popupExit);
}

// The label is bold at 1.8 times the inherited point size, drawn in the placeholder colour, and
// aligned to the bottom so both labels of the mark sit on the same bottom edge.
QLabel* MainActions::versionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.8);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setAlignment(Qt::AlignBottom);
    return label;
}

void MainActions::buildToolbar(QMainWindow* window)
{
    toolbar = window->addToolBar(QStringLiteral("Toolbar"));
    toolbar->setObjectName(QStringLiteral("Toolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setIconSize(QSize(32, 32));
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Hiding the toggle action and turning off the window's context menu keep the user from hiding
    // the toolbar.
    toolbar->toggleViewAction()->setVisible(false);
    window->setContextMenuPolicy(Qt::NoContextMenu);
    toolbar->addActions({add, remove, log, startNow, standBy, settings});

    // The expanding spacer pushes the version mark and the exit button to the right-hand end.
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    auto* mark = new QWidget(toolbar);
    auto* v = versionLabel(QStringLiteral("v"), mark);
    v->setObjectName(QStringLiteral("Label2"));
    auto* number = versionLabel(QStringLiteral(MIRTAVEL_VERSION), mark);
    number->setObjectName(QStringLiteral("Label1"));
    auto* markLayout = new QHBoxLayout(mark);
    // A right margin of 8 pixels keeps the version text clear of the exit button.
    markLayout->setContentsMargins(0, 0, 8, 0);
    markLayout->setSpacing(0);
    markLayout->addWidget(v);
    markLayout->addWidget(number);
    // The two labels are read out as one accessible name.
    mark->setAccessibleName(QStringLiteral("v" MIRTAVEL_VERSION));
    toolbar->addWidget(mark);
    toolbar->addAction(exit);
}

void MainActions::nameAll()
{
    // Each pair is an object and its number in the text table. exit and popupExit share one
    // number, so both items read alike.
    const std::array<std::pair<QMenu*, int>, 2> titles{{{fileMenu, 101}, {helpMenu, 113}}};
    for (const auto& [menu, number] : titles)
        menu->setTitle(text(number));
    const std::array<std::pair<QAction*, int>, 13> captions{{{settings, 102},
                                                             {standBy, 103},
                                                             {exit, 104},
                                                             {add, 105},
                                                             {remove, 106},
                                                             {edit, 107},
                                                             {startNow, 108},
                                                             {log, 109},
                                                             {restore, 416},
                                                             {helpContents, 114},
                                                             {about, 115},
                                                             {open, 120},
                                                             {popupExit, 104}}};
    for (const auto& [action, number] : captions) {
        const QString caption = text(number);
        action->setText(caption);
        // Tooltips drop the mnemonic marker that captions carry for keyboard access.
        action->setToolTip(withoutMnemonic(caption));
    }
    // Picture buttons are named by their tooltips.
    for (QAction* action : {add, remove, log, startNow, standBy, settings, exit}) {
        if (QWidget* button = toolbar->widgetForAction(action))
            button->setAccessibleName(action->toolTip());
    }
}

void MainActions::markLanguage(bool isEnglish)
{
    english->setChecked(isEnglish);
    portuguese->setChecked(!isEnglish);
}

} // namespace mirtavel::gui
