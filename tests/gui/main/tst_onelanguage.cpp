// Every window speaks the language in force, Qt's own dialogs included, and
// no column cuts its heading.
#include "GuiFixture.h"
#include "JobTexts.h"
#include "core/log/LogMe.h"
#include "core/text/Texts.h"
#include "gui/about/AboutBox.h"
#include "gui/about/HelpWindow.h"
#include "gui/about/SystemInfoWindow.h"
#include "gui/about/SystemReport.h"
#include "gui/editor/FrmBackUp.h"
#include "gui/log/FrmLOGView.h"
#include "gui/main/JobGrid.h"
#include "gui/main/MainActions.h"
#include "gui/main/MainWindow.h"
#include "gui/restore/FrmRestaura.h"
#include "gui/runtime/ShutdownWindow.h"
#include "gui/settings/FrmConfig.h"
#include "gui/widgets/QtTranslations.h"

#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace mirtavel;
using namespace mirtavel::gui;

namespace {

// Words only one of the two languages uses, as whole words, case counted. The
// captions that are the same in both ("BackUps", "Stand by", "Language /
// Idioma", "English", "Português") use none of them.
const QStringList kPortugueseWords{
    "Sair",     "Restaurar", "Arquivo",   "arquivos", "Cancelar",      "Fechar",  "Salvar",
    "Procurar", "Ajuda",     "Excluir",   "Incluir",  "Configurar",    "Extrair", "Mensagem",
    "Pasta",    "Nome",      "Sim",       "Senha",    "Conteúdo",      "Sobre",   "Próximo",
    "Último",   "Hora",      "Ativo",     "Abrir",    "Imprimir",      "Limpar",  "Testar",
    "Retornar", "Avançar",   "Escolha",   "Desligar", "Informações",   "sistema", "Tipo",
    "Guia",     "Versão",    "Bem",       "Vindo",    "Configurações", "você",    "para",
    "Procurar", "Histórico", "Selecionar"};
// The English counterpart of the list above, matched the same way; it is searched for in
// Portuguese windows and in Qt's own dialogs once they are switched to Portuguese.
const QStringList kEnglishWords{
    "Exit",   "Restore", "File",     "files",    "Cancel",   "Close",   "Save",     "Browse",
    "Help",   "Delete",  "Settings", "System",   "Info",     "Extract", "Message",  "Date",
    "Folder", "Name",    "Yes",      "Password", "Contents", "About",   "Next",     "Last",
    "Time",   "Active",  "Open",     "Print",    "Clear",    "Test",    "Previous", "Select",
    "Shut",   "Type",    "Guide",    "Version",  "Welcome",  "the",     "and",      "you",
    "Look",   "Choose",  "Directory"};

// Walks the accessibility tree depth first and appends every node's name and description, so texts
// on hidden pages and in item views are included.
void collectAccessible(QAccessibleInterface* node, QStringList& texts, int depth)
{
    // A null interface ends the branch, and the depth cap of 64 bounds the recursion if a tree is
    // unexpectedly deep or cyclic.
    if (!node || depth > 64)
        return;
    // Empty names or descriptions are appended too; they contain no letters, so they never produce
    // a match later.
    texts << node->text(QAccessible::Name) << node->text(QAccessible::Description);
    for (int i = 0; i < node->childCount(); ++i)
        collectAccessible(node->child(i), texts, depth + 1);
}

// What a person or a screen reader meets in a window: accessible names and
// descriptions of the whole tree (hidden pages too), the caption, every menu's
// items and every tooltip.
QStringList windowTexts(QWidget* window)
{
    // The caption goes in first, so a foreign word in the title is reported like any other text.
    QStringList texts{window->windowTitle()};
    collectAccessible(QAccessible::queryAccessibleInterface(window), texts, 0);
    // Menus are found as descendants whatever their visibility, and each contributes its title
    // plus every action's text and tooltip.
    for (const QMenu* menu : window->findChildren<QMenu*>()) {
        texts << menu->title();
        for (const QAction* action : menu->actions())
            texts << action->text() << action->toolTip();
    }
    // Tooltips are gathered from every descendant widget, hidden ones included, because the
    // accessibility walk does not read them.
    for (const QWidget* widget : window->findChildren<QWidget*>())
        texts << widget->toolTip();
    return texts;
}

// Splits each text into runs of letters and reports each run that is on the foreign list, together
// with the whole text it came from. For example, with the Portuguese list, "&Arquivo de log"
// becomes "Arquivo de log" and yields one entry: Arquivo in "&Arquivo de log".
QStringList foreignWords(const QStringList& texts, const QStringList& foreign)
{
    // \p{L}+ keeps accented letters inside a word, so "Próximo" stays one word, while digits,
    // spaces and punctuation end it; the expression is static so it is compiled only once.
    static const QRegularExpression kWord(QStringLiteral("\\p{L}+"));
    QStringList found;
    for (const QString& text : texts) {
        // Ampersands are removed first, because a mnemonic marker such as "Can&cel" would
        // otherwise split "Cancel" into two runs that match nothing.
        auto words = kWord.globalMatch(QString(text).remove(QLatin1Char('&')));
        while (words.hasNext()) {
            const QString word = words.next().captured();
            // The match is exact and case sensitive, so "Files" and "file" do not match "File".
            if (foreign.contains(word))
                found << word + QStringLiteral(" in \"") + text + QLatin1Char('"');
        }
    }
    // A word that occurs several times in the same text is reported only once.
    found.removeDuplicates();
    return found;
}

// Every visible column of every list of the window is as wide as its heading.
QStringList cutHeadings(QWidget* window)
{
    QStringList cut;
    // Each header view in the window is checked, including those inside tables on tabs that are
    // not shown.
    for (const QHeaderView* header : window->findChildren<QHeaderView*>()) {
        // Only column headings matter; row headers and hidden headers are skipped.
        if (header->orientation() != Qt::Horizontal || header->isHidden())
            continue;
        for (int c = 0; c < header->count(); ++c) {
            if (header->isSectionHidden(c) || c == header->count() - 1)
                continue; // the last section may stretch into whatever is left
            // A section narrower than its size hint shows its heading elided. For example, a width
            // of 60 against a hint of 84 reports that column's heading text.
            if (header->sectionSize(c) < header->sectionSizeHint(c))
                cut << header->model()->headerData(c, Qt::Horizontal).toString();
        }
    }
    return cut;
}

} // namespace

// Each private slot runs as its own test; cleanup runs after every one of them and after every
// data row.
class TestOneLanguage : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Restores English in Qt and leaves the language unchosen, so the next test starts from
        // the same state whatever this one switched to.
        followLanguageInQt(kEnglish);
        setDefaultLang(kLanguageNotChosen);
    }

    // Qt's words follow the language: a message box's buttons, a file dialog.
    void qtDialogsFollowTheLanguage()
    {
        QVERIFY(followLanguageInQt(kPortuguese));
        QVERIFY(followLanguageInQt(kPortuguese)); // once is enough
        {
            // The button texts of a standard message box come from Qt's translations, so they show
            // whether Portuguese is loaded.
            QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"),
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Sim"));
            QCOMPARE(box.button(QMessageBox::No)->text(), QString::fromUtf8("&Não"));
            QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancelar"));
            // An empty directory keeps file names, which could contain any word, out of the
            // collected texts.
            QTemporaryDir empty;
            QFileDialog dialog(nullptr, QString(), empty.path());
            // Only a non-native dialog has Qt widgets and an accessibility tree that windowTexts
            // can search.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            const QStringList texts = windowTexts(&dialog);
            QVERIFY2(foreignWords(texts, kEnglishWords).isEmpty(),
                     qPrintable(foreignWords(texts, kEnglishWords).join(QLatin1Char('\n'))));
        }
        // Switching back must restore Qt's English texts as well, not just stop adding Portuguese
        // ones.
        QVERIFY(followLanguageInQt(kEnglish));
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
    }

    void noWordOfTheOtherLanguage_data()
    {
        // "first" is the language the program starts in and "language" is the one it is switched
        // to, so each row starts in the opposite language.
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("language");
        QTest::newRow("English") << int(kPortuguese) << int(kEnglish);
        QTest::newRow("Portuguese") << int(kEnglish) << int(kPortuguese);
    }
    // The windows that stay open follow a switch; the others open in the new
    // language. None shows a word of the other one, and no column cuts its heading.
    void noWordOfTheOtherLanguage()
    {
        QFETCH(int, first);
        QFETCH(int, language);
        const auto offset = static_cast<std::int16_t>(language);
        // The words searched for are those of the language being left.
        const QStringList& foreign = offset == kEnglish ? kPortugueseWords : kEnglishWords;
        GuiFixture f;
        f.chooseLanguage(static_cast<std::int16_t>(first));
        QVERIFY(f.writeJob(QStringLiteral("Docs"), JobText{QStringLiteral("Docs")}.text()));
        setDefaultLang(static_cast<std::int16_t>(first));
        // One error entry is written to the Docs job's log so that the log viewer has content to
        // load and translate.
        LogMe log(f.home, f.clock);
        log.LOGLevelAtual = 2;
        QVERIFY(log.SaveToLog(QStringLiteral("x"), QStringLiteral("Docs"), kLogError));

        MainWindow window(f.services);
        window.startUp();
        window.show();
        window.actions().helpContents->trigger();
        window.openLogViewer(window.logPathOf(QStringLiteral("Docs")));
        // The log viewer opens as a top-level window rather than a child of the main window, so it
        // is found among the application's top-level widgets.
        auto* viewer = [] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* found = qobject_cast<FrmLOGView*>(top))
                    return found;
            }
            return static_cast<FrmLOGView*>(nullptr);
        }();
        QVERIFY(viewer);
        QSignalSpy loaded(viewer, &FrmLOGView::logLoaded);
        // The test waits up to 30 seconds for the log to finish loading, so the loaded content is
        // also checked after the switch.
        QVERIFY(loaded.count() > 0 || loaded.wait(30000));
        (offset == kEnglish ? window.actions().english : window.actions().portuguese)->trigger();

        // These windows are built after the switch, so they must open directly in the new
        // language.
        AboutBox about(f.files);
        SystemInfoWindow info(systemReport(gatherSystemFacts(f.files)));
        FrmConfig settings(f.dialogs, f.settings, f.autoStart,
                           StartCommand{{QStringLiteral("/usr/bin/x")}}, f.transport, f.tasks);
        FrmRestaura restore(f.dialogs, f.settings, f.home, f.files);
        const EditorServices editorServices{f.files, f.dialogs, f.clock, f.editorPlatform};
        FrmBackUp editor(QString(), editorServices);
        ShutdownWindow shutdown(f.tickers.factory()(1000));
        // Help contents was opened as a child of the main window, so it is looked up there.
        auto* help = window.findChild<HelpWindow*>();
        QVERIFY(help);
        const QList<QWidget*> windows{&window,   help,     viewer,  &about,   &info,
                                      &settings, &restore, &editor, &shutdown};
        for (QWidget* shown : windows) {
            // Each window is shown before it is checked; a failure names the window by its object
            // name, followed by the offending words or cut headings.
            shown->show();
            const QStringList found = foreignWords(windowTexts(shown), foreign);
            QVERIFY2(found.isEmpty(), qPrintable(shown->objectName() + QLatin1Char(' ') +
                                                 found.join(QLatin1Char('\n'))));
            const QStringList cut = cutHeadings(shown);
            QVERIFY2(cut.isEmpty(), qPrintable(shown->objectName() + QStringLiteral(": ") +
                                               cut.join(QLatin1Char(' '))));
        }
        // The viewer is the only checked window that is neither on this stack nor a child of the
        // main window, so it is closed explicitly.
        viewer->close();
    }
};

// Creates the application and runs every private slot, each data row separately.
QTEST_MAIN(TestOneLanguage)
#include "tst_onelanguage.moc"
