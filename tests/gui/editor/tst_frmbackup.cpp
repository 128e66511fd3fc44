/*
 * Tests the backup job editor dialog, FrmBackUp, by driving its pages, buttons and fields and
 * checking what it shows, which pages it moves to and which message boxes it raises. Each test
 * gets a fresh EditorFixture from init(). The tests open an editor through it, queue answers for
 * file dialogs, and set up drives, a Windows folder and a home folder. The fixture records every
 * message box in dialogs.asked, and cleanup() fails any test that raised one it did not first
 * announce with expectMessages(). Three helpers support the tests: one walks the pages, one checks
 * accessible names, and one reads the save list's texts.
 */
#include "EditorFixture.h"
#include "gui/editor/EditorPages.h"
#include "gui/editor/FrmAddExt.h"
#include "gui/editor/SourceListView.h"
#include "gui/editor/SourcesPage.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

using namespace mirtavel;
using namespace mirtavel::gui;

namespace {

// Calls next or back on the editor count times and records currentPage() after each call. A step
// that cannot move shows up as a repeated page. For a ZIP job, six next() calls from page 0 give
// {1,2,3,4,5,5}.
QList<int> pagesVisited(FrmBackUp& editor, void (FrmBackUp::*step)(), int count)
{
    QList<int> pages;
    for (int i = 0; i < count; ++i) {
        (editor.*step)();
        pages << editor.currentPage();
    }
    return pages;
}

// Checks that each control a person can reach has a name without access-key
// marks, a button its caption; returns how many there are.
int namedControls(const QWidget& window)
{
    int named = 0;
    // findChildren searches recursively, so controls on every page are checked, whether that page
    // is showing or not.
    for (QWidget* control : window.findChildren<QWidget*>()) {
        // Buttons of every kind (push, check, radio, tool), line edits, combo boxes, sliders,
        // plain text edits and tree widgets count as controls a person operates.
        const bool interactive =
            qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control) ||
            qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractSlider*>(control) ||
            qobject_cast<QPlainTextEdit*>(control) || qobject_cast<QTreeWidget*>(control);
        // Controls that cannot take keyboard focus are skipped, as are scroll bars (which are
        // sliders) and anything whose parent is a combo box. parent() cannot be null here, because
        // findChildren returns only descendants of the window.
        if (!interactive || control->focusPolicy() == Qt::NoFocus ||
            control->inherits("QScrollBar") || control->parent()->inherits("QComboBox"))
            continue;
        const QString name = control->accessibleName();
        // An '&' left in the name means the caption's access-key mark was copied in. The first bad
        // control is logged and -1 is returned, so any count the caller expects fails.
        if (name.isEmpty() || name.contains('&')) {
            qWarning() << control->objectName() << "is named" << name;
            return -1;
        }
        auto* button = qobject_cast<QAbstractButton*>(control);
        // A button with a caption must be named by that caption with its '&' marks removed and its
        // edges trimmed. For example, "&Next " must be named "Next".
        if (button && !button->text().isEmpty() &&
            name != QString(button->text()).remove('&').trimmed()) {
            qWarning() << name << "is not the caption" << button->text();
            return -1;
        }
        // A control is counted only after it passes every check above.
        ++named;
    }
    return named;
}

// Returns the save list's keys(). The preset and accessibility tests compare these texts with
// expected paths, in order.
QStringList sourceTexts(const FrmBackUp& editor)
{
    return editor.sources()->saveList()->keys();
}

} // namespace

// Each private slot is one test, and a slot ending in _data supplies its rows. Qt Test runs init()
// before each test and cleanup() after it.
class TestFrmBackUp : public QObject
{
    Q_OBJECT

private:
    // Rebuilt for every test, so recorded dialogs, queued answers, platform data and written files
    // never leak from one test into the next.
    std::unique_ptr<EditorFixture> f;

private slots:
    void init()
    {
        // The language is reset to English before the fixture is built, because some data rows
        // switch to Portuguese before they open an editor.
        setDefaultLang(kEnglish);
        f = std::make_unique<EditorFixture>();
    }
    void cleanup()
    {
        // Any message box not announced with expectMessages() fails the test, and all of their
        // texts are joined into the failure message.
        QVERIFY2(f->dialogs.unexpected.isEmpty(), qPrintable(f->dialogs.unexpected.join('\n')));
    }

    void newJobOpensOnTheFirstPageWithDefaults_data()
    {
        QTest::addColumn<qint16>("language");
        QTest::addColumn<QString>("name");
        // The expected default job name depends on the interface language.
        QTest::newRow("English") << kEnglish << "My backup";
        QTest::newRow("Portuguese") << kPortuguese << "Meu backup";
    }
    // Only Next shows on page 0, and the window title is "Backup : " followed by the default name.
    // Other defaults checked: the operation and start list at index 1, scheduling by time at
    // 12:00, and compression level 2 with its label bold.
    void newJobOpensOnTheFirstPageWithDefaults()
    {
        QFETCH(qint16, language);
        QFETCH(QString, name);
        setDefaultLang(language);
        auto editor = f->open();
        QCOMPARE(editor->currentPage(), 0);
        QVERIFY(editor->backButton()->isHidden());
        QVERIFY(editor->saveButton()->isHidden());
        QVERIFY(editor->nextButton()->isVisible());
        QCOMPARE(editor->general()->nameBox->text(), name);
        QCOMPARE(editor->windowTitle(), "Backup : " + name);
        QVERIFY(editor->general()->presetList->isEnabled());
        QVERIFY(!editor->general()->nameBox->isReadOnly());
        // Index 1 of the operation list is the ZIP operation, as the rows of
        // pagesFollowTheOperation name it.
        QCOMPARE(editor->destination()->operationList->currentIndex(), 1);
        QCOMPARE(editor->schedule()->startList->currentIndex(), 1);
        QCOMPARE(editor->schedule()->timeBox->text(), "12:00");
        QVERIFY(editor->schedule()->byTime->isChecked());
        // Of the seven weekday boxes, indexes 0 and 6 start unticked and indexes 1 to 5 start
        // ticked.
        const QList<bool> ticked{false, true, true, true, true, true, false};
        for (int day = 0; day < 7; ++day)
            QCOMPARE(editor->schedule()->weekdays[day]->isChecked(), ticked[day]);
        QVERIFY(editor->advanced()->logLevels[1]->isChecked());
        QCOMPARE(editor->zipOptions()->levelSlider->value(), 2);
        for (int level = 0; level < 4; ++level)
            QCOMPARE(editor->zipOptions()->levelLabels[level]->font().bold(), level == 2);
        // hasFocus() is only true inside the active window, so the test waits for activation
        // before checking where the focus starts.
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        QVERIFY(editor->general()->nameBox->hasFocus());
    }

    void titleFollowsTheName()
    {
        auto editor = f->open();
        editor->general()->nameBox->clear();
        // The title follows the name box while the user types, not only when the box loses focus.
        QTest::keyClicks(editor->general()->nameBox, "Fotos");
        QCOMPARE(editor->windowTitle(), "Backup : Fotos");
    }

    void pagesFollowTheOperation_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QList<int>>("forward");
        QTest::addColumn<QList<int>>("backward");
        // Page 3 holds the ZIP options, so a copy goes 0→1→2→4→5, and a further Next stays on 5.
        // Going back mirrors this and stops at 0.
        QTest::newRow("copy skips the ZIP options")
            << 0 << QList<int>{1, 2, 4, 5, 5} << QList<int>{4, 2, 1, 0, 0};
        QTest::newRow("ZIP") << 1 << QList<int>{1, 2, 3, 4, 5, 5} << QList<int>{4, 3, 2, 1, 0, 0};
    }
    void pagesFollowTheOperation()
    {
        QFETCH(int, operation);
        QFETCH(QList<int>, forward);
        QFETCH(QList<int>, backward);
        auto editor = f->open();
        editor->destination()->operationList->setCurrentIndex(operation);
        // A destination is set first, because an empty one keeps Next on page 2.
        editor->destination()->destinationBox->setText("/srv/bk/");
        QCOMPARE(pagesVisited(*editor, &FrmBackUp::next, int(forward.size())), forward);
        QVERIFY(editor->saveButton()->isVisible());
        QVERIFY(editor->nextButton()->isHidden());
        // On the last page, Save replaces Next and becomes the default button, so Return saves.
        QCOMPARE(editor->saveButton()->isDefault(), true);
        QCOMPARE(pagesVisited(*editor, &FrmBackUp::back, int(backward.size())), backward);
        QVERIFY(editor->backButton()->isHidden());
    }

    void buttonsAreClickedAsAPersonWould()
    {
        auto editor = f->open();
        // Unlike most tests, which call next() and back() directly, this one goes through the
        // buttons themselves.
        click(editor->nextButton());
        QCOMPARE(editor->currentPage(), 1);
        QVERIFY(editor->backButton()->isVisible());
        click(editor->backButton());
        QCOMPARE(editor->currentPage(), 0);
        click(editor->cancelButton());
        QCOMPARE(editor->result(), int(QDialog::Rejected));
        // Cancelling leaves the fixture's file list empty, so no job was written.
        QVERIFY(f->files.list().isEmpty());
    }

    void defaultDestinationOnlyForACopyArrivingForward()
    {
        auto editor = f->open();
        QLineEdit* destination = editor->destination()->destinationBox;
        editor->next();
        // With the default ZIP operation, reaching page 2 leaves the destination empty.
        editor->next(); // ZIP: left empty
        QCOMPARE(destination->text(), QString());
        editor->destination()->operationList->setCurrentIndex(0);
        editor->back();
        editor->next();
        // After switching to copy and arriving at page 2 forward, the empty box gets the default
        // folder under the fixture's home, ending in a slash.
        QCOMPARE(destination->text(), "/home/tester/Documents/My Backups/");
        destination->setText("/elsewhere/");
        editor->back();
        editor->next(); // filled only when empty
        // A destination the user typed is kept when the page is reached again.
        QCOMPARE(destination->text(), "/elsewhere/");
    }

    void emptyDestinationStaysOnItsPage_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("copy") << 0;
        QTest::newRow("ZIP") << 1;
    }
    void emptyDestinationStaysOnItsPage()
    {
        QFETCH(int, operation);
        auto editor = f->open();
        editor->destination()->operationList->setCurrentIndex(operation);
        editor->next();
        editor->next();
        editor->destination()->destinationBox->clear();
        // Announces the one warning this step must raise, so cleanup() accepts it.
        f->expectMessages(1);
        editor->next();
        // An empty destination keeps the editor on page 2 for both operations.
        QCOMPARE(editor->currentPage(), 2);
        QCOMPARE(f->dialogs.asked.back().text, ResText(231));
        QCOMPARE(f->dialogs.asked.back().icon, QMessageBox::Warning);
    }

    void nameIsCheckedOnItsPage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("icon");
        QTest::addColumn<bool>("askedText212");
        // An empty or blank name gets an information box with text 212. Names with a slash or
        // backslash, "..", or a leading dot get a warning that quotes the name.
        QTest::newRow("empty") << "" << int(QMessageBox::Information) << true;
        QTest::newRow("blanks") << "   " << int(QMessageBox::Information) << true;
        QTest::newRow("slash") << "a/b" << int(QMessageBox::Warning) << false;
        QTest::newRow("backslash") << "a\\b" << int(QMessageBox::Warning) << false;
        QTest::newRow("dot dot") << ".." << int(QMessageBox::Warning) << false;
        QTest::newRow("hidden") << ".job" << int(QMessageBox::Warning) << false;
    }
    void nameIsCheckedOnItsPage()
    {
        QFETCH(QString, name);
        QFETCH(int, icon);
        QFETCH(bool, askedText212);
        auto editor = f->open();
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        editor->general()->nameBox->setText(name);
        // Focus is moved to a box on another page first, so the final check proves the editor puts
        // it back in the name box.
        editor->zipOptions()->passwordBox->setFocus();
        f->expectMessages(1);
        click(editor->nextButton());
        QCOMPARE(editor->currentPage(), 0);
        QCOMPARE(int(f->dialogs.asked.back().icon), icon);
        // Only the rows for an empty or blank name expect text 212. The others must quote the
        // rejected name instead.
        QCOMPARE(f->dialogs.asked.back().text == ResText(212), askedText212);
        if (!askedText212)
            QVERIFY(f->dialogs.asked.back().text.contains(name));
        QVERIFY(editor->general()->nameBox->hasFocus());
        // A refused name writes no job.
        QVERIFY(f->files.list().isEmpty());
    }

    void timeBoxIsReadWhenItLosesTheFocus_data()
    {
        QTest::addColumn<bool>("byTime");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Four digits gain a colon, "1230" becoming "12:30". A one-digit hour is kept as typed.
        // Letters, an impossible time such as "9999", and "24:00" all fall back to "12:00".
        QTest::newRow("four digits") << true << "1230"
                                     << "12:30";
        QTest::newRow("short hour") << true << "7:30"
                                    << "7:30";
        QTest::newRow("letters") << true << "abc"
                                 << "12:00";
        QTest::newRow("no such time") << true << "9999"
                                      << "12:00";
        QTest::newRow("midnight is 0:00") << true << "24:00"
                                          << "12:00";
        // In interval mode, the time box is not read, so even "abc" stays.
        QTest::newRow("by interval") << false << "abc"
                                     << "abc";
    }
    void timeBoxIsReadWhenItLosesTheFocus()
    {
        QFETCH(bool, byTime);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        auto editor = f->open();
        // A destination lets the four next() calls pass page 2's check and land on the schedule
        // page, page 4.
        editor->destination()->destinationBox->setText("/srv/a.zip");
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        for (int page = 0; page < 4; ++page)
            editor->next();
        SchedulePage* schedule = editor->schedule();
        // Time mode is set explicitly so every row types into the box in that mode. The interval
        // row switches afterwards.
        schedule->byTime->setChecked(true);
        schedule->timeBox->setFocus();
        schedule->timeBox->clear();
        QTest::keyClicks(schedule->timeBox, typed);
        if (!byTime)
            schedule->byInterval->setChecked(true);
        // Moving the focus to the start list makes the time box lose focus, which is when its text
        // is read and rewritten.
        schedule->startList->setFocus();
        QCOMPARE(schedule->timeBox->text(), shown);
    }

    void scheduleGroupFollowsTheStartMode()
    {
        auto editor = f->open();
        SchedulePage* schedule = editor->schedule();
        // isHidden() reports only explicit hiding. That makes it usable on a page that is not
        // showing, where isVisible() would be false anyway.
        QVERIFY(!schedule->scheduleGroup->isHidden());
        QVERIFY(!schedule->timeBox->isHidden());
        QVERIFY(schedule->intervalList->isHidden());
        // Start mode 0 hides the whole schedule group, and mode 1 shows it again.
        schedule->startList->setCurrentIndex(0);
        QVERIFY(schedule->scheduleGroup->isHidden());
        schedule->startList->setCurrentIndex(1);
        QVERIFY(!schedule->scheduleGroup->isHidden());
        // The two radio buttons swap which of the time box and the interval list is shown.
        click(schedule->byInterval);
        QVERIFY(schedule->timeBox->isHidden());
        QVERIFY(!schedule->intervalList->isHidden());
        click(schedule->byTime);
        QVERIFY(!schedule->timeBox->isHidden());
        QVERIFY(schedule->intervalList->isHidden());
    }

    void sliderLabelsShowTheLevel()
    {
        auto editor = f->open();
        ZipOptionsPage* zip = editor->zipOptions();
        // The values are not in order, so a label left bold from the previous value would fail the
        // check.
        for (int level : {0, 3, 1}) {
            zip->levelSlider->setValue(level);
            for (int label = 0; label < 4; ++label)
                QCOMPARE(zip->levelLabels[label]->font().bold(), label == level);
        }
    }

    void tabsShowEitherList()
    {
        auto editor = f->open();
        editor->next();
        QTabWidget* tabs = editor->sources()->tabs();
        // The sources page opens on the save list tab. Choosing tab 1 shows the exception list and
        // hides the save list.
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(editor->sources()->saveList()->isVisible());
        tabs->setCurrentIndex(1);
        QVERIFY(editor->sources()->exceptionList()->isVisible());
        QVERIFY(!editor->sources()->saveList()->isVisible());
    }

    void presetsFillTheSaveList_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("kind");
        const QString windows = "/home/tester/.wine/drive_c/windows/";
        QTest::newRow("custom") << 0 << QStringList() << QString();
        // The registry and e-mail presets add an extension entry under the fixture's Windows
        // folder. Documents adds a folder under home. Whole computer adds a folder for each drive.
        QTest::newRow("registry") << 1 << QStringList{windows + "*.DAT"} << "ext";
        QTest::newRow("documents") << 2 << QStringList{"/home/tester/Documents"} << "folder";
        QTest::newRow("e-mail") << 3 << QStringList{windows + "*.dbx"} << "ext";
        QTest::newRow("whole computer") << 4 << QStringList{"/", "/data"} << "folder";
    }
    void presetsFillTheSaveList()
    {
        QFETCH(int, preset);
        QFETCH(QStringList, texts);
        QFETCH(QString, kind);
        auto editor = f->open();
        // This hand-added source must be gone after any preset, including custom.
        editor->sources()->AdBK("/by/hand", "folder");
        editor->destination()->destinationBox->setText("/kept/");
        // Each step down the list applies the preset under it.
        editor->general()->presetList->setFocus();
        for (int i = 0; i < preset; ++i)
            QTest::keyClick(editor->general()->presetList, Qt::Key_Down);
        // Pressing Down from index 0 never lands on 0, so for the custom row the activation is
        // emitted directly.
        if (preset == 0)
            emit editor->general()->presetList->activated(0);
        // For the custom row, the list ends up empty.
        QCOMPARE(sourceTexts(*editor), texts);
        // Every entry a preset leaves has that row's kind.
        for (const SourceEntry& entry : editor->sources()->sources())
            QCOMPARE(entry.kind, kind);
        // A preset changes only the sources. The name, destination and operation stay as they
        // were.
        QCOMPARE(editor->general()->nameBox->text(), "My backup");
        QCOMPARE(editor->destination()->destinationBox->text(), "/kept/");
        QCOMPARE(editor->destination()->operationList->currentIndex(), 1);
    }

    void presetNamesAJobWithoutName()
    {
        auto editor = f->open();
        editor->general()->nameBox->clear();
        editor->general()->presetList->setCurrentIndex(2);
        emit editor->general()->presetList->activated(2);
        // When the name box is empty, the documents preset also names the job, with text 149.
        QCOMPARE(editor->general()->nameBox->text(), ResText(149));
    }

    void presetsSayWhatIsMissing_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<int>("drives");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QStringList>("texts");
        // Without a Windows folder, the registry preset raises a critical box with text 223 and
        // still adds "*.DAT" without a folder. With no drives, the whole-computer preset shows
        // text 224. With 25 drives, it shows text 201.
        QTest::newRow("no Windows folder")
            << 1 << 2 << 223 << int(QMessageBox::Critical) << QStringList{"*.DAT"};
        QTest::newRow("no fixed drive")
            << 4 << 0 << 224 << int(QMessageBox::NoIcon) << QStringList();
        QTest::newRow("more drives than a job keeps")
            << 4 << 25 << 201 << int(QMessageBox::NoIcon) << QStringList();
    }
    void presetsSayWhatIsMissing()
    {
        QFETCH(int, preset);
        QFETCH(int, drives);
        QFETCH(int, shown);
        QFETCH(int, icon);
        QFETCH(QStringList, texts);
        // Both lists are cleared before the editor opens, and drives are added as "/d0", "/d1" and
        // so on.
        f->platform.windows.clear();
        f->platform.drives.clear();
        for (int i = 0; i < drives; ++i)
            f->platform.drives << QStringLiteral("/d%1").arg(i);
        auto editor = f->open();
        f->expectMessages(1);
        editor->general()->presetList->setCurrentIndex(preset);
        emit editor->general()->presetList->activated(preset);
        QCOMPARE(f->dialogs.asked.back().text, ResText(shown));
        QCOMPARE(int(f->dialogs.asked.back().icon), icon);
        if (drives > 20)
            QCOMPARE(sourceTexts(*editor), f->platform.drives.mid(0, 20));
        else
            QCOMPARE(sourceTexts(*editor), texts);
    }

    void browseSetsTheDestination_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("destination");
        QTest::newRow("folder") << 0 << "/srv/backups"
                                << "/srv/backups/";
        // A chosen folder gains a trailing slash unless it already ends in one, as "/" does. An
        // empty answer means the dialog was cancelled, and the old destination stays.
        QTest::newRow("root") << 0 << "/"
                              << "/";
        QTest::newRow("folder cancelled") << 0 << ""
                                          << "/before/";
        // An archive gains ".zip" unless it already ends in ".zip" in any case. Blanks around the
        // answer are trimmed, so "  /srv/a.Zip " gives "/srv/a.Zip".
        QTest::newRow("archive without extension") << 1 << "/srv/week"
                                                   << "/srv/week.zip";
        QTest::newRow("archive in capitals") << 1 << "/srv/WEEK.ZIP"
                                             << "/srv/WEEK.ZIP";
        QTest::newRow("archive with blanks") << 1 << "  /srv/a.Zip "
                                             << "/srv/a.Zip";
        QTest::newRow("archive cancelled") << 1 << ""
                                           << "/before/";
    }
    void browseSetsTheDestination()
    {
        QFETCH(int, operation);
        QFETCH(QString, chosen);
        QFETCH(QString, destination);
        auto editor = f->open();
        editor->destination()->operationList->setCurrentIndex(operation);
        editor->destination()->destinationBox->setText("/before/");
        (operation == 0 ? f->dialogs.folders : f->dialogs.saves).push_back(chosen);
        editor->next();
        editor->next();
        click(editor->destination()->browseButton);
        QCOMPARE(editor->destination()->destinationBox->text(), destination);
    }

    void destinationInsideASourceIsWarnedAbout_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("warned");
        // Sources in this test are a folder, an extension pattern under /srv/docs, and a single
        // file. A destination that is that folder or lies under it, or lies under the extension's
        // folder, is warned about. "/home/tester/data2/" is not inside "/home/tester/data", so the
        // check respects path boundaries.
        QTest::newRow("copy inside") << 0 << "/home/tester/data/bk/" << true;
        QTest::newRow("copy into the folder itself") << 0 << "/home/tester/data" << true;
        QTest::newRow("archive inside") << 1 << "/home/tester/data/b.zip" << true;
        QTest::newRow("beside") << 0 << "/home/tester/data2/" << false;
        QTest::newRow("under an extension's folder") << 0 << "/srv/docs/bk/" << true;
    }
    void destinationInsideASourceIsWarnedAbout()
    {
        QFETCH(int, operation);
        QFETCH(QString, destination);
        QFETCH(bool, warned);
        auto editor = f->open();
        editor->destination()->operationList->setCurrentIndex(operation);
        editor->sources()->AdBK("/home/tester/data", "folder");
        editor->sources()->AdBK("/srv/docs/*.odt", "ext");
        editor->sources()->AdBK("/srv/bk/notes.txt", "file");
        editor->next();
        editor->next();
        editor->destination()->destinationBox->setText(destination);
        if (warned)
            f->expectMessages(1);
        editor->next();
        // The warning does not hold the page. Next still moves on, to page 4 for a copy or page 3
        // for ZIP.
        QCOMPARE(editor->currentPage(), operation == 0 ? 4 : 3);
        // Exactly one box when warned, and none otherwise.
        QCOMPARE(f->dialogs.asked.size(), std::size_t(warned ? 1 : 0));
        if (warned)
            QCOMPARE(f->dialogs.asked.back().icon, QMessageBox::Warning);
    }

    void aPasswordTooShortToEncryptIsRefused_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("again"); // the password typed a second time
        QTest::addColumn<int>("page");
        QTest::newRow("none") << ""
                              << "" << 4;
        QTest::newRow("three characters") << "abc"
                                          << "abc" << 3;
        QTest::newRow("four characters") << "abcd"
                                         << "abcd" << 4;
        QTest::newRow("typed differently") << "abcd"
                                           << "abce" << 3;
        QTest::newRow("not typed again") << "abcd"
                                         << "" << 3;
    }
    void aPasswordTooShortToEncryptIsRefused()
    {
        QFETCH(QString, password);
        QFETCH(QString, again);
        QFETCH(int, page);
        auto editor = f->open();
        editor->destination()->destinationBox->setText("/srv/a.zip");
        // Three steps reach the ZIP options page, page 3, with the default ZIP operation. The
        // destination set above gets past page 2.
        for (int step = 0; step < 3; ++step)
            editor->next();
        QTest::keyClicks(editor->zipOptions()->passwordBox, password);
        QTest::keyClicks(editor->zipOptions()->confirmBox, again);
        if (page == 3)
            f->expectMessages(1);
        editor->next();
        QCOMPARE(editor->currentPage(), page);
        if (page == 3) {
            QCOMPARE(f->dialogs.asked.back().icon, QMessageBox::Warning);
            // A repetition that differs is typed again from nothing.
            if (password.size() >= 4)
                QCOMPARE(f->dialogs.asked.back().text, ResText(468));
            // For "abc" typed twice, the confirm box keeps its text, because there the refusal is
            // for length.
            QCOMPARE(editor->zipOptions()->confirmBox->text().isEmpty(), password != again);
        }
    }

    void passwordIsMaskedAndShownWhileHeld()
    {
        auto editor = f->open();
        ZipOptionsPage* zip = editor->zipOptions();
        QCOMPARE(zip->passwordBox->echoMode(), QLineEdit::Password);
        QCOMPARE(zip->confirmBox->echoMode(), QLineEdit::Password);
        // Holding the show button unmasks both boxes, and releasing it masks them again.
        QTest::mousePress(zip->showPassword, Qt::LeftButton);
        QCOMPARE(zip->passwordBox->echoMode(), QLineEdit::Normal);
        QCOMPARE(zip->confirmBox->echoMode(), QLineEdit::Normal);
        QTest::mouseRelease(zip->showPassword, Qt::LeftButton);
        QCOMPARE(zip->passwordBox->echoMode(), QLineEdit::Password);
        QCOMPARE(zip->confirmBox->echoMode(), QLineEdit::Password);
    }

    void commentStaysOneLineOfAtMost250()
    {
        auto editor = f->open();
        CommentBox* comment = editor->zipOptions()->commentBox;
        comment->clear();
        comment->setFocus();
        QTest::keyClicks(comment, "one");
        QTest::keyClick(comment, Qt::Key_Return);
        QTest::keyClicks(comment, "two");
        // Return inserts no line break, so "one" followed by "two" reads "onetwo".
        QCOMPARE(comment->toPlainText(), "onetwo");
        QGuiApplication::clipboard()->setText("a\nb\r\nc");
        comment->clear();
        comment->paste();
        // Each line break in pasted text becomes one space, including the two-character "\r\n".
        QCOMPARE(comment->toPlainText(), "a b c");
        comment->setPlainText(QString(300, 'x'));
        // Text set from code is also cut, to 250 of the 300 characters.
        QCOMPARE(comment->toPlainText().size(), 250);
    }

    void everyControlIsNamedByItsCaption_data()
    {
        QTest::addColumn<qint16>("language");
        QTest::newRow("English") << kEnglish;
        QTest::newRow("Portuguese") << kPortuguese;
    }
    void everyControlIsNamedByItsCaption()
    {
        QFETCH(qint16, language);
        setDefaultLang(language);
        auto editor = f->open();
        // More than 30 controls pass namedControls in each language. Controls on pages not shown
        // are included.
        QVERIFY(namedControls(*editor) > 30);
        QCOMPARE(editor->nextButton()->accessibleName(), ResText(143).remove('&'));
        // The add-extension dialog is built but not shown. Its five controls are still found,
        // because namedControls does not look at visibility.
        FrmAddExt addExt(*editor->sources(), f->dialogs, f->platform.home, editor.get());
        QCOMPARE(namedControls(addExt), 5);
        QCOMPARE(addExt.findChild<QWidget*>("chooseBaseFolder")->accessibleName(), ResText(214));
    }

    // Each page at the window's own size: no control is squeezed below what it
    // needs. The pictures are kept for a person to look at.
    void pagesGiveEveryControlItsRoom_data()
    {
        QTest::addColumn<qint16>("language");
        QTest::newRow("en") << kEnglish;
        QTest::newRow("pt") << kPortuguese;
    }
    void pagesGiveEveryControlItsRoom()
    {
        QFETCH(qint16, language);
        setDefaultLang(language);
        // The folder comes from a build-time macro and is created if it is missing, so the
        // screenshots below can be saved.
        const QString folder = QStringLiteral(MIRTAVEL_ARTIFACTS_DIR);
        QVERIFY(QDir().mkpath(folder));
        auto editor = f->open();
        // Entries are added so the lists have rows to lay out.
        editor->sources()->AdBK("/home/tester/Documents", "folder");
        editor->sources()->AdBK("/home/tester/*.odt", "ext");
        editor->sources()->AdEX("PDF");
        const QSize size = editor->size();
        for (int page = 0; page < 6; ++page) {
            editor->StepT(page);
            // Pending events are processed so layouts settle before any size is read.
            QCoreApplication::processEvents();
            // Changing pages must not resize the window.
            QCOMPARE(editor->size(), size);
            const auto controls = editor->findChildren<QWidget*>();
            for (QWidget* control : controls) {
                // Labels are left to the next loop, which checks only the word-wrapped ones,
                // against heightForWidth().
                if (!control->isVisible() || control->inherits("QScrollBar") ||
                    control->inherits("QHeaderView") || qobject_cast<QLabel*>(control))
                    continue;
                const QSize needed = control->minimumSizeHint();
                QVERIFY2(
                    control->width() >= needed.width() && control->height() >= needed.height(),
                    qPrintable(QStringLiteral("page %1: %2 %3")
                                   .arg(page)
                                   .arg(QString::fromLatin1(control->metaObject()->className()),
                                        control->objectName())));
            }
            for (QLabel* label : editor->findChildren<QLabel*>()) {
                if (label->isVisible() && label->wordWrap())
                    QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                             qPrintable(label->text()));
            }
            // Each page is saved as a picture named by page and data tag. For example, page 3 in
            // the "en" row becomes "page3-en.png".
            QVERIFY(editor->grab().save(QStringLiteral("%1/page%2-%3.png")
                                            .arg(folder)
                                            .arg(page)
                                            .arg(QString::fromLatin1(QTest::currentDataTag()))));
        }
        // Page 1 is the sources page. The add-extension dialog is then sized to its own hint
        // before it is captured as "add-extension-<tag>.png".
        editor->StepT(1);
        FrmAddExt addExt(*editor->sources(), f->dialogs, f->platform.home, editor.get());
        addExt.show();
        addExt.adjustSize();
        QVERIFY(addExt.grab().save(QStringLiteral("%1/add-extension-%2.png")
                                       .arg(folder, QString::fromLatin1(QTest::currentDataTag()))));
    }

    void listRowsAreExposed()
    {
        auto editor = f->open();
        editor->next();
        editor->sources()->AdBK("/home/tester/a", "folder");
        editor->sources()->AdBK("/home/tester/b.txt", "file");
        QCoreApplication::processEvents(); // the view lays its rows out
        QAccessibleInterface* list =
            QAccessible::queryAccessibleInterface(editor->sources()->saveList());
        QVERIFY(list);
        QAccessibleTableInterface* table = list->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 2);
        // Row 1 is the second entry added, so rows follow the order of insertion. Its second
        // column reads text 197 for the file entry.
        QCOMPARE(table->cellAt(1, 0)->text(QAccessible::Name), "/home/tester/b.txt");
        QCOMPARE(table->cellAt(1, 1)->text(QAccessible::Name), ResText(197));
    }
};

// QTEST_MAIN supplies main(), creating the application object that widget tests need and running
// each private slot with its _data rows. The .moc include below is needed because this Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(TestFrmBackUp)
#include "tst_frmbackup.moc"
