/*
 * Tests FrmConfig, the settings dialog for alerts, automatic start and success notices. It uses a
 * real SettingsStore in a temporary folder, ScriptedDialogs that answer message boxes from a queue
 * and record each box asked, an AutoStart writing under a private config home, and a mail
 * transport used through BackgroundTasks. init rebuilds all of these before each test, and
 * dialog() builds and shows the FrmConfig on first use. A test can therefore reset m_dialog to
 * reopen the dialog on what was stored. Controls are found by object name, and save() clicks
 * Command1. Mail tests send to a local SMTP test server over STARTTLS, using a certificate made in
 * initTestCase.
 */
#include "AlertDoubles.h"
#include "Screenshots.h"
#include "ScriptedDialogs.h"
#include "SmtpTestServer.h"
#include "TestFiles.h"
#include "core/alerts/AlertSettings.h"
#include "core/alerts/MailTransport.h"
#include "core/settings/AutoStart.h"
#include "core/settings/SuccessNotices.h"
#include "core/text/Texts.h"
#include "gui/settings/FrmConfig.h"
#include "gui/widgets/BackgroundTasks.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace mirtavel;
using namespace mirtavel::gui;
using namespace Qt::StringLiterals;
using testing::SmtpTestServer;
using namespace std::chrono_literals;

class TestSettingsDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // m_certs keeps the one certificate for every test, while m_dir is wiped and remade before
    // each test.
    QTemporaryDir m_certs;
    std::unique_ptr<SettingsStore> m_store;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<AutoStart> m_autoStart;
    // init replaces this transport, and a test may swap in a double before dialog() first builds
    // the dialog, because FrmConfig is given the transport only when it is built.
    std::shared_ptr<MailTransport> m_transport = std::make_shared<CurlMailTransport>();
    // m_tasks outlives each dialog, so a test message still running can be finished or counted
    // after its dialog is gone.
    BackgroundTasks m_tasks;
    std::unique_ptr<FrmConfig> m_dialog;

    // This is the command the automatic-start entry runs; the argument with a space checks the
    // quoting in the Exec line.
    const QStringList kCommand{u"/opt/mirtavel/mirtavel"_s, u"--home"_s, u"/data/my backups"_s};

    // Passed in StartCommand; when true, the dialog shows the AutoStartTarget label.
    bool m_fromBuildFolder = false;

    FrmConfig& dialog()
    {
        // The dialog opens on whatever is set before this first call: store values,
        // m_fromBuildFolder and m_transport. After m_dialog.reset() the next call builds it again.
        if (!m_dialog) {
            m_dialog = std::make_unique<FrmConfig>(m_dialogs, *m_store, *m_autoStart,
                                                   StartCommand{kCommand, m_fromBuildFolder},
                                                   m_transport, m_tasks);
            m_dialog->show();
        }
        return *m_dialog;
    }
    template <typename T = QLineEdit> T* control(const QString& name)
    {
        T* found = dialog().findChild<T*>(name);
        // qFatal ends the whole run, so a wrong object name never comes back as a null pointer.
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return found;
    }
    void type(const QString& box, const QString& text) { control(box)->setText(text); }
    // Option1, Option2 and Option3 store channels 0, 1 and 2, as the layout rows show.
    void choose(int option) { control<QRadioButton>(u"Option%1"_s.arg(option))->click(); }
    void save() { QTest::mouseClick(control<QPushButton>(u"Command1"_s), Qt::LeftButton); }
    // The config home lies inside m_dir, so init clears any entry a test wrote.
    QString configHome() const { return m_dir.filePath(u"xdg-config"_s); }
    bool choiceStored() const
    {
        // True once a save has stored the automatic-start choice, whether it is on or off.
        return m_store->find(u"mirtavel"_s, u"AutoStart"_s, u"Enabled"_s).has_value();
    }

    AlertSettings alerts() { return AlertSettings::forLanguageInForce(*m_store); }
    QString stored(AlertKey key)
    {
        // Reads one alert key from the alerts section of the application for the language in
        // force. "(absent)" marks a key never written, unlike an empty stored value.
        return m_store
            ->find(alerts().application(), alertSection(), QLatin1String(alertKeyInfo(key).name))
            .value_or(u"(absent)"_s);
    }

    // The e-mail setup of a server on this machine, typed but not saved.
    void typeMailSetup(int port, const QString& user, const QString& password)
    {
        // Option2 is e-mail. Text1 is the recipient, Text3 the server, Text4 the user, Text5 the
        // password, Text6 the sender and Text7 the port. The recipient is typed with blanks and
        // capitals that a save trims and lowers.
        choose(2);
        type(u"Text1"_s, u" Owner@Example.org "_s);
        type(u"Text3"_s, u"127.0.0.1"_s);
        type(u"Text4"_s, user);
        type(u"Text5"_s, password);
        type(u"Text6"_s, u"Backup@Example.com"_s);
        type(u"Text7"_s, QString::number(port));
    }

    QString sendTest()
    {
        QSignalSpy finished(&dialog(), &FrmConfig::testMessageFinished);
        QTest::mouseClick(control<QPushButton>(u"CommandTestMessage"_s), Qt::LeftButton);
        // "(no outcome)" is returned when the click started no send or no testMessageFinished came
        // within 60 s, so a failure shows as a wrong text instead of a hang.
        if (!dialog().isSendingTest() || !finished.wait(60000))
            return u"(no outcome)"_s;
        return control<QLabel>(u"TestOutcome"_s)->text();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(testing::makeCertificate(m_certs.path()));
        // The certificate's path is exported through kSmtpCaFileVariable for the mail transport to
        // read.
        qputenv(kSmtpCaFileVariable, m_certs.filePath(u"cert.pem"_s).toLocal8Bit());
    }
    void init()
    {
        // Wiping m_dir means nothing one test stored is seen by the next.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        m_store = std::make_unique<SettingsStore>(m_dir.filePath(u"config"_s));
        m_dialogs = ScriptedDialogs();
        m_transport = std::make_shared<CurlMailTransport>();
        m_autoStart = std::make_unique<AutoStart>(*m_store, configHome());
        m_fromBuildFolder = false;
        setDefaultLang(kEnglish);
    }
    void cleanup()
    {
        m_dialog.reset();
        // Every message box raised without an answer queued for it is listed in unexpected, and
        // its text fails the test here.
        QVERIFY2(m_dialogs.unexpected.isEmpty(), qPrintable(m_dialogs.unexpected.join(u'\n')));
    }

    void showsDefaultsOfAFreshStore()
    {
        QCOMPARE(dialog().windowTitle(), ResText(233));
        // A fresh store opens with automatic start checked, no channel (Option1) and port 25.
        QVERIFY(control<QCheckBox>(u"Check1"_s)->isChecked());
        QVERIFY(control<QRadioButton>(u"Option1"_s)->isChecked());
        // Examples are placeholders, never values that would be saved.
        QCOMPARE(control(u"Text1"_s)->text(), QString());
        QCOMPARE(control(u"Text1"_s)->placeholderText(), ResText(238));
        QCOMPARE(control(u"Text3"_s)->placeholderText(), ResText(465));
        QCOMPARE(control(u"Text6"_s)->placeholderText(), ResText(466));
        QCOMPARE(control(u"Text2"_s)->text(), ResText(239));
        QCOMPARE(control(u"Text7"_s)->text(), u"25"_s);
        for (const QString& box : {u"Text3"_s, u"Text4"_s, u"Text5"_s, u"Text6"_s})
            QCOMPARE(control(box)->text(), QString());
        QCOMPARE(control(u"Text5"_s)->echoMode(), QLineEdit::Password);
        QCOMPARE(control(u"Text3"_s)->maxLength(), 50);
        QCOMPARE(control(u"Text7"_s)->maxLength(), 6);
        // Label1 is Text3's buddy, so its mnemonic moves focus to the server box.
        QCOMPARE(control<QLabel>(u"Label1"_s)->buddy(), control(u"Text3"_s));
    }

    void layoutFollowsTheChannel_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("storedChannel");
        QTest::addColumn<QList<bool>>("shown"); // recipient, network target, SMTP frame
        QTest::newRow("none") << 1 << u"0"_s << QList<bool>{false, false, false};
        QTest::newRow("e-mail") << 2 << u"1"_s << QList<bool>{true, false, true};
        QTest::newRow("network message") << 3 << u"2"_s << QList<bool>{false, true, false};
        // A stored channel outside 0 to 2 opens as Option1, with all three parts hidden.
        QTest::newRow("unknown channel stored") << 1 << u"7"_s << QList<bool>{false, false, false};
    }
    void layoutFollowsTheChannel()
    {
        QFETCH(int, option);
        QFETCH(QString, storedChannel);
        QFETCH(QList<bool>, shown);
        // Returns the visibility of the recipient box, the network target box and the SMTP frame,
        // in the order of the shown column.
        const auto visible = [this] {
            return QList<bool>{control(u"Text1"_s)->isVisible(), control(u"Text2"_s)->isVisible(),
                               control<QGroupBox>(u"SmtpFrame"_s)->isVisible()};
        };
        // Chosen by a click...
        choose(option);
        QCOMPARE(visible(), shown);
        QVERIFY(saveScreenshot(&dialog(), u"settings-option%1"_s.arg(option)));
        // ... and as stored when the dialog opens.
        m_dialog.reset();
        // The channel is written straight to the store while no dialog exists, so the next
        // control() call reopens the dialog on that value.
        m_store->setValue(alerts().application(), alertSection(), u"Message"_s, storedChannel);
        QVERIFY(control<QRadioButton>(u"Option%1"_s.arg(option))->isChecked());
        QCOMPARE(visible(), shown);
    }

    void savesAsTypedByTheRules()
    {
        choose(2);
        type(u"Text1"_s, u"  Owner@Example.ORG "_s);
        type(u"Text2"_s, u" PC-1 "_s);
        type(u"Text3"_s, u" SMTP.Example.com "_s);
        type(u"Text4"_s, u" Joe "_s);
        type(u"Text5"_s, u" Pa Ss "_s);
        type(u"Text6"_s, u"Backup@Example.com"_s);
        type(u"Text7"_s, u" 587 "_s);
        // An entry is written first, so clearing Check1 has to remove it when saving.
        QCOMPARE(m_autoStart->write(kCommand), QString());
        control<QCheckBox>(u"Check1"_s)->setChecked(false);
        save();
        QCOMPARE(dialog().result(), int(QDialog::Accepted));
        QVERIFY(!dialog().isVisible());
        // The recipient, server, user, sender and port are trimmed and lowered, while the network
        // target and the password are stored exactly as typed.
        QCOMPARE(stored(AlertKey::Message), u"1"_s);
        QCOMPARE(stored(AlertKey::Email), u"owner@example.org"_s);
        QCOMPARE(stored(AlertKey::NetSend), u" PC-1 "_s);
        QCOMPARE(stored(AlertKey::SmtpServer), u"smtp.example.com"_s);
        QCOMPARE(stored(AlertKey::SmtpUser), u"joe"_s);
        QCOMPARE(stored(AlertKey::SmtpPassword), u" Pa Ss "_s);
        QCOMPARE(stored(AlertKey::SmtpSender), u"backup@example.com"_s);
        QCOMPARE(stored(AlertKey::SmtpPort), u"587"_s);
        QVERIFY(!m_autoStart->isWritten());
        QVERIFY(!m_autoStart->wanted());

        // The next opening shows what was saved, the automatic start included.
        m_dialog.reset();
        // Reopened, the dialog shows the saved choices, including automatic start off and the
        // password with its blanks.
        QVERIFY(control<QRadioButton>(u"Option2"_s)->isChecked());
        QVERIFY(!control<QCheckBox>(u"Check1"_s)->isChecked());
        QCOMPARE(control(u"Text5"_s)->text(), u" Pa Ss "_s);
        QCOMPARE(control(u"Text1"_s)->text(), u"owner@example.org"_s);
    }

    void incompleteEmailSetupIsRefused_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("caption"); // the text that names the box
        // Each row blanks one required e-mail box; the second column is the ResText number of that
        // box's caption.
        QTest::newRow("recipient") << u"Text1"_s << 236;
        QTest::newRow("server of blanks") << u"Text3"_s << 304;
        QTest::newRow("sender") << u"Text6"_s << 307;
    }
    void incompleteEmailSetupIsRefused()
    {
        QFETCH(QString, box);
        QFETCH(int, caption);
        typeMailSetup(25, QString(), QString());
        // The box holds only blanks, so the check has to trim before it finds the box empty.
        type(box, u"   "_s);
        // One Ok is queued for the warning the refused save raises, so it does not count as
        // unexpected.
        m_dialogs.answers.push_back(QMessageBox::Ok);
        save();
        // The message names the empty box, as its caption does.
        QString name = ResText(caption);
        // The caption loses its trailing dots before it is set into the message text.
        while (name.endsWith(u'.'))
            name.chop(1);
        QCOMPARE(m_dialogs.askedTexts(),
                 QStringList{ResText(309) + u"\n\n"_s + ResText(464).arg(name.trimmed())});
        QCOMPARE(m_dialogs.asked.front().icon, QMessageBox::Warning);
        // The refused save leaves the dialog open, keeps the blanks as typed and stores nothing,
        // not even the automatic-start choice.
        QVERIFY(dialog().isVisible());
        QCOMPARE(control(box)->text(), u"   "_s);
        QCOMPARE(stored(AlertKey::Message), u"(absent)"_s);
        QVERIFY(!choiceStored());
    }

    void noChannelTakesEmptyBoxes()
    {
        // With no channel chosen, empty boxes are accepted, the port included, and they are stored
        // as empty values, not left absent.
        for (const QString& box : {u"Text1"_s, u"Text2"_s, u"Text3"_s, u"Text6"_s, u"Text7"_s})
            type(box, QString());
        save();
        QCOMPARE(dialog().result(), int(QDialog::Accepted));
        QCOMPARE(stored(AlertKey::Message), u"0"_s);
        QCOMPARE(stored(AlertKey::Email), QString());
        QCOMPARE(stored(AlertKey::SmtpPort), QString());
        // Check1 is on by default, so the save writes the entry, with the argument containing a
        // space in quotes.
        QVERIFY(m_autoStart->wanted());
        QVERIFY2(readTestFile(m_autoStart->entryPath())
                     .contains("\nExec=/opt/mirtavel/mirtavel --home \"/data/my backups\"\n"),
                 readTestFile(m_autoStart->entryPath()).constData());
    }

    void buildSaysWhatTheAutomaticStartRuns()
    {
        // The label stays hidden unless the start command comes from the build folder.
        QVERIFY(!control<QLabel>(u"AutoStartTarget"_s)->isVisible());
        m_dialog.reset();
        m_fromBuildFolder = true;
        const QLabel* target = control<QLabel>(u"AutoStartTarget"_s);
        QVERIFY(target->isVisible());
        // The label shows the same line that AutoStart writes as the entry's Exec line.
        QCOMPARE(target->text(), ResText(432) + AutoStart::execLine(kCommand));
        QVERIFY(target->text().contains(u"\"/data/my backups\""_s));
        save();
        QVERIFY(readTestFile(m_autoStart->entryPath())
                    .contains("\nExec=/opt/mirtavel/mirtavel --home \"/data/my backups\"\n"));
    }

    void cancelStoresNothing()
    {
        typeMailSetup(25, u"joe"_s, u"x"_s);
        // Escape rejects the dialog: no alerts settings file exists, and neither the choice nor
        // the entry is written.
        QTest::keyClick(&dialog(), Qt::Key_Escape);
        QCOMPARE(dialog().result(), int(QDialog::Rejected));
        QVERIFY(!QFile::exists(m_store->filePath(alerts().application())));
        QVERIFY(!choiceStored());
        QVERIFY(!m_autoStart->isWritten());
    }

    void eachLanguageHasItsOwnSet()
    {
        // The mail setup is saved under English, set by init. Under Portuguese the dialog reads
        // its own set and shows the defaults.
        typeMailSetup(25, QString(), QString());
        save();
        m_dialog.reset();
        setDefaultLang(kPortuguese);
        QCOMPARE(dialog().windowTitle(), ResText(233));
        QVERIFY(control<QRadioButton>(u"Option1"_s)->isChecked());
        QCOMPARE(control(u"Text1"_s)->text(), QString());
        QCOMPARE(control(u"Text1"_s)->placeholderText(), ResText(238));
        QCOMPARE(control(u"Text3"_s)->text(), QString());
    }

    void failureToStoreIsShown()
    {
        // A plain file where the config folder should be makes the store's save fail, and the
        // message starts with ResText(415).
        QVERIFY(writeTestFile(m_dir.filePath(u"config"_s), "a file where the folder should be"));
        m_dialogs.answers.push_back(QMessageBox::Ok);
        save();
        QCOMPARE(m_dialogs.asked.size(), size_t(1));
        QVERIFY(m_dialogs.asked.front().text.startsWith(ResText(415)));
        QVERIFY(dialog().isVisible());
        // The settings failure stops the save before the automatic-start entry is written.
        QVERIFY(!m_autoStart->isWritten());

        // A failed automatic-start entry is said too.
        QVERIFY(QFile::remove(m_dir.filePath(u"config"_s)));
        // The same kind of blocking file is put in place of the autostart folder, and the message
        // then goes on with "cannot create".
        QVERIFY(writeTestFile(configHome() + u"/autostart"_s, "a file where the folder should be"));
        m_dialogs.answers.push_back(QMessageBox::Ok);
        save();
        QVERIFY2(m_dialogs.askedTexts().last().startsWith(ResText(415) + u"cannot create"_s),
                 qPrintable(m_dialogs.askedTexts().last()));
        QVERIFY(dialog().isVisible());
    }

    // A run that succeeds is announced on the desktop only once the user asks.
    void successNoticesAreOffUntilSwitchedOn()
    {
        // The box is looked up again on each call, because the dialog is rebuilt between saves.
        auto box = [this] { return control<QCheckBox>(u"CheckSuccessNotice"_s); };
        QVERIFY(!box()->isChecked());
        QCOMPARE(box()->text(), ResText(463));
        save();
        // Notices are off by default, and a save stores them as off.
        QVERIFY(!successNoticesWanted(*m_store));
        m_dialog.reset();
        box()->setChecked(true);
        save();
        QVERIFY(successNoticesWanted(*m_store));
        m_dialog.reset();
        QVERIFY(box()->isChecked());
        box()->setChecked(false);
        save();
        QVERIFY(!successNoticesWanted(*m_store));
    }

    void testMessageArrives()
    {
        SmtpTestServer server;
        // The server takes user joe with the password "Se cret", inner space included, after
        // STARTTLS.
        QVERIFY(server.start(SmtpTestServer::Mode::StartTls, m_certs.path(), m_dir.path(), u"joe"_s,
                             u"Se cret"_s));
        typeMailSetup(server.port(), u"joe"_s, u"Se cret"_s);
        // The outcome names the recipient as it would be saved, trimmed and lowered.
        QCOMPARE(sendTest(), ResText(412) + u"owner@example.org"_s);
        QVERIFY(saveScreenshot(&dialog(), u"settings-test-sent"_s));

        const QList<QJsonObject> mails = server.records(u"mail"_s);
        QCOMPARE(mails.size(), 1);
        QCOMPARE(mails.front().value(u"rcpt_tos"_s).toArray(), QJsonArray{u"owner@example.org"_s});
        QCOMPARE(mails.front().value(u"subject"_s).toString(), ResText(303));
        // The server records the body in base64.
        const QByteArray body =
            QByteArray::fromBase64(mails.front().value(u"body_b64"_s).toString().toLatin1());
        QCOMPARE(body, (ResText(254) + u"\r\n\r\n"_s + ResText(414)).toUtf8());
        // The password reached the server with its inner space intact.
        QCOMPARE(server.records(u"auth"_s).value(0).value(u"password"_s).toString(), u"Se cret"_s);

        // Only a save stores anything, and no trace of the test stays behind.
        QCOMPARE(stored(AlertKey::Message), u"(absent)"_s);
        // The test send leaves the config folder empty, with no settings file.
        QCOMPARE(
            QDir(m_dir.filePath(u"config"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList());
    }

    void testMessageSaysWhyItFailed_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("why");
        // A refused login shows the server's code 535; a port box that does not parse as a number
        // gives "not a port number".
        QTest::newRow("login refused") << u"wrong"_s << QString() << u"535"_s;
        QTest::newRow("port not a number") << u"Se cret"_s << u" ABC "_s << u"not a port number"_s;
    }
    void testMessageSaysWhyItFailed()
    {
        QFETCH(QString, password);
        QFETCH(QString, port);
        QFETCH(QString, why);
        SmtpTestServer server;
        QVERIFY(server.start(SmtpTestServer::Mode::StartTls, m_certs.path(), m_dir.path(), u"joe"_s,
                             u"Se cret"_s));
        typeMailSetup(server.port(), u"joe"_s, password);
        if (!port.isEmpty())
            type(u"Text7"_s, port);
        const QString outcome = sendTest();
        QVERIFY2(outcome.startsWith(ResText(413)) && outcome.contains(why), qPrintable(outcome));
        // No outcome text ever shows the password.
        QVERIFY(!outcome.contains(password));
        QVERIFY(server.records(u"mail"_s).isEmpty());
        QVERIFY(control<QPushButton>(u"CommandTestMessage"_s)->isEnabled());

        // A port that is not a number is still stored as typed, trimmed.
        save();
        // The save is still accepted after a failed test message.
        QCOMPARE(dialog().result(), int(QDialog::Accepted));
        if (!port.isEmpty())
            QCOMPARE(stored(AlertKey::SmtpPort), u"abc"_s);
    }

    // The dialog closed, then the program quits, while a test message waits
    // for a server that never answers: the message is stopped, the quit takes
    // less than its bound and nothing calls back into the closed dialog.
    void closingWhileATestMessageWaitsForItsServer()
    {
        QTcpServer silent; // takes the connection, never says a word
        // The server listens on the local host, on a port the system picks.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        typeMailSetup(silent.serverPort(), QString(), QString());
        QTest::mouseClick(control<QPushButton>(u"CommandTestMessage"_s), Qt::LeftButton);
        QVERIFY(dialog().isSendingTest());
        // Waiting for the connection ensures the send is blocked on the server's silence when the
        // dialog goes.
        QTRY_VERIFY(silent.hasPendingConnections());

        // The dialog is destroyed while its test message still waits, and the send stays as a task
        // in m_tasks.
        m_dialog.reset();
        QCOMPARE(m_tasks.running(), 1);
        QElapsedTimer quitting;
        quitting.start();
        // finish ends the stuck send within kQuitBound instead of waiting for a server that never
        // answers.
        QVERIFY(m_tasks.finish(BackgroundTasks::kQuitBound));
        QVERIFY2(quitting.elapsed() < BackgroundTasks::kQuitBound.count(),
                 qPrintable(QString::number(quitting.elapsed())));
        // Queued events are delivered now, so any callback into the destroyed dialog would run
        // during this test.
        QCoreApplication::processEvents();
    }

    // A test message outlives the dialog and, left running at quit, the
    // program's own hold on what sends it: the task keeps a share of it.
    void aTestMessageKeepsItsTransportAsLongAsItRuns()
    {
        auto held = std::make_shared<HeldTransport>();
        const auto releaseAtEnd = qScopeGuard([&] { held->release(); });
        // The held transport is set before dialog() builds the dialog, so the dialog takes it.
        m_transport = held;
        typeMailSetup(2525, QString(), QString());
        QTest::mouseClick(control<QPushButton>(u"CommandTestMessage"_s), Qt::LeftButton);
        // Port 2525 is never contacted; the held transport blocks the first send until release().
        QVERIFY(held->waitBegun(1, 20s));

        m_dialog.reset();
        m_transport.reset();
        // With the dialog and m_transport gone, only this test's pointer and the running task
        // still share the transport.
        QCOMPARE(held.use_count(), 2); // this test's, and the task's
        held->release();
        QVERIFY(m_tasks.finish(20s));
        // Once the task finishes, it has let go of its share.
        QCOMPARE(held.use_count(), 1); // for no longer than the task ran
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
