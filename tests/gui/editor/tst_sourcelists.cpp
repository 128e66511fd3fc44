/*
 * Qt Test cases drive the editor's sources page, with its save list and exception list, through
 * its buttons and keys, while scripted dialogs stand in for pickers and message boxes. Each test
 * gets a fresh EditorFixture and editor from init, which also moves the editor on with next().
 * Cleanup destroys the editor and then fails the test if the fixture's dialogs recorded anything
 * unexpected. Tests queue picker results and answers on the fixture's dialogs before a click, then
 * check what was asked and what the lists hold.
 */
#include "EditorFixture.h"
#include "gui/editor/FileTypes.h"
#include "gui/editor/FrmAddExt.h"
#include "gui/editor/SourceListView.h"
#include "gui/editor/SourcesPage.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace mirtavel;
using namespace mirtavel::gui;

class TestSourceLists : public QObject
{
    Q_OBJECT

private:
    // Owns the fixture; init builds a new one for each test, so queued answers never carry over.
    std::unique_ptr<EditorFixture> f;
    // Destroyed in cleanup before the unexpected-dialog check, so any dialog raised while it
    // closes is counted too.
    std::unique_ptr<FrmBackUp> editor;

    // Valid only between init and cleanup, while the editor exists.
    SourcesPage* page() const { return editor->sources(); }
    QPushButton* button(const char* name) const
    {
        return page()->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QLineEdit* exceptionBox() const { return page()->findChild<QLineEdit*>("exceptionBox"); }
    // Adds folder sources "/srv/s0", "/srv/s1", … with distinct paths, so none is refused as a
    // duplicate; fill(20) alone reaches the limit the full-list tests rely on.
    void fill(int count)
    {
        for (int i = 0; i < count; ++i)
            page()->AdBK(QStringLiteral("/srv/s%1").arg(i), "folder");
    }

private slots:
    void init()
    {
        // Set before the fixture and editor are built, so they come up in English.
        setDefaultLang(kEnglish);
        f = std::make_unique<EditorFixture>();
        editor = f->open();
        // After this the editor stands on page 1, which exceptionsAreTypedInCapitals later checks
        // is unchanged.
        editor->next();
    }
    void cleanup()
    {
        editor.reset();
        // Runs after the editor is gone, so dialogs raised while it was destroyed are included.
        QVERIFY2(f->dialogs.unexpected.isEmpty(), qPrintable(f->dialogs.unexpected.join('\n')));
    }

    // Each row names the add button, the path the scripted picker returns, the text the list must
    // show, the kind, and the ResText id expected in the kind column; the file row shows that
    // surrounding blanks are trimmed.
    void addButtonsAddTheirKind_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("kindName");
        QTest::newRow("folder") << "addFolder"
                                << "/home/tester/Photos"
                                << "/home/tester/Photos"
                                << "folder" << 198;
        QTest::newRow("file") << "addFile"
                              << " /home/tester/a.txt "
                              << "/home/tester/a.txt"
                              << "file" << 197;
    }
    void addButtonsAddTheirKind()
    {
        QFETCH(QString, button);
        QFETCH(QString, chosen);
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QFETCH(int, kindName);
        (kind == "folder" ? f->dialogs.folders : f->dialogs.files).push_back(chosen);
        click(this->button(button.toLatin1().constData()));
        QCOMPARE(page()->sources(), (QList<SourceEntry>{SourceEntry{text, kind}}));
        QCOMPARE(page()->saveList()->topLevelItem(0)->text(1), ResText(kindName));
        // Both pickers start in the user's home, never where the program runs.
        QCOMPARE(f->dialogs.startFolders, QStringList{f->platform.home});
        // Cancelled: nothing added.
        (kind == "folder" ? f->dialogs.folders : f->dialogs.files).push_back(QString());
        click(this->button(button.toLatin1().constData()));
        QCOMPARE(page()->sourceCount(), 1);
    }

    void duplicatesAreRefused()
    {
        page()->AdBK("/srv/data", "folder");
        // Two messages are expected: one from the refused AdBK call and one from the refused
        // folder picker.
        f->expectMessages(2);
        // The same path with another kind is still a duplicate, so AdBK returns false.
        QVERIFY(!page()->AdBK("/srv/data", "file"));
        f->dialogs.folders.push_back("/srv/data");
        click(button("addFolder"));
        QCOMPARE(f->dialogs.asked.size(), std::size_t(2));
        QCOMPARE(f->dialogs.asked.back().text, ResText(209));
        QCOMPARE(f->dialogs.asked.back().icon, QMessageBox::Warning);
        QCOMPARE(page()->sourceCount(), 1);
        // Paths differ by letter case on this system; the same text may stand
        // in both lists.
        QVERIFY(page()->AdBK("/srv/DATA", "folder"));
        QVERIFY(page()->AdEX("/srv/data"));
    }

    void aFullSaveListOpensNoPicker_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("folder") << "addFolder";
        QTest::newRow("file") << "addFile";
        QTest::newRow("extension") << "addExtension";
    }
    // With 20 entries, each add button shows ResText(201) with no icon and adds nothing; no path
    // is queued, so the count shows no picker added anything.
    void aFullSaveListOpensNoPicker()
    {
        QFETCH(QString, button);
        fill(20);
        f->expectMessages(1);
        click(this->button(button.toLatin1().constData()));
        QCOMPARE(f->dialogs.asked.back().text, ResText(201));
        QCOMPARE(f->dialogs.asked.back().icon, QMessageBox::NoIcon);
        QCOMPARE(page()->sourceCount(), 20);
    }

    void exceptionsAreTypedInCapitals()
    {
        // Tab index 1 holds the exception list and its box.
        editor->sources()->tabs()->setCurrentIndex(1);
        QLineEdit* box = exceptionBox();
        // The box starts out holding "tmp".
        QCOMPARE(box->text(), "tmp");
        box->setFocus();
        // Return adds the box's text upper-cased, empties the box, and leaves the add button
        // disabled.
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(page()->exceptions(), QStringList{"TMP"});
        QCOMPARE(box->text(), QString());
        QVERIFY(!button("addException")->isEnabled());
        QTest::keyClick(box, Qt::Key_Return); // empty: nothing
        // Five letters are typed but four stay: the box takes at most four characters.
        QTest::keyClicks(box, "pdfxx");
        QCOMPARE(box->text(), "pdfx");
        box->setText("pdf");
        QVERIFY(button("addException")->isEnabled());
        click(button("addException"));
        QCOMPARE(page()->exceptions(), (QStringList{"TMP", "PDF"}));
        // The second row's type column is TipodoFile of the upper-cased extension.
        QCOMPARE(page()->exceptionList()->topLevelItem(1)->text(1), TipodoFile("PDF"));
        // Adding with Return does not move the editor off its page.
        QCOMPARE(editor->currentPage(), 1);
        // The same extension in other letters is the same exception.
        f->expectMessages(1);
        QVERIFY(!page()->AdEX("tmp"));
        QCOMPARE(f->dialogs.asked.back().text, ResText(209));
    }

    void aTwentyFirstExceptionIsRefused()
    {
        // Exceptions E0 to E19 fill the list to its 20 entries.
        for (int i = 0; i < 20; ++i)
            page()->AdEX(QStringLiteral("E%1").arg(i));
        exceptionBox()->setText("new");
        f->expectMessages(1);
        click(button("addException"));
        QCOMPARE(f->dialogs.asked.back().text, ResText(201));
        QCOMPARE(page()->exceptions().size(), 20);
    }

    // A known extension gives a description, while an unknown or empty one gives an empty string;
    // the lookup leaves no file in the fixture's folder.
    void fileTypesComeFromTheMimeDatabase()
    {
        QVERIFY(!TipodoFile("pdf").isEmpty());
        QCOMPARE(TipodoFile("zzqx"), QString());
        QCOMPARE(TipodoFile(QString()), QString());
        QCOMPARE(QDir(f->folder.path()).entryList(QDir::Files), QStringList());
    }

    // For each list: Yes removes the selected "B", No keeps all three, and with no selection all
    // three stay even though Yes is queued.
    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("exceptions");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("left");
        const QStringList all{"A", "B", "C"};
        for (bool exceptions : {false, true}) {
            const char* list = exceptions ? "exceptions" : "sources";
            QTest::addRow("%s: yes", list)
                << exceptions << 1 << int(QMessageBox::Yes) << QStringList{"A", "C"};
            QTest::addRow("%s: no", list) << exceptions << 1 << int(QMessageBox::No) << all;
            QTest::addRow("%s: none selected", list)
                << exceptions << -1 << int(QMessageBox::Yes) << all;
        }
    }
    void deleteAsksFirst()
    {
        QFETCH(bool, exceptions);
        QFETCH(int, selected);
        QFETCH(int, answer);
        QFETCH(QStringList, left);
        SourceListView* list = exceptions ? page()->exceptionList() : page()->saveList();
        for (const QString& entry : QStringList{"A", "B", "C"})
            exceptions ? page()->AdEX(entry) : page()->AdBK(entry, "file");
        // Starts with no selection, so only the row the data names is selected.
        list->clearSelection();
        if (selected >= 0)
            list->topLevelItem(selected)->setSelected(true);
        f->dialogs.answers.push_back(QMessageBox::StandardButton(answer));
        // Shows the tab of the list under test before its delete button is clicked.
        editor->sources()->tabs()->setCurrentIndex(exceptions ? 1 : 0);
        click(button(exceptions ? "deleteException" : "deleteSource"));
        // The question is asked in every row, including the one with nothing selected.
        QCOMPARE(f->dialogs.asked.back().text, ResText(292));
        QCOMPARE(f->dialogs.asked.back().icon, QMessageBox::Question);
        QCOMPARE(list->keys(), left);
    }

    void addExtensionDialogAddsUntilClosed()
    {
        // The dialog works on the page and the fixture's dialogs, starts at "/home/tester", and
        // has the editor as parent.
        FrmAddExt dialog(*page(), f->dialogs, "/home/tester", editor.get());
        dialog.show();
        QCOMPARE(dialog.windowTitle(), ResText(156));
        QCOMPARE(dialog.baseFolderBox()->text(), "/home/tester");
        QVERIFY(dialog.baseFolderBox()->isReadOnly());
        // It shows as read-only: not the colour of a box to type in.
        QCOMPARE(dialog.baseFolderBox()->palette().color(QPalette::Base),
                 dialog.palette().color(QPalette::Window));
        QCOMPARE(dialog.extensionBox()->text(), "doc");
        QCOMPARE(dialog.closeButton()->text(), ResText(216));

        f->expectMessages(1);
        click(dialog.okButton());
        QCOMPARE(f->dialogs.asked.back().text, ResText(221));
        QCOMPARE(page()->sources(), (QList<SourceEntry>{SourceEntry{"/home/tester/*.doc", "ext"}}));
        QCOMPARE(page()->saveList()->topLevelItem(0)->text(1), ResText(199));
        QCOMPARE(dialog.closeButton()->text(), ResText(222));
        QCOMPARE(dialog.extensionBox()->selectedText(), "doc");
        QVERIFY(dialog.isVisible());

        f->expectMessages(1);
        click(dialog.okButton()); // the same again
        QCOMPARE(f->dialogs.asked.back().text, ResText(209));

        // The folder chooser returns "/", which becomes the base; the cancel queued next leaves it
        // unchanged.
        f->dialogs.folders.push_back("/");
        click(dialog.findChild<QAbstractButton*>("chooseBaseFolder"));
        QCOMPARE(dialog.baseFolderBox()->text(), "/");
        f->dialogs.folders.push_back(QString());
        click(dialog.findChild<QAbstractButton*>("chooseBaseFolder"));
        QCOMPARE(dialog.baseFolderBox()->text(), "/");
        // "Odt" keeps its letters: unlike exceptions, extension sources are not upper-cased.
        dialog.extensionBox()->setText("Odt");
        f->expectMessages(1);
        QTest::keyClick(dialog.extensionBox(), Qt::Key_Return);
        QCOMPARE(page()->sources().last(), (SourceEntry{"/*.Odt", "ext"}));

        dialog.extensionBox()->clear();
        click(dialog.okButton()); // nothing to add, nothing said
        // Two entries are already listed ("*.doc" and "*.Odt"), so 18 more make 20, and the next
        // OK is refused with ResText(201).
        fill(18);
        dialog.extensionBox()->setText("xls");
        f->expectMessages(1);
        click(dialog.okButton());
        QCOMPARE(f->dialogs.asked.back().text, ResText(201));
        QCOMPARE(page()->sourceCount(), 20);
        click(dialog.closeButton());
        QVERIFY(!dialog.isVisible());
    }

    void addExtensionOpensTheDialogAtHome()
    {
        QString shownBase;
        // A zero-delay timer fires inside the modal dialog's event loop; it reads the base folder
        // and rejects the dialog so that click returns.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<FrmAddExt*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            shownBase = dialog->baseFolderBox()->text();
            dialog->reject();
        });
        click(button("addExtension"));
        QCOMPARE(shownBase, f->platform.home);
    }
};

QTEST_MAIN(TestSourceLists)
#include "tst_sourcelists.moc"
