// Jobs made, changed and deleted from the command line, run and read back.
#include "CliFolders.h"
#include "ExternalTool.h"
#include "TestFiles.h"
#include "core/jobs/JobFileUpdate.h"
#include "core/platform/FolderLock.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using mirtavel::FolderLock;
using mirtavel::jobFilesLockName;

class TestCliEdit : public QObject, private CliFolders
{
    Q_OBJECT

private:
    QStringList expand(QStringList args) const
    {
        for (QString& arg : args)
            arg.replace("DEST", dest()).replace("SRC", src());
        return args;
    }
    // Hides `CliFolders::cli`, so every command in this class has its placeholders expanded first.
    CliRun cli(const QStringList& args, const QByteArray& input = {}) const
    {
        return CliFolders::cli(expand(args), input);
    }
    // Lists only the job files directly in home, by name.
    QStringList jobFiles() const { return QDir(home()).entryList({"*.mvj"}, QDir::Files); }
    // What a backup holds, by the names below its destination.
    QStringList saved(const QString& destination) const
    {
        // `unzip -Z1` prints one entry name per line. Dropping the folder entries leaves a list
        // comparable with the file-only walk of a copy below.
        if (destination.endsWith(".zip")) {
            // The files, as of a copy: folder entries end with "/".
            QStringList names =
                runTool("unzip", {"-Z1", destination}).output.split('\n', Qt::SkipEmptyParts);
            names.removeIf([](const QString& name) { return name.endsWith('/'); });
            return names;
        }
        QStringList names;
        // Files only, named relative to the destination, so a copy's list has the same form as an
        // archive's.
        QDirIterator it(destination, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(destination).relativeFilePath(it.next());
        return names;
    }

private slots:
    void init()
    {
        makeFolders();
        QVERIFY(!m_temp->path().contains('.'));
        // Gives the rows that leave out or pick "tmp" files something to act on. It also adds 7
        // bytes ("scratch") to the source's totals.
        writeTestFile(src() + "/skip.tmp", "scratch");
    }

    void newJobIsShownPlannedAndRun_data()
    {
        // `options` follow "new Job". Each of `keys` must be a whole line of show's output. `plan`
        // is what "plan --at planAt" prints after the job's name and a tab. `files` are the names
        // expected below `destination`.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("planAt");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QStringList>("files");

        // 03/01/2099 is a Saturday, 05/01/2099 a Monday.
        QTest::newRow("archive at a time on chosen days")
            << QStringList{"--zip", "DEST/z", "--folder", "SRC",    "--except",
                           "tmp",   "--at",   "08:30",    "--days", "sat,sun"}
            << QStringList{"Tipo=1",        "Destino=DEST/z.zip",
                           "Manual=False",  "ScheduleType=False",
                           "Hora=08:30:00", "Dom=True",
                           "Seg=False",     "Sab=True",
                           "BIcon=4",       "LOGLevel=2",
                           "ZIPLevel=2",    "Desligar=0",
                           "Local0=SRC",    "LocalTipo0=folder",
                           "LocalEX0=TMP",  "Local1="}
            << "03/01/2099 09:00:00"
            << "due\t04/01/2099 08:30:00\t2"
            << "DEST/z.zip" << QStringList{"Root/SRC/a.txt", "Root/SRC/deep/b.txt"};
        // "--every 4" is stored as ScheduleInterval=1, and planned from 13:00 the job is next due
        // at 17:00. "--versions day" adds "_<day of month>" to the destination, and "DEST/c" is
        // stored with a trailing '/'.
        QTest::newRow("copy by interval")
            << QStringList{"--copy",  "DEST/c", "--file", "SRC/a.txt", "--ext",      "SRC/*.tmp",
                           "--every", "4",      "--days", "mon",       "--versions", "day"}
            << QStringList{"Tipo=0",
                           "Destino=DEST/c/",
                           "ScheduleType=True",
                           "ScheduleInterval=1",
                           "Seg=True",
                           "Ter=False",
                           "Versions=2",
                           "Local0=SRC/a.txt",
                           "LocalTipo0=file",
                           "Local1=SRC/*.tmp",
                           "LocalTipo1=ext"}
            << "05/01/2099 13:00:00"
            << "due\t05/01/2099 17:00:00\t2"
            << "DEST/c_" + QString::number(QDate::currentDate().day())
            << QStringList{"Root/SRC/a.txt", "Root/SRC/skip.tmp"};
        // `--manual` gives Manual=True, and plan then reports the job as not due. Copying only
        // deep leaves just deep/b.txt.
        QTest::newRow("by hand only")
            << QStringList{"--copy", "DEST/m/", "--folder", "SRC/deep", "--manual", "--level", "0"}
            << QStringList{"Manual=True", "BIcon=3", "LOGLevel=0", "Destino=DEST/m/"}
            << "05/01/2099 13:00:00"
            << "not due\t06/01/2099 13:00:00\t3"
            << "DEST/m" << QStringList{"Root/SRC/deep/b.txt"};
    }
    void newJobIsShownPlannedAndRun()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, keys);
        QFETCH(QString, planAt);
        QFETCH(QString, plan);
        QFETCH(QString, destination);
        QFETCH(QStringList, files);

        const CliRun made = cli(QStringList{"new", "Job"} + options);
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        // The first thing printed is where the new job file was saved.
        QVERIFY(made.out.startsWith("Job: saved in " + home() + "/Job.mvj; "));

        const QString shown = cli({"show", "Job"}).out;
        // Each key is matched with a newline on both sides, so "Seg=True" cannot match inside a
        // longer line.
        for (const QString& key : expand(keys))
            QVERIFY2(shown.contains('\n' + key + '\n'), qPrintable(key));
        QCOMPARE(cli({"plan", "--at", planAt}).out, "Job\t" + plan + '\n');

        const CliRun run = cli({"run", "Job"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.out));
        // One file reads "saved 1 file ("; more read e.g. "saved 2 files (".
        const QString count = files.size() == 1
                                  ? QStringLiteral("saved 1 file (")
                                  : QStringLiteral("saved %1 files (").arg(files.size());
        QVERIFY2(run.out.contains(count), qPrintable(run.out));
        const QString root = "Root" + src();
        QStringList expected;
        // "Root/SRC" becomes "Root" + `src()`. Since `src()` is absolute, /t/src gives
        // "Root/t/src/a.txt".
        for (const QString& file : files)
            expected << QString(file).replace("Root/SRC", root);
        QStringList got = saved(expand({destination}).first());
        // Sorted because the walk's order is not fixed; the rows list `files` already in sorted
        // order.
        got.sort();
        QCOMPARE(got, expected);
    }

    void badInputWritesNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // An archive job with no source yet, which most rows extend.
        const QStringList zip{"new", "J", "--zip", "DEST/j.zip"};
        QStringList many = zip;
        // Adds f0 to f20. The message names f20, so twenty sources is the most one job takes.
        for (int i = 0; i < 21; ++i)
            many << "--file" << QStringLiteral("SRC/f%1").arg(i);

        QTest::newRow("unknown option")
            << zip + QStringList{"--folder", "SRC", "--fast"} << "unknown option --fast";
        QTest::newRow("missing value")
            << QStringList{"new", "J", "--folder", "SRC", "--zip"} << "--zip needs a value";
        QTest::newRow("no such day") << zip + QStringList{"--folder", "SRC", "--days", "mon,fun"}
                                     << "no day is named \"fun\"";
        QTest::newRow("no such interval")
            << zip + QStringList{"--folder", "SRC", "--every", "3"} << "--every 3";
        QTest::newRow("option given twice")
            << zip + QStringList{"--folder", "SRC", "--at", "10:00", "--at=11:00"}
            << "--at is given twice";
        QTest::newRow("not a time")
            << zip + QStringList{"--folder", "SRC", "--at", "25:00"} << "--at 25:00";
        QTest::newRow("21st source") << many << "--file SRC/f20 is one too many";
        QTest::newRow("relative source")
            << zip + QStringList{"--folder", "docs"} << "--folder docs: not an absolute path";
        QTest::newRow("relative destination")
            << QStringList{"new", "J", "--copy", "bk", "--folder", "SRC"} << "--copy bk";
        QTest::newRow("no destination")
            << QStringList{"new", "J", "--folder", "SRC"} << "--zip ARCHIVE or --copy FOLDER";
        QTest::newRow("no source") << zip << "at least one source";
        QTest::newRow("name leaving the folder")
            << QStringList{"new", "a/b", "--zip", "DEST/j.zip", "--folder", "SRC"} << "separator";
        QTest::newRow("exception that is no extension")
            << zip + QStringList{"--folder", "SRC", "--except", "a/b"} << "an extension such as";
        QTest::newRow("manual and a time")
            << zip + QStringList{"--folder", "SRC", "--manual", "--at", "10:00"}
            << "--manual and --at";
        QTest::newRow("every file of an archive")
            << zip + QStringList{"--folder", "SRC", "--every-file"} << "--every-file needs --copy";
        QTest::newRow("password for a copy")
            << QStringList{"new", "J", "--copy", "DEST", "--folder", "SRC", "--password-prompt"}
            << "needs --zip";
        QTest::newRow("short password")
            << zip + QStringList{"--folder", "SRC", "--password-prompt"} << "fewer than 4";
        QTest::newRow("set: bad value")
            << QStringList{"set", "Kept", "ZIPLevel", "9"}
            << "ZIPLevel: \"9\" is not accepted; ZIPLevel takes a whole number from 0 to 3";
        QTest::newRow("set: no form")
            << QStringList{"set", "Kept", "Manual", "maybe"} << "Manual takes True or False";
        QTest::newRow("set: relative path")
            << QStringList{"set", "Kept", "Local0", "docs"} << "Local0 takes an absolute path";
        QTest::newRow("set: unknown key")
            << QStringList{"set", "Kept", "Colour", "red"} << "no key is named Colour";
        // The lower-case "nome" is reported as "Nome", so keys are matched without regard to case.
        QTest::newRow("set: the name")
            << QStringList{"set", "Kept", "nome", "Other"} << "Nome names the job's file";
        QTest::newRow("set: a password as argument")
            << QStringList{"set", "Kept", "Senha", "hunter22"} << "never taken from the command";
        QTest::newRow("unknown global option")
            << QStringList{"--fast", "list"} << "unknown option --fast";
        QTest::newRow("show: two names") << QStringList{"show", "a", "b"} << "give one job name";
        QTest::newRow("daemon option")
            << QStringList{"daemon", "--forever"} << "unknown option --forever";
        QTest::newRow("plan moment") << QStringList{"plan", "--at", "tomorrow"} << "--at tomorrow";
        // A single-dash argument is refused, with a hint that such a value goes after "--".
        QTest::newRow("single dash") << QStringList{"show", "-x"} << "goes after \"--\"";
    }
    void badInputWritesNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // A known job file is written before every row, so the checks below can prove it was left
        // untouched.
        const QByteArray kept = "[Geral]\nNome=Kept\n";
        writeTestFile(home() + "/Kept.mvj", kept);

        // "abc\n" on stdin answers a password prompt with three characters, which the "short
        // password" row expects to be refused.
        const CliRun run = cli(args, "abc\n");
        // Every bad input exits 64, prints exactly one line on stderr, creates no job file and
        // leaves Kept.mvj byte for byte as it was.
        QCOMPARE(run.exitCode, 64);
        QVERIFY2(run.err.contains(expand({message}).first()), qPrintable(run.err));
        QCOMPARE(run.err.count('\n'), 1);
        QCOMPARE(jobFiles(), QStringList{"Kept.mvj"});
        QCOMPARE(readTestFile(home() + "/Kept.mvj"), kept);
    }

    void setChangesOneKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        // `key` as typed, `value`, and the line set prints. "zipLevel" is accepted as ZIPLevel,
        // and "-1" as True.
        QTest::newRow("number") << "zipLevel"
                                << "3"
                                << "ZIPLevel=3";
        QTest::newRow("flag in any form") << "Manual"
                                          << "-1"
                                          << "Manual=True";
        QTest::newRow("time without seconds") << "Hora"
                                              << "7:05"
                                              << "Hora=07:05:00";
        // The leading "*." is dropped and the rest put in capitals.
        QTest::newRow("exception bare and in capitals") << "LocalEX3"
                                                        << "*.bak"
                                                        << "LocalEX3=BAK";
        // An empty time is shown as 00:00:00.
        QTest::newRow("empty value") << "Proximo"
                                     << ""
                                     << "Proximo=00:00:00";
        // The line break in the value is shown escaped as "\n".
        QTest::newRow("comment with a line break") << "Comentario"
                                                   << "two\nlines"
                                                   << "Comentario=two\\nlines";
    }
    void setChangesOneKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QCOMPARE(cli({"new", "J", "--zip", "DEST/j.zip", "--folder", "SRC"}).exitCode, 0);
        const QString before = cli({"show", "J"}).out;
        const CliRun set = cli({"set", "J", key, value});
        QVERIFY2(set.exitCode == 0, qPrintable(set.err));
        QCOMPARE(set.out, "J: " + shown + '\n');

        // Every other key stays as it was.
        const QStringList after = cli({"show", "J"}).out.split('\n');
        // The name comes from `shown`, so in the "zipLevel" row the line replaced is the one
        // starting "ZIPLevel=".
        const QString name = shown.section('=', 0, 0);
        QStringList expected = before.split('\n');
        // The line counts before and after match only if show already listed the key before the
        // set, even when it was empty.
        for (QString& line : expected) {
            if (line.startsWith(name + '='))
                line = shown;
        }
        QCOMPARE(after, expected);
    }

    // set writes the one key's line: comments, the order of keys, keys the
    // program does not know and the CR LF line ends stay byte for byte.
    void setKeepsEveryOtherLine_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // `from` is a slice of the hand-written file and `to` the bytes that must take its place
        // after the set.
        QTest::addColumn<QByteArray>("from"); // in the file as written by hand
        QTest::addColumn<QByteArray>("to");
        // The spaced, lower-case "zipLevel = 2 " line is rewritten in place as "ZIPLevel=3", still
        // ending in CR LF.
        QTest::newRow("replaced in place")
            << "ZIPLevel"
            << "3" << QByteArray("zipLevel = 2 \r\n") << QByteArray("ZIPLevel=3\r\n");
        QTest::newRow("time") << "Hora"
                              << "7:05" << QByteArray("Hora=10:30:00\r\n")
                              << QByteArray("Hora=07:05:00\r\n");
        // A key missing from an existing section goes after that section's last line.
        QTest::newRow("added to its section")
            << "Local1"
            << "SRC/deep" << QByteArray("LocalTipo0=folder\r\n")
            << QByteArray("LocalTipo0=folder\r\nLocal1=SRC/deep\r\n");
        // With no [LOG] section in the file, the section is appended with the key at the end.
        QTest::newRow("added with its section")
            << "LOGLevel"
            << "2" << QByteArray("LocalTipo0=folder\r\n")
            << QByteArray("LocalTipo0=folder\r\n[LOG]\r\nLOGLevel=2\r\n");
        // A two-line comment is written as two keys after the last key of [Geral], before the
        // blank line.
        QTest::newRow("comment of two lines")
            << "Comentario"
            << "two\nlines" << QByteArray("zipLevel = 2 \r\n")
            << QByteArray("zipLevel = 2 \r\nComentario=two\r\nComentarioLinhas=two\\nlines\r\n");
        // Emptying a key keeps its line with no value.
        QTest::newRow("emptied") << "Destino"
                                 << "" << QByteArray("Destino=DEST/h.zip\r\n")
                                 << QByteArray("Destino=\r\n");
    }
    void setKeepsEveryOtherLine()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        // Same placeholders as `expand`, in bytes, so `from` and `to` can hold paths.
        const auto paths = [this](QByteArray text) {
            return text.replace("SRC", src().toUtf8()).replace("DEST", dest().toUtf8());
        };
        // A comment, sections out of order, an unknown key with spaces, a blank line and CR LF
        // ends: all of them must survive the set.
        const QByteArray byHand = paths("; my backup, edited by hand\r\n"
                                        "[Agenda]\r\n"
                                        "Manual=True\r\n"
                                        "Hora=10:30:00\r\n"
                                        "[Geral]\r\n"
                                        "Tipo=1\r\n"
                                        "Favourite colour = blue\r\n"
                                        "Nome=Hand\r\n"
                                        "Destino=DEST/h.zip\r\n"
                                        "zipLevel = 2 \r\n"
                                        "\r\n"
                                        "[Locais]\r\n"
                                        "Local0=SRC\r\n"
                                        "LocalTipo0=folder\r\n");
        writeTestFile(home() + "/Hand.mvj", byHand);

        const CliRun set = cli({"set", "Hand", key, value});
        QVERIFY2(set.exitCode == 0, qPrintable(set.err));
        // The whole file must equal the original with only that one slice swapped.
        QCOMPARE(readTestFile(home() + "/Hand.mvj"),
                 QByteArray(byHand).replace(paths(from), paths(to)));
    }

    // set and delete wait while another writer of job files holds their lock.
    void setAndDeleteWaitForTheJobFilesLock()
    {
        const QString file = home() + "/J.mvj";
        writeTestFile(file, "[Geral]\r\nNome=J\r\nTipo=0\r\n");
        const auto whileLocked = [&](const QStringList& args) {
            // The test takes the job files' lock itself without waiting. `held()` must be true
            // before the program is started.
            auto lock =
                std::make_unique<FolderLock>(home(), jobFilesLockName(), FolderLock::Wait::No);
            QVERIFY(lock->held());
            const QByteArray before = readTestFile(file);
            QProcess process;
            process.setProcessEnvironment(m_env);
            process.start(qEnvironmentVariable("MIRTAVEL_CLI"), args);
            QVERIFY(process.waitForStarted());
            // The program must still be running after 500 ms with the file unchanged, so it waits
            // for the lock rather than writing or giving up.
            QVERIFY(!process.waitForFinished(500));
            QCOMPARE(readTestFile(file), before);
            // Releasing the lock lets the program finish, within 60 s and with exit code 0.
            lock.reset();
            QVERIFY(process.waitForFinished(60000));
            QCOMPARE(process.exitCode(), 0);
        };
        whileLocked({"set", "J", "Tipo", "1"});
        // A failed QVERIFY inside the lambda returns only from the lambda, so the test stops here.
        if (QTest::currentTestFailed())
            return;
        // Only Tipo's value changed; the CR LF ends are kept.
        QCOMPARE(readTestFile(file), QByteArray("[Geral]\r\nNome=J\r\nTipo=1\r\n"));
        whileLocked({"delete", "J"});
        QVERIFY(!QFileInfo::exists(file));
    }

    void passwordIsAskedNeverAnArgument()
    {
        // The password is read from stdin, and show reports only "(set)", never the password
        // itself.
        const CliRun made =
            cli({"new", "P", "--zip", "DEST/p.zip", "--file", "SRC/a.txt", "--password-prompt"},
                "correct horse\n");
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        QCOMPARE(showKey(cli({"show", "P"}).out, "Senha"), QStringLiteral("(set)"));
        QCOMPARE(cli({"run", "P"}).exitCode, 0);
        // Only the password opens the archive.
        QVERIFY(runTool("7zz", {"t", "-pwrong", dest() + "/p.zip"}).exitCode != 0);
        QCOMPARE(runTool("7zz", {"t", "-pcorrect horse", dest() + "/p.zip"}).exitCode, 0);

        // Giving Senha no value makes set read a line from stdin; an empty line clears it.
        const CliRun cleared = cli({"set", "P", "Senha"}, "\n");
        QCOMPARE(cleared.out, QStringLiteral("P: Senha=(not set)\n"));
        QCOMPARE(showKey(cli({"show", "P"}).out, "Senha"), QString());
    }

    void existingJobIsKeptUnlessReplaced()
    {
        QCOMPARE(cli({"new", "J", "--zip", "DEST/j.zip", "--folder", "SRC", "--file", "SRC/a.txt"})
                     .exitCode,
                 0);
        // A second "new" with the same name exits 1 and keeps the first job, still Tipo 1 from
        // `--zip`.
        const CliRun again = cli({"new", "J", "--copy", "DEST", "--folder", "SRC/deep"});
        QCOMPARE(again.exitCode, 1);
        QVERIFY(again.err.contains("exists already"));
        QCOMPARE(showKey(cli({"show", "J"}).out, "Tipo"), QStringLiteral("1"));

        // With `--replace` the job is written anew, so Local1 from the first job does not survive.
        QCOMPARE(cli({"new", "J", "--copy", "DEST", "--folder", "SRC/deep", "--replace"}).exitCode,
                 0);
        const QString shown = cli({"show", "J"}).out;
        QCOMPARE(showKey(shown, "Tipo"), QStringLiteral("0"));
        QCOMPARE(showKey(shown, "Local0"), src() + "/deep");
        QCOMPARE(showKey(shown, "Local1"), QString()); // the old second source is gone
    }

    void deleteKeepsTheLog()
    {
        QCOMPARE(cli({"new", "J", "--copy", "DEST", "--file", "SRC/a.txt"}).exitCode, 0);
        QCOMPARE(cli({"run", "J"}).exitCode, 0);
        const CliRun deleted = cli({"delete", "J"});
        QCOMPARE(deleted.exitCode, 0);
        // The output names the log that stays. A second delete exits 3, as for an unknown job, and
        // the backup's copies remain.
        QVERIFY(deleted.out.contains("its log stays: " + home() + "/J.LOG"));
        QVERIFY(jobFiles().isEmpty());
        QVERIFY(QFileInfo::exists(home() + "/J.LOG"));
        QCOMPARE(cli({"delete", "J"}).exitCode, 3);
        QVERIFY(QFileInfo::exists(dest() + "/Root" + src() + "/a.txt"));
    }

    void nameBeginningWithADash()
    {
        // "--" ends the options, so "-x" is taken as the job's name, giving the file "-x.mvj".
        QCOMPARE(cli({"new", "--copy", "DEST", "--file", "SRC/a.txt", "--level", "0", "--", "-x"})
                     .exitCode,
                 0);
        QVERIFY(QFileInfo::exists(home() + "/-x.mvj"));
        QCOMPARE(cli({"show", "--", "-x"}).exitCode, 0);
        const CliRun run = cli({"run", "--", "-x"});
        QCOMPARE(run.exitCode, 0);
        // With level 0 the run suggests a set command that also puts "--" before the name.
        QVERIFY2(run.out.contains("mirtavel-cli set -- -x LOGLevel 2"), qPrintable(run.out));
    }

    void runSaysWhatItDid_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("lines");
        // `--every-file` copies all three source files: 5 + 4 + 7 ("scratch") = 16 bytes.
        QTest::newRow("everything logged, every file copied at every run")
            << QStringList{"--copy", "DEST", "--folder", "SRC", "--every-file"} << 0
            << QStringList{"J: done", "  saved 3 files (16 Bytes); took ", "  log: HOME/J.LOG"};
        // gone.txt does not exist, so it is left out and the run exits 1. Level 1 keeps only
        // errors and warnings in the log.
        QTest::newRow("a file left out")
            << QStringList{"--zip",  "DEST/j.zip",   "--file",  "SRC/a.txt",
                           "--file", "SRC/gone.txt", "--level", "1"}
            << 1
            << QStringList{"  saved 1 file (5 Bytes); left out 1 file; took ",
                           "  log (errors and warnings only): HOME/J.LOG"};
        // Level 0 keeps no log, and the run prints how to turn one on.
        QTest::newRow("nothing logged")
            << QStringList{"--copy", "DEST", "--folder", "SRC", "--level", "0"} << 0
            << QStringList{"  no log: its level is 0; to keep one: "
                           "mirtavel-cli set J LOGLevel 2"};
    }
    void runSaysWhatItDid()
    {
        QFETCH(QStringList, options);
        QFETCH(int, status);
        QFETCH(QStringList, lines);
        // Due at once for the daemon; the run by hand comes after it.
        const QStringList everyDay{"--at", "00:00", "--days", "mon,tue,wed,thu,fri,sat,sun"};
        QCOMPARE(cli(QStringList{"new", "J"} + everyDay + options).exitCode, 0);
        for (const QStringList& command :
             {QStringList{"daemon", "--once", "--verbose"}, QStringList{"run", "J"}}) {
            const CliRun run = cli(command);
            // Only rows with status 0 or 1 are given. The daemon is expected to exit 1 whenever
            // the job's own status is not 0.
            QCOMPARE(run.exitCode, command.first() == "run" ? status : (status ? 1 : 0));
            for (const QString& line : lines)
                QVERIFY2(run.out.contains(QString(line).replace("HOME", home())),
                         qPrintable(line + "\n---\n" + run.out));
        }
    }

    // A new copy job copies only what changed; check counts the same files as
    // the run; set turns the choice round.
    void aCopyOfWhatChangedLeavesTheRestAlone()
    {
        QCOMPARE(cli({"new", "J", "--copy", "DEST", "--folder", "SRC", "--manual"}).exitCode, 0);
        // A new copy job is made with SoAlterados=True.
        QVERIFY(cli({"show", "J"}).out.contains("\nSoAlterados=True\n"));
        const auto summary = [this](const QStringList& command) {
            const CliRun run = cli(command);
            // The exit code, a space and the output's second line. That line starts with two
            // spaces, hence "0   saved" with three.
            return QString::number(run.exitCode) + ' ' + run.out.section('\n', 1, 1);
        };
        const auto checked = [this] {
            // The third line of check's output, after its first ": ".
            return cli({"check", "J"}).out.section('\n', 2, 2).section(": ", 1);
        };
        // 16 = 5 (a.txt) + 4 (deep/b.txt) + 7 (skip.tmp).
        QCOMPARE(checked(), "3 file(s), 16 Bytes");
        QVERIFY(summary({"run", "J"}).startsWith("0   saved 3 files (16 Bytes); took "));
        QCOMPARE(checked(), "0 file(s), 0 Bytes; 3 unchanged");
        // Nothing to copy is no failure: the copies are all there.
        QVERIFY(
            summary({"run", "J"}).startsWith("0   saved 0 files (0 Bytes); 3 unchanged; took "));

        // "alpha, longer" is 13 bytes. Once SoAlterados is False, all three files are copied: 13 +
        // 4 + 7 = 24 bytes.
        writeTestFile(src() + "/a.txt", "alpha, longer");
        QCOMPARE(checked(), "1 file(s), 13 Bytes; 2 unchanged");
        QVERIFY(
            summary({"run", "J"}).startsWith("0   saved 1 file (13 Bytes); 2 unchanged; took "));
        QCOMPARE(readTestFile(dest() + "/Root" + src() + "/a.txt"), QByteArray("alpha, longer"));

        QCOMPARE(cli({"set", "J", "SoAlterados", "False"}).exitCode, 0);
        QCOMPARE(checked(), "3 file(s), 24 Bytes");
        QVERIFY(summary({"run", "J"}).startsWith("0   saved 3 files (24 Bytes); took "));
    }

    void messagesSayThingsOnce()
    {
        const CliRun run = cli({"run", "Nobody"});
        // An unknown job exits 3 with a single line on stderr.
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.err, QStringLiteral("mirtavel-cli run: no job named Nobody\n"));
    }

    void switchingLanguageWarnsOfEmptyAlerts()
    {
        QCOMPARE(cli({"lang", "en"}).exitCode, 0);
        QCOMPARE(cli({"alerts", "set", "Message", "1"}).exitCode, 0);
        // Alerts were set only under English. Switching to Portuguese warns on stderr that nothing
        // is stored under that language's settings.
        const CliRun toPortuguese = cli({"lang", "pt"});
        QCOMPARE(toPortuguese.exitCode, 0);
        QVERIFY2(
            toPortuguese.err.contains("warning: nothing is stored under \"BackUp automático\""),
            qPrintable(toPortuguese.err));
        // Back to a language whose alerts are set: nothing to say.
        QCOMPARE(cli({"lang", "en"}).err, QString());
    }

    void commandHelp()
    {
        // A command's own help exits 0 and lists its options, while the global help lists
        // `--verbose`.
        const CliRun help = cli({"new", "--help"});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.contains("--password-prompt"));
        QVERIFY(cli({"--help"}).out.contains("--verbose"));
    }
};

QTEST_GUILESS_MAIN(TestCliEdit)
#include "tst_cli_edit.moc"
