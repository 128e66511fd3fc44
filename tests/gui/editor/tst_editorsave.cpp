/*
 * Drives the backup-job editor FrmBackUp through an EditorFixture, which gives a job folder, a
 * clock, scripted dialogs, and reading and writing of job files. Each test opens an editor,
 * changes pages or fields, walks to the last page and saves, then reads the job file back and
 * compares it field by field. init builds a fresh fixture in English before every test and data
 * row. cleanup fails the test when the dialog script recorded anything unexpected. storedJob and
 * savedBack give an existing job and what saving it unchanged must write.
 */
#include "EditorFixture.h"
#include "TestFiles.h"
#include "gui/editor/EditorPages.h"
#include "gui/editor/SourceListView.h"
#include "gui/editor/SourcesPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

// Lets BackUpJob serve as a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(mirtavel::BackUpJob)

using namespace mirtavel;
using namespace mirtavel::gui;

namespace {

// Walks to the last page the way Next allows.
void walkToSave(FrmBackUp& editor)
{
    while (editor.currentPage() < FrmBackUp::kAdvancedPage) {
        const int before = editor.currentPage();
        click(editor.nextButton());
        // A Next that refuses to move would loop forever; QFAIL ends the walk and fails the test
        // instead.
        if (editor.currentPage() == before)
            QFAIL("Next did not move on");
    }
}

// A copy job with a password, an interval schedule, a run history, one source of each kind and two
// exclusions.
BackUpJob storedJob()
{
    BackUpJob job;
    job.Nome = "Docs";
    job.Tipo = 0;
    job.Senha = "s3cret";
    job.Comentario = "weekly";
    job.Destino = "/srv/bk/";
    job.ZIPLevel = 3;
    job.Desligar = 1;
    job.BIcon = 2;
    job.LOGLevel = 2;
    job.Manual = kFalse;
    job.ScheduleType = kTrue;
    job.ScheduleInterval = 2;
    job.Hora = SerialDateTime::fromTimeOfDay(QTime(7, 30, 15));
    job.Proximo = SerialDateTime::fromParts(QDate(2026, 3, 11), QTime(7, 30, 15));
    job.Ultimo = SerialDateTime::fromParts(QDate(2026, 3, 9), QTime(19, 30, 15));
    job.Dom = job.Qua = job.Sab = kTrue;
    job.Versions = 2;
    job.Local[0] = "/home/tester/Documents";
    job.LocalTipo[0] = "folder";
    job.Local[1] = "/home/tester/notes.txt";
    job.LocalTipo[1] = "file";
    job.Local[2] = "/home/tester/*.odt";
    job.LocalTipo[2] = "ext";
    job.LocalEX[0] = "TMP";
    job.LocalEX[1] = "BAK";
    return job;
}

// The stored job as the editor writes it back unchanged.
BackUpJob savedBack(BackUpJob job)
{
    // Saving resets the status icon by whether the job is manual (storedJob is not, so
    // kStateNotRunYet), and clears the last result and the log file.
    job.BIcon = job.Manual ? kStateManual : kStateNotRunYet;
    job.LastSitua = kFalse;
    job.LOGFile = QString();
    return job;
}

} // namespace

class TestEditorSave : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<EditorFixture> f;

    // Opens a new-job editor and runs change while it is on the first page. Two Next clicks reach
    // the destination page, where a ZIP destination is filled in if change left it empty. The
    // clock moves 90 s before saving, so opening time and saving time differ. The job is read back
    // under the trimmed name from the name box.
    BackUpJob saveNewJob(const std::function<void(FrmBackUp&)>& change = {})
    {
        auto editor = f->open();
        if (change)
            change(*editor);
        click(editor->nextButton());
        click(editor->nextButton());
        if (editor->destination()->destinationBox->text().isEmpty())
            editor->destination()->destinationBox->setText("/srv/bk/week.zip");
        walkToSave(*editor);
        f->clock.advanceSeconds(90); // saved a little after opening
        click(editor->saveButton());
        // Only a warning: the read below then fails to find the expected job, and the comparisons
        // report it.
        if (editor->result() != QDialog::Accepted)
            qWarning() << "not saved";
        return f->read(editor->general()->nameBox->text().trimmed());
    }

private slots:
    void init()
    {
        setDefaultLang(kEnglish);
        f = std::make_unique<EditorFixture>();
    }
    void cleanup()
    {
        QVERIFY2(f->dialogs.unexpected.isEmpty(), qPrintable(f->dialogs.unexpected.join('\n')));
    }

    // The comment carries the date the editor was opened, while the next run is the clock at
    // saving, 90 s later.
    void newJobWithDefaultsIsSavedFieldByField()
    {
        const QDateTime opened = f->clock.now();
        const BackUpJob job = saveNewJob();
        QCOMPARE(job.Nome, "My backup");
        QCOMPARE(job.Tipo, 1);
        QCOMPARE(job.Destino, "/srv/bk/week.zip");
        QCOMPARE(job.Manual, kFalse);
        QCOMPARE(job.BIcon, int(kStateNotRunYet));
        QCOMPARE(job.ScheduleType, kFalse);
        QCOMPARE(job.Hora, SerialDateTime::fromTimeOfDay(QTime(12, 0)));
        QCOMPARE(job.Dom, kFalse);
        QCOMPARE(job.Seg, kTrue);
        QCOMPARE(job.Ter, kTrue);
        QCOMPARE(job.Qua, kTrue);
        QCOMPARE(job.Qui, kTrue);
        QCOMPARE(job.Sex, kTrue);
        QCOMPARE(job.Sab, kFalse);
        QCOMPARE(job.ScheduleInterval, 0);
        QCOMPARE(job.LOGLevel, 1);
        QCOMPARE(job.ZIPLevel, 2);
        QCOMPARE(job.Desligar, 0);
        QCOMPARE(job.Versions, 0);
        QCOMPARE(job.SoAlterados, kTrue);
        QCOMPARE(job.Comentario,
                 ResText(195) + ' ' +
                     QLocale::system().toString(opened.date(), QLocale::ShortFormat));
        QCOMPARE(job.Proximo, SerialDateTime::fromDateTime(f->clock.now()));
        QVERIFY(job.Ultimo.isUnset());
        QCOMPARE(job.LastSitua, kFalse);
        QVERIFY(job.LOGFile.isNull());
        QVERIFY(job.Senha.isNull());
        QVERIFY(job.Local[0].isNull());
        const QByteArray file = readTestFile(f->files.pathOf("My backup.mvj"));
        // All 20 source slots are written even when empty, so the last one appears as an empty
        // key, with either line ending accepted. No LOGFile key is written at all.
        QVERIFY(file.contains("Local19=\r\n") || file.contains("Local19=\n"));
        QVERIFY(!file.contains("LOGFile"));
    }

    // Focus starts in the name box, where Ctrl+A selects the preset name so the typed one replaces
    // it, and Return acts as Next. Tab then Space presses Add folder, which takes the queued
    // folder. On the destination page Up picks copy, and Return from there lands on page 4.
    void aCopyJobIsMadeWithTheKeyboardAlone()
    {
        auto editor = f->open();
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        };
        QCOMPARE(QApplication::focusWidget(), editor->general()->nameBox);
        press(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), "Keys");
        press(Qt::Key_Return);
        QCOMPARE(editor->currentPage(), 1);
        press(Qt::Key_Tab); // to Add folder
        // Queued before Space, so the folder chooser has its answer when it opens.
        f->dialogs.folders.push_back("/home/tester/Music");
        press(Qt::Key_Space);
        press(Qt::Key_Return);
        QCOMPARE(editor->currentPage(), 2);
        press(Qt::Key_Up); // copy
        press(Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), "/srv/keys/");
        press(Qt::Key_Return);
        QCOMPARE(editor->currentPage(), 4);
        press(Qt::Key_Return);
        QCOMPARE(editor->currentPage(), 5);
        press(Qt::Key_Return);
        QCOMPARE(editor->result(), int(QDialog::Accepted));
        const BackUpJob job = f->read("Keys");
        QCOMPARE(job.Tipo, 0);
        QCOMPARE(job.Destino, "/srv/keys/");
        QCOMPARE(job.Local[0], "/home/tester/Music");
        QCOMPARE(job.LocalTipo[0], "folder");
        QCOMPARE(job.SoAlterados, kTrue);
    }

    // The choice of copying only what changed is a copy's: it shows on the
    // destination page of a copy job only, and is saved as ticked.
    void aCopyOffersToCopyEveryFile()
    {
        // Index 0 of the operation list is copy. The box is hidden for the default ZIP job, then
        // appears ticked once copy is chosen.
        const BackUpJob job = saveNewJob([](FrmBackUp& editor) {
            DestinationPage* page = editor.destination();
            QVERIFY(!page->onlyChangedBox->isVisibleTo(page));
            page->operationList->setCurrentIndex(0);
            QVERIFY(page->onlyChangedBox->isVisibleTo(page));
            QVERIFY(page->onlyChangedBox->isChecked());
            page->onlyChangedBox->setChecked(false);
            page->destinationBox->setText("/srv/bk/all/");
        });
        QCOMPARE(job.Tipo, 0);
        QCOMPARE(job.SoAlterados, kFalse);
    }

    // With the start list at index 0 the job saves as manual, with the manual icon. The interval
    // choice and the interval index 3 are still saved, as are the weekdays.
    void manualJobKeepsTheHiddenSchedule()
    {
        const BackUpJob job = saveNewJob([](FrmBackUp& editor) {
            editor.schedule()->byInterval->setChecked(true);
            editor.schedule()->intervalList->setCurrentIndex(3);
            editor.schedule()->startList->setCurrentIndex(0);
        });
        QCOMPARE(job.Manual, kTrue);
        QCOMPARE(job.BIcon, int(kStateManual));
        QCOMPARE(job.ScheduleType, kTrue);
        QCOMPARE(job.ScheduleInterval, 3);
        QCOMPARE(job.Seg, kTrue);
    }

    // Text the time box cannot read saves as the 12:00 default. "0745" saves as 7:45, though
    // horaFromText itself refuses four digits.
    void aTimeThatIsNoTimeIsSavedAsTheBoxWouldReadIt_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QTime>("hora");
        QTest::newRow("letters") << "abc" << QTime(12, 0);
        QTest::newRow("four digits") << "0745" << QTime(7, 45);
    }
    void aTimeThatIsNoTimeIsSavedAsTheBoxWouldReadIt()
    {
        QFETCH(QString, typed);
        QFETCH(QTime, hora);
        const BackUpJob job = saveNewJob([&](FrmBackUp& editor) {
            editor.schedule()->byInterval->setChecked(true);
            editor.schedule()->timeBox->setText(typed);
        });
        QCOMPARE(job.Hora, SerialDateTime::fromTimeOfDay(hora));
    }

    // Each row pairs a stored job with what saving it unchanged must write. Values outside the
    // lists fall back to the new-job defaults (Tipo 1, Desligar 0, LOGLevel 1, Versions 0,
    // interval 0, ZIP level 2). SoAlterados ticked and Desligar 2 are kept as stored.
    void editedJobOpensOnItsSourcesAndWritesItsValuesBack_data()
    {
        QTest::addColumn<BackUpJob>("stored");
        QTest::addColumn<BackUpJob>("expected");
        const BackUpJob job = storedJob();
        QTest::newRow("as stored") << job << savedBack(job);

        BackUpJob manual = job;
        manual.Manual = kTrue;
        manual.Tipo = 1;
        manual.ScheduleType = kFalse;
        manual.Desligar = 0;
        manual.LOGLevel = 0;
        QTest::newRow("manual ZIP") << manual << savedBack(manual);

        BackUpJob unoffered = job;
        unoffered.Tipo = 3;
        unoffered.Desligar = 7;
        unoffered.LOGLevel = 5;
        unoffered.Versions = 9;
        unoffered.ScheduleInterval = 8;
        unoffered.ZIPLevel = 12;
        BackUpJob defaults = savedBack(unoffered);
        defaults.Tipo = 1;
        defaults.Desligar = 0;
        defaults.LOGLevel = 1;
        defaults.Versions = 0;
        defaults.ScheduleInterval = 0;
        defaults.ZIPLevel = 2;
        QTest::newRow("values the lists do not offer") << unoffered << defaults;

        BackUpJob onlyChanged = job;
        onlyChanged.SoAlterados = kTrue;
        QTest::newRow("only what changed") << onlyChanged << savedBack(onlyChanged);

        BackUpJob remote = job;
        remote.Desligar = 2;
        QTest::newRow("remote shutdown is kept") << remote << savedBack(remote);

        // Emptying slot 1 closes the gap: "*.odt" moves from 2 to 1, and slots 5, 6 and 7 move to
        // 2, 3 and 4. The untyped source is saved as "file" and the unknown kind "lt" is kept. The
        // exclusion at 7 moves to 2, after TMP and BAK.
        BackUpJob gaps = job;
        gaps.Local[5] = "/srv/late";
        gaps.LocalTipo[5] = "folder";
        gaps.Local[1] = "";
        gaps.LocalTipo[1] = "";
        gaps.LocalEX[7] = "OLD";
        gaps.Local[6] = "/srv/odd";
        gaps.LocalTipo[6] = "lt";
        gaps.Local[7] = "/srv/untyped";
        gaps.LocalTipo[7] = "";
        BackUpJob closed = savedBack(gaps);
        closed.Local[1] = "/home/tester/*.odt";
        closed.LocalTipo[1] = "ext";
        closed.Local[2] = "/srv/late";
        closed.LocalTipo[2] = "folder";
        closed.Local[3] = "/srv/odd";
        closed.LocalTipo[3] = "lt";
        closed.Local[4] = "/srv/untyped";
        closed.LocalTipo[4] = "file";
        for (int i = 5; i < 8; ++i)
            closed.Local[i] = closed.LocalTipo[i] = "";
        closed.LocalEX[2] = "OLD";
        closed.LocalEX[7] = "";
        QTest::newRow("gaps closed, unknown kinds kept") << gaps << closed;
    }
    // An existing job opens on the sources page with Back offered. On the first page its name is
    // read-only and the preset list disabled. Fields are compared one by one before the whole job,
    // so a failure names the field that differs.
    void editedJobOpensOnItsSourcesAndWritesItsValuesBack()
    {
        QFETCH(BackUpJob, stored);
        QFETCH(BackUpJob, expected);
        f->write(stored);
        auto editor = f->open("Docs");
        QCOMPARE(editor->currentPage(), 1);
        QVERIFY(editor->backButton()->isVisible());
        click(editor->backButton());
        QCOMPARE(editor->currentPage(), 0);
        QVERIFY(editor->general()->nameBox->isReadOnly());
        QVERIFY(!editor->general()->presetList->isEnabled());
        walkToSave(*editor);
        click(editor->saveButton());
        QCOMPARE(editor->result(), int(QDialog::Accepted));
        const BackUpJob saved = f->read("Docs");
        QCOMPARE(saved.Local, expected.Local);
        QCOMPARE(saved.LocalTipo, expected.LocalTipo);
        QCOMPARE(saved.LocalEX, expected.LocalEX);
        QCOMPARE(saved.Hora, expected.Hora);
        QCOMPARE(saved.Proximo, expected.Proximo);
        QCOMPARE(saved.Ultimo, expected.Ultimo);
        QCOMPARE(saved, expected);
    }

    void jobOpensFromItsFileNameWithOrWithoutExtension_data()
    {
        QTest::addColumn<QString>("nomeEdit");
        QTest::newRow("name") << "Docs";
        QTest::newRow("file name") << "Docs.mvj";
    }
    // With or without ".mvj", the name opens the same file.
    void jobOpensFromItsFileNameWithOrWithoutExtension()
    {
        QFETCH(QString, nomeEdit);
        f->write(storedJob());
        auto editor = f->open(nomeEdit);
        QVERIFY(editor->loadError().isEmpty());
        QCOMPARE(editor->general()->nameBox->text(), "Docs");
        QCOMPARE(editor->destination()->destinationBox->text(), "/srv/bk/");
    }

    // The file Old.mvj holds Nome=New. The editor shows New, saving writes New.mvj, and Old.mvj
    // stays the same byte for byte.
    void jobIsWrittenUnderItsOwnName()
    {
        writeTestFile(f->files.pathOf("Old.mvj"),
                      "[Geral]\r\nNome=New\r\nTipo=1\r\nDestino=/srv/n.zip\r\n");
        const QByteArray before = readTestFile(f->files.pathOf("Old.mvj"));
        auto editor = f->open("Old");
        QCOMPARE(editor->general()->nameBox->text(), "New");
        walkToSave(*editor);
        click(editor->saveButton());
        QCOMPARE(readTestFile(f->files.pathOf("Old.mvj")), before);
        QCOMPARE(f->read("New").Nome, "New");
    }

    void aJobThatCannotBeReadIsNotOpened_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Versions=300 is refused as a bad value, and a missing file is refused as well.
        QTest::newRow("bad value") << QByteArray("[Agenda]\r\nVersions=300\r\n");
        QTest::newRow("no file") << QByteArray();
    }
    void aJobThatCannotBeReadIsNotOpened()
    {
        QFETCH(QByteArray, content);
        if (!content.isEmpty())
            writeTestFile(f->files.pathOf("Broken.mvj"), content);
        FrmBackUp editor("Broken", f->services());
        // A job read as if whole would open the editor modal, waiting for a person.
        QVERIFY2(!editor.loadError().isEmpty(), "the broken job was read");
        f->expectMessages(1);
        // exec shows one critical message naming the file and returns Rejected without waiting on
        // the editor.
        QCOMPARE(editor.exec(), int(QDialog::Rejected));
        QCOMPARE(f->dialogs.asked.size(), size_t(1));
        QCOMPARE(f->dialogs.asked.back().icon, QMessageBox::Critical);
        QVERIFY(f->dialogs.asked.back().text.contains("Broken.mvj"));
        QCOMPARE(readTestFile(f->files.pathOf("Broken.mvj")), content);
    }

    void aRunThatEndsWhileEditingKeepsItsRuns()
    {
        f->write(storedJob());
        auto editor = f->open("Docs");
        // The run's write-back: new runs on the file as it is.
        BackUpJob ran = f->read("Docs");
        ran.Ultimo = SerialDateTime::fromParts(QDate(2026, 3, 10), QTime(9, 16));
        ran.Proximo = SerialDateTime::fromParts(QDate(2026, 3, 10), QTime(11, 16));
        ran.BIcon = kStateRan;
        f->write(ran);
        editor->destination()->destinationBox->setText("/srv/other/");
        walkToSave(*editor);
        click(editor->saveButton());
        const BackUpJob saved = f->read("Docs");
        // The runs come from the file as it is at saving, not as it was when opened, while the
        // edited destination still wins.
        QCOMPARE(saved.Ultimo, ran.Ultimo);
        QCOMPARE(saved.Proximo, ran.Proximo);
        QCOMPARE(saved.Destino, "/srv/other/");
    }

    void overwritingAnotherJobIsAsked_data()
    {
        QTest::addColumn<QString>("opened"); // empty: a new job named Docs
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("stillOpen");
        QTest::newRow("yes") << "" << int(QMessageBox::Yes) << "/srv/new.zip"
                             << int(QDialog::Accepted) << false;
        QTest::newRow("no") << "" << int(QMessageBox::No) << "/srv/bk/" << int(QDialog::Rejected)
                            << true;
        QTest::newRow("cancel") << "" << int(QMessageBox::Cancel) << "/srv/bk/"
                                << int(QDialog::Rejected) << false;
        // A file copied by hand: its Nome still names the original.
        QTest::newRow("copy whose Nome is Docs, no")
            << "A_copy" << int(QMessageBox::No) << "/srv/bk/" << int(QDialog::Rejected) << true;
        // Saving the copy would write Docs.mvj, a file other than the one opened, so the question
        // is asked here too.
        QTest::newRow("copy whose Nome is Docs, yes")
            << "A_copy" << int(QMessageBox::Yes) << "/srv/new.zip" << int(QDialog::Accepted)
            << false;
    }
    // Yes overwrites and closes. No leaves the editor open on its last page with the file
    // unchanged. Cancel closes without writing. The destination read back shows whether Docs.mvj
    // was replaced.
    void overwritingAnotherJobIsAsked()
    {
        QFETCH(QString, opened);
        QFETCH(int, answer);
        QFETCH(QString, destination);
        QFETCH(int, result);
        QFETCH(bool, stillOpen);
        f->write(storedJob());
        if (!opened.isEmpty())
            QVERIFY(QFile::copy(f->files.pathOf("Docs.mvj"), f->files.pathOf(opened + ".mvj")));
        auto editor = f->open(opened);
        if (opened.isEmpty()) {
            // The blanks are trimmed, so the new name matches the stored job Docs.
            editor->general()->nameBox->setText("  Docs ");
            click(editor->nextButton());
            click(editor->nextButton());
        }
        editor->destination()->destinationBox->setText("/srv/new.zip");
        walkToSave(*editor);
        // The answer to the overwrite question, which is ResText(232), critical, with Yes, No and
        // Cancel.
        f->dialogs.answers.push_back(QMessageBox::StandardButton(answer));
        click(editor->saveButton());
        QCOMPARE(f->dialogs.asked.back().text, ResText(232));
        QCOMPARE(f->dialogs.asked.back().icon, QMessageBox::Critical);
        QCOMPARE(f->dialogs.asked.back().buttons,
                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(editor->result(), result);
        QCOMPARE(editor->isVisible(), stillOpen);
        if (stillOpen)
            QCOMPARE(editor->currentPage(), 5);
        QCOMPARE(f->read("Docs").Destino, destination);
    }

    void aJobWithoutNameIsNotSaved()
    {
        // With no Nome key the name is empty. Saving shows ResText(210), the editor stays open,
        // and no file is added.
        writeTestFile(f->files.pathOf("Nameless.mvj"), "[Geral]\r\nTipo=0\r\nDestino=/srv/\r\n");
        auto editor = f->open("Nameless");
        walkToSave(*editor);
        f->expectMessages(1);
        click(editor->saveButton());
        QCOMPARE(f->dialogs.asked.back().text, ResText(210));
        QVERIFY(editor->isVisible());
        QCOMPARE(f->files.list(), QStringList{"Nameless.mvj"});
    }

    void aFailedWriteKeepsTheEditorOpen()
    {
        // A folder where the job file should be: it cannot be replaced.
        QVERIFY(QDir(f->folder.path()).mkdir("My backup.mvj"));
        auto editor = f->open();
        click(editor->nextButton());
        click(editor->nextButton());
        editor->destination()->destinationBox->setText("/srv/a.zip");
        walkToSave(*editor);
        f->dialogs.answers.push_back(QMessageBox::Yes);
        f->expectMessages(1);
        click(editor->saveButton());
        QCOMPARE(f->dialogs.asked.back().icon, QMessageBox::Critical);
        // The critical message names the file that could not be written, and the editor stays open
        // for another try.
        QVERIFY(f->dialogs.asked.back().text.contains("My backup.mvj"));
        QVERIFY(editor->isVisible());
    }

    void sortedListsAreSavedInTheirShownOrder()
    {
        auto editor = f->open();
        click(editor->nextButton());
        SourceListView* list = editor->sources()->saveList();
        QStringList folders;
        // Padded to two digits ("/srv/f00" to "/srv/f19") so text order matches number order. They
        // are added as f10 to f19 and then f00 to f09, out of order.
        for (int i = 0; i < 20; ++i)
            folders << QStringLiteral("/srv/f%1").arg(i, 2, 10, QLatin1Char('0'));
        for (const QString& folder : QStringList(folders.mid(10) + folders.mid(0, 10)))
            editor->sources()->AdBK(folder, "folder");
        const auto clickHeader = [list](int column) {
            QHeaderView* header = list->header();
            // Clicks 4 px into the column's header section, at mid-height.
            const QPoint at(header->sectionViewportPosition(column) + 4, header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        };
        clickHeader(0); // the first click on the first column sorts it descending
        QStringList descending = folders;
        std::reverse(descending.begin(), descending.end());
        QCOMPARE(list->keys(), descending);
        clickHeader(0);
        QCOMPARE(list->keys(), folders);
        // A third click sorts descending again, and the order is saved that way.
        clickHeader(0);
        // The exceptions are sorted descending before they are added, so ZZZ is shown, and saved,
        // before AAA.
        editor->sources()->exceptionList()->sortBy(0); // descending, and kept so
        editor->sources()->AdEX("AAA");
        editor->sources()->AdEX("ZZZ");
        click(editor->nextButton());
        editor->destination()->destinationBox->setText("/bk/a.zip");
        walkToSave(*editor);
        click(editor->saveButton());
        const BackUpJob saved = f->read("My backup");
        QCOMPARE(QStringList(saved.Local.begin(), saved.Local.end()), descending);
        QCOMPARE(saved.LocalEX[0], "ZZZ");
        QCOMPARE(saved.LocalEX[1], "AAA");
    }
};

QTEST_MAIN(TestEditorSave)
#include "tst_editorsave.moc"
