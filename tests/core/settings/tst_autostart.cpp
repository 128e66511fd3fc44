/*
 * Tests AutoStart and isInBuildFolder. AutoStart keeps a desktop entry in the autostart folder
 * under the given config folder, and keeps the on or off choice in a SettingsStore. execLine turns
 * a command into an Exec value, while execProgram and entryProgram read the program back out of an
 * Exec value or a written entry. applyAtStartup makes the entry match the stored choice, taking
 * into account whether the running program is a build and whether the program an existing entry
 * names still exists. Each test uses a fresh temporary directory, and writing calls return an
 * empty text on success.
 */
#include "TestFiles.h"
#include "core/platform/BuildFolder.h"
#include "core/settings/AutoStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace mirtavel;

namespace {

// Writes a tiny shell script that only its owner may run. Entries that name it count as live,
// while paths with no such file, such as "gone" below, count as stale.
bool writeProgram(const QString& path)
{
    return writeTestFile(path, "#!/bin/sh\n") &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class TestAutoStart : public QObject
{
    Q_OBJECT

private slots:
    void execLineQuotesWhatTheFormatReserves_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("exec");
        // Arguments are quoted only when they need it: a space or a reserved character makes the
        // whole argument quoted.
        QTest::newRow("plain") << QStringList{"/usr/bin/mirtavel"} << "/usr/bin/mirtavel";
        // Quoting is per argument, so the option "--home" stays bare between two quoted paths.
        QTest::newRow("space") << QStringList{"/opt/my apps/mirtavel", "--home", "/h/x y"}
                               << "\"/opt/my apps/mirtavel\" --home \"/h/x y\"";
        QTest::newRow("quote, dollar, backquote, backslash")
            << QStringList{"/a\"b$c`d\\e"} << "\"/a\\\"b\\$c\\`d\\\\e\"";
        // A percent sign is doubled and needs no quotes.
        QTest::newRow("percent") << QStringList{"/50%/m"} << "/50%%/m";
        // An empty argument must still appear, so it is written as two quotes.
        QTest::newRow("empty argument") << QStringList{"/m", ""} << "/m \"\"";
        // A line break cannot be carried in an Exec value, so execLine returns an empty text,
        // which means that no entry is written.
        QTest::newRow("line break: no entry") << QStringList{"/m\nx"} << "";
    }
    void execLineQuotesWhatTheFormatReserves()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, exec);
        QCOMPARE(AutoStart::execLine(command), exec);
    }

    // Reuses the same rows, so every quoted form must read back to its first argument.
    void execProgramUndoesTheQuoting_data() { execLineQuotesWhatTheFormatReserves_data(); }
    void execProgramUndoesTheQuoting()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, exec);
        // A row that gives no Exec value has nothing to read back.
        if (exec.isEmpty())
            return;
        QCOMPARE(AutoStart::execProgram(exec), command.first());

        // Through the entry's own escapes too.
        QTemporaryDir temp;
        SettingsStore store(temp.filePath("settings"));
        AutoStart autoStart(store, temp.path());
        // Writing the real entry adds the file's own string escapes, and entryProgram must still
        // undo both layers.
        QVERIFY(autoStart.write(command).isEmpty());
        QCOMPARE(autoStart.entryProgram(), command.first());
    }

    void entryProgramOfEntriesWrittenElsewhere_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("program");
        QTest::newRow("arguments")
            << QByteArray("[Desktop Entry]\nExec=/usr/bin/mirtavel --home /x\n")
            << "/usr/bin/mirtavel";
        // Inside a quoted Exec value, \s reads back as a space.
        QTest::newRow("escaped space")
            << QByteArray("[Desktop Entry]\nExec=\"/a\\sb/m\"\n") << "/a b/m";
        // Only Exec in the [Desktop Entry] group counts; the action group's Exec is ignored.
        QTest::newRow("other group first")
            << QByteArray("[Desktop Action x]\nExec=/other\n[Desktop Entry]\nExec=/m\n") << "/m";
        // An entry without Exec yields an empty program.
        QTest::newRow("no Exec") << QByteArray("[Desktop Entry]\nName=M\n") << "";
    }
    void entryProgramOfEntriesWrittenElsewhere()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, program);
        QTemporaryDir temp;
        SettingsStore store(temp.filePath("settings"));
        AutoStart autoStart(store, temp.path());
        QVERIFY(writeTestFile(autoStart.entryPath(), entry));
        QCOMPARE(autoStart.entryProgram(), program);
    }

    void buildFolderIsTheOneCMakeMade()
    {
        QTemporaryDir temp;
        // A program counts as built when its folder's parent holds a CMakeCache.txt file.
        QVERIFY(writeProgram(temp.filePath("build/bin/mirtavel")));
        QVERIFY(writeTestFile(temp.filePath("build/CMakeCache.txt"), "# cache\n"));
        QVERIFY(writeProgram(temp.filePath("usr/bin/mirtavel")));
        QVERIFY(writeProgram(temp.filePath("odd/bin/mirtavel")));
        // A folder named CMakeCache.txt does not count: the marker must be a file.
        QVERIFY(QDir().mkpath(temp.filePath("odd/CMakeCache.txt")));

        // build/bin has the marker file next to bin, usr/bin has none, odd has a folder, and a
        // program at the root has no parent folder to look in.
        QVERIFY(isInBuildFolder(temp.filePath("build/bin/mirtavel")));
        QVERIFY(!isInBuildFolder(temp.filePath("usr/bin/mirtavel")));
        QVERIFY(!isInBuildFolder(temp.filePath("odd/bin/mirtavel")));
        QVERIFY(!isInBuildFolder("/mirtavel"));
        // This test runs from the build.
        QVERIFY(isInBuildFolder(QCoreApplication::applicationFilePath()));
    }

    // What start-up does with the entry, by where the program runs from, the
    // stored choice and the entry found.
    void startupKeepsTheEntryTrue_data()
    {
        QTest::addColumn<bool>("fromBuild");
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<QString>("found");  // the program an entry starts; empty: no entry
        QTest::addColumn<QString>("result"); // what it starts afterwards; empty: no entry
        const QString self = "usr/bin/mirtavel";
        const QString other = "opt/bin/mirtavel";
        const QString gone = "gone/bin/mirtavel";
        // An installed program with the choice on always ends with an entry that starts itself,
        // replacing a missing, foreign or stale one.
        QTest::newRow("installed writes") << false << true << "" << self;
        QTest::newRow("installed takes over") << false << true << other << self;
        QTest::newRow("installed rewrites stale") << false << true << gone << self;
        // With the choice off, an entry that starts another live install is kept, but a stale one
        // is removed.
        QTest::newRow("switched off: kept") << false << false << other << other;
        QTest::newRow("switched off: stale removed") << false << false << gone << "";
        // A build never writes its own entry, but still keeps a live foreign one and removes a
        // stale one.
        QTest::newRow("build writes none") << true << true << ""
                                           << "";
        QTest::newRow("build keeps a live one") << true << true << other << other;
        QTest::newRow("build removes stale") << true << true << gone << "";
    }
    void startupKeepsTheEntryTrue()
    {
        QFETCH(bool, fromBuild);
        QFETCH(bool, wanted);
        QFETCH(QString, found);
        QFETCH(QString, result);
        QTemporaryDir temp;
        QVERIFY(writeProgram(temp.filePath("usr/bin/mirtavel")));
        QVERIFY(writeProgram(temp.filePath("opt/bin/mirtavel")));
        SettingsStore store(temp.filePath("settings"));
        AutoStart autoStart(store, temp.filePath("config"));
        // Switching off with an empty command only stores the choice.
        if (!wanted)
            QVERIFY(autoStart.setWanted(false, {}).isEmpty());
        if (!found.isEmpty())
            QVERIFY(autoStart.write({temp.filePath(found), "--home", "/h"}).isEmpty());

        // The second member of StartCommand marks a run from a build.
        const StartCommand command{{temp.filePath("usr/bin/mirtavel")}, fromBuild};
        // Every row, including the removals, must succeed without an error text.
        QCOMPARE(autoStart.applyAtStartup(command), QString());
        QCOMPARE(autoStart.isWritten(), !result.isEmpty());
        if (!result.isEmpty())
            QCOMPARE(autoStart.entryProgram(), temp.filePath(result));
    }

    void entryFollowsTheStoredChoice()
    {
        QTemporaryDir temp;
        SettingsStore store(temp.filePath("settings"));
        AutoStart autoStart(store, temp.filePath("config"));
        const QStringList command{"/opt/m dir/mirtavel"};
        // The entry lives in an autostart folder under the config folder given to AutoStart.
        QCOMPARE(autoStart.entryPath(), temp.filePath("config/autostart/Mirtavel3.desktop"));
        // With nothing stored, the choice defaults to on.
        QVERIFY(autoStart.wanted());

        QVERIFY(autoStart.applyAtStartup({command}).isEmpty());
        const QByteArray entry = readTestFile(autoStart.entryPath());
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        QVERIFY(entry.contains("\nExec=\"/opt/m dir/mirtavel\"\n"));
        QVERIFY(entry.contains("\nType=Application\n"));

        // Switched off in the settings: removed, and start-up no longer writes it.
        QVERIFY(autoStart.setWanted(false, command).isEmpty());
        QVERIFY(!autoStart.isWritten());
        QVERIFY(!autoStart.wanted());
        QVERIFY(autoStart.applyAtStartup({command}).isEmpty());
        QVERIFY(!autoStart.isWritten());

        QVERIFY(autoStart.setWanted(true, command).isEmpty());
        QVERIFY(autoStart.isWritten());
        // The choice is kept in the store, so a new AutoStart on the same store still sees it as
        // on.
        QVERIFY(AutoStart(store, temp.filePath("config")).wanted());
    }

    void backslashesAreEscapedTwice()
    {
        QTemporaryDir temp;
        SettingsStore store(temp.filePath("settings"));
        AutoStart autoStart(store, temp.path());
        QVERIFY(autoStart.write({"/a\\b"}).isEmpty());
        // A backslash is escaped once for the Exec value and once more by the entry file's string
        // escaping, so one backslash becomes four in the file.
        QVERIFY(readTestFile(autoStart.entryPath()).contains("\nExec=\"/a\\\\\\\\b\"\n"));
    }
};

QTEST_GUILESS_MAIN(TestAutoStart)
#include "tst_autostart.moc"
