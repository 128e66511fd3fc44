#include "TestFiles.h"
#include "core/settings/AutoStart.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace mirtavel;

class TestAutoStart : public QObject
{
    Q_OBJECT

private slots:
    void execLineQuotesWhatTheFormatReserves_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QStringList{"/usr/bin/mirtavel"} << "/usr/bin/mirtavel";
        QTest::newRow("space") << QStringList{"/opt/my apps/mirtavel", "--home", "/h/x y"}
                               << "\"/opt/my apps/mirtavel\" --home \"/h/x y\"";
        QTest::newRow("quote, dollar, backquote, backslash")
            << QStringList{"/a\"b$c`d\\e"} << "\"/a\\\"b\\$c\\`d\\\\e\"";
        QTest::newRow("percent") << QStringList{"/50%/m"} << "/50%%/m";
        QTest::newRow("empty argument") << QStringList{"/m", ""} << "/m \"\"";
        QTest::newRow("line break: no entry") << QStringList{"/m\nx"} << "";
    }
    void execLineQuotesWhatTheFormatReserves()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, exec);
        QCOMPARE(AutoStart::execLine(command), exec);
    }

    void entryFollowsTheStoredChoice()
    {
        QTemporaryDir temp;
        SettingsStore store(temp.filePath("settings"));
        AutoStart autoStart(store, temp.filePath("config"));
        const QStringList command{"/opt/m dir/mirtavel"};
        QCOMPARE(autoStart.entryPath(), temp.filePath("config/autostart/Mirtavel3.desktop"));
        QVERIFY(autoStart.wanted());

        QVERIFY(autoStart.applyAtStartup(command).isEmpty());
        const QByteArray entry = readTestFile(autoStart.entryPath());
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        QVERIFY(entry.contains("\nExec=\"/opt/m dir/mirtavel\"\n"));
        QVERIFY(entry.contains("\nType=Application\n"));

        // Switched off in the settings: removed, and start-up no longer writes it.
        QVERIFY(autoStart.setWanted(false, command).isEmpty());
        QVERIFY(!autoStart.isWritten());
        QVERIFY(!autoStart.wanted());
        QVERIFY(autoStart.applyAtStartup(command).isEmpty());
        QVERIFY(!autoStart.isWritten());

        QVERIFY(autoStart.setWanted(true, command).isEmpty());
        QVERIFY(autoStart.isWritten());
        QVERIFY(AutoStart(store, temp.filePath("config")).wanted());
    }

    void backslashesAreEscapedTwice()
    {
        QTemporaryDir temp;
        SettingsStore store(temp.filePath("settings"));
        AutoStart autoStart(store, temp.path());
        QVERIFY(autoStart.write({"/a\\b"}).isEmpty());
        QVERIFY(readTestFile(autoStart.entryPath()).contains("\nExec=\"/a\\\\\\\\b\"\n"));
    }
};

QTEST_GUILESS_MAIN(TestAutoStart)
#include "tst_autostart.moc"
