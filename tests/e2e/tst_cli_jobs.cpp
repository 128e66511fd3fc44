/*
 * End-to-end tests of the command-line tool's job commands (list, show, plan, run, daemon, help),
 * each started through runCli with arguments and compared by exit code and printed text.
 * initTestCase writes hand-made job files once into the shared m_home, and listTsv, show,
 * exitStatus and planAtAMoment all read that same set. Other tests point --home, MIRTAVEL_HOME or
 * XDG_DATA_HOME at fresh folders. Expected statuses are 0, 1 where a job file was reported, 3 for
 * no such job, 4 for an unreadable one and 64 for a usage error.
 */
#include "CliRunner.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

class TestCliJobs : public QObject
{
    Q_OBJECT

private:
    // Created once per test case and shared by every slot, so files written in initTestCase stay
    // for all tests until the object is destroyed.
    QTemporaryDir m_home;
    // Returns the --home option pair; callers append the command with << or +.
    QStringList home() const { return {QStringLiteral("--home"), m_home.path()}; }

private slots:
    void initTestCase()
    {
        // Every later test writes into or reads this folder, so a failed creation stops here.
        QVERIFY(m_home.isValid());
        // Written by hand, as an older system would: CR LF, Windows-1252, odd spellings.
        writeTestFile(
            m_home.filePath("b-weekly.mvj"),
            "[GERAL]\r\nNome=B\xe9 weekly\r\nTipo=0\r\nDestino = \"/media/bk\" \r\n"
            "[Agenda]\r\nManual=0\r\nHora=12:00\r\nProximo=11/12/2026 12:00:00\r\n"
            "Ultimo=04/12/2026 "
            "12:00:31\r\n[Dias]\r\nSeg=-1\r\nQua=true\r\nSex=TRUE\r\n[LOG]\r\nBIcon=0\r\n");
        // The password line lets show prove it prints "(set)" and never the value; Manual=True
        // gives "Man." in list.
        writeTestFile(m_home.filePath("A-hand.mvj"),
                      "[Geral]\nNome=A hand\nSenha=TopSecret99\nDesligar=1\n[LOG]\nBIcon=3\n"
                      "[Agenda]\nManual=True\n");
        // Versions=300 makes this file unreadable: list names the file, the key and the value on
        // stderr, and show exits with 4.
        writeTestFile(m_home.filePath("C-broken.mvj"), "[Agenda]\nVersions=300\n");
        writeTestFile(m_home.filePath("D-interval.mvj"),
                      "[Geral]\nNome=D interval\n[Agenda]\nScheduleType=True\nScheduleInterval=3\n"
                      "Hora=12:00:00\nProximo=12/12/2026 09:00:00\n[Dias]\nSab=True\n");
        // A file named only by the extension; no row for it appears in the expected list output.
        writeTestFile(m_home.filePath(".mvj"), "[Geral]\nNome=hidden\n");
    }

    void listTsv()
    {
        // The expected status is 1, not the 0 of an empty home, which goes with C-broken.mvj being
        // reported beside the good rows.
        const CliRun run = runCli(home() << "list"
                                         << "--tsv");
        QCOMPARE(run.exitCode, 1);
        // Columns are name, a number, Man./Aut., last run, next run, hour, Dom to Sab marked V,
        // and the file name. For b-weekly, Seg=-1, Qua=true and Sex=TRUE all read as true, giving
        // V in the 2nd, 4th and 6th day columns. The Windows-1252 byte E9 comes out as é, and the
        // quoted, spaced Destino is used bare.
        QCOMPARE(run.out,
                 QStringLiteral(
                     "A hand\t3\tMan.\t00:00:00\t00:00:00\t00:00\t\t\t\t\t\t\t\tA-hand.mvj\n"
                     "Bé weekly\t0\tAut.\t04/12/2026 12:00:31\t11/12/2026 "
                     "12:00:00\t12:00\t\tV\t\tV\t\tV\t\tb-weekly.mvj\n"
                     "D interval\t4\tAut.\t00:00:00\t12/12/2026 09:00:00\t12:00\t\t\t\t\t\t\tV\t"
                     "D-interval.mvj\n"));
        QVERIFY(run.err.contains(m_home.filePath("C-broken.mvj")));
        QVERIFY(run.err.contains("Versions"));
        QVERIFY(run.err.contains("300"));
    }

    void show()
    {
        const CliRun run = runCli(home() << "show"
                                         << "b-weekly");
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        // 86 lines are 26 settings followed by 20 slots each of Local, LocalTipo and LocalEX: 26 +
        // 3 × 20 = 86, so Local0 sits at 26, LocalTipo0 at 46 and LocalEX19 last.
        QCOMPARE(lines.size(), 86);
        // A job file of an older version copies every file, as it always did.
        QCOMPARE(lines.mid(0, 9), (QStringList{"Nome=Bé weekly", "Tipo=0", "Senha=", "Comentario=",
                                               "Destino=/media/bk", "ZIPLevel=0", "Desligar=5",
                                               "SoAlterados=False", "BIcon=0"}));
        QVERIFY(lines.contains("Hora=12:00:00"));
        QVERIFY(lines.contains("Seg=True"));
        QCOMPARE(lines.at(26), QStringLiteral("Local0="));
        QCOMPARE(lines.at(46), QStringLiteral("LocalTipo0="));
        QCOMPARE(lines.last(), QStringLiteral("LocalEX19="));
        // The archive password is never printed.
        const QString hand = runCli(home() << "show"
                                           << "A-hand")
                                 .out;
        // The leading and trailing newlines make this match the whole Senha line, not a longer
        // key.
        QVERIFY(hand.contains("\nSenha=(set)\n"));
        QVERIFY(!hand.contains("TopSecret99"));
    }

    // Both a missing job and a name with a path separator give 3; arguments the parser rejects
    // give 64 and the usage text.
    void exitStatus_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such job")
            << QStringList{"show", "nothing"} << 3 << "no job named nothing";
        QTest::newRow("name leaving the folder") << QStringList{"show", "../x"} << 3 << "separator";
        QTest::newRow("unreadable job") << QStringList{"show", "C-broken"} << 4 << "Versions";
        QTest::newRow("show without name") << QStringList{"show"} << 64 << "usage:";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 64 << "usage:";
        QTest::newRow("bad moment") << QStringList{"plan", "--at", "tomorrow"} << 64 << "usage:";
        QTest::newRow("list option") << QStringList{"list", "--csv"} << 64 << "usage:";
    }
    void exitStatus()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        // The home pair comes first, so every row's arguments follow the --home option.
        const CliRun run = runCli(home() + args);
        QCOMPARE(run.exitCode, status);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
    }

    void planAtAMoment()
    {
        // Saturday 12/12/2026 at 09:00:00.
        const CliRun run = runCli(home() << "plan"
                                         << "--at"
                                         << "12/12/2026 09:00:00");
        // Output has one line per readable job: name, due or not, next moment, and a number.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QStringLiteral("A hand\tnot due\t13/12/2026 09:00:00\t3\n"
                                         "Bé weekly\tnot due\t14/12/2026 12:00:00\t5\n"
                                         "D interval\tnot due\t12/12/2026 18:00:00\t5\n"));
        const CliRun noon = runCli(home() << "plan"
                                          << "--at"
                                          << "12/12/2026 12:00:00");
        QVERIFY(noon.out.contains("D interval\tdue\t12/12/2026 21:00:00\t5\n"));
    }

    // The missing home is created with its parents and permissions 0700. Without --home,
    // MIRTAVEL_HOME is used, and without that, the mirtavel folder under XDG_DATA_HOME.
    void homeIsCreatedPrivate()
    {
        const QString folder = m_home.filePath("new/home");
        const CliRun run = runCli({"--home", folder, "list"});
        QCOMPARE(run.exitCode, 0);
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
        // Masking with 0777 keeps only the permission bits, dropping the file-type bits.
        QCOMPARE(info.st_mode & 0777, 0700u);

        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("MIRTAVEL_HOME", m_home.path());
        QVERIFY(runCli({"list", "--tsv"}, {}, env).out.contains("A hand"));
        env.remove("MIRTAVEL_HOME");
        env.insert("XDG_DATA_HOME", m_home.filePath("xdg"));
        QCOMPARE(runCli({"list"}, {}, env).exitCode, 0);
        QVERIFY(QFileInfo(m_home.filePath("xdg/mirtavel")).isDir());
    }

    // A folder holding a pipe, a link to a device, an oversized file and a non-UTF-8 name beside
    // valid jobs: each bad file is reported while the valid ones still list.
    void filesThatAreNoJobFilesAreReportedAndTheRestGoesOn()
    {
        QTemporaryDir hostile;
        const QByteArray folder = QFile::encodeName(hostile.path());
        QCOMPARE(::mkfifo(folder + "/pipe.mvj", 0600), 0);
        QCOMPARE(::symlink("/dev/zero", folder + "/zero.mvj"), 0);
        // 2 << 20 is 2 MiB of filler, twice the 1024 KiB limit named in the expected message.
        writeTestFile(hostile.filePath("huge.mvj"),
                      "[Geral]\nNome=huge\n" + QByteArray(2 << 20, ';'));
        writeTestFile(hostile.filePath("ok.mvj"), "[Geral]\nNome=Fine\n[Agenda]\nManual=True\n");
        // A name that is not UTF-8, removed at the end: the temporary folder could not.
        const QByteArray oddPath = folder + "/odd\xff.mvj";
        // The deleter unlinks the odd file when this scope ends, also after a failing QVERIFY
        // returns, and it runs before hostile is destroyed since it is declared later.
        const std::unique_ptr<const char, void (*)(const char*)> removeOdd(
            oddPath.constData(), [](const char* path) { ::unlink(path); });
        QFile odd;
        // The raw byte path goes to ::open because it cannot be held as a QString; QFile takes
        // over the descriptor and closes it.
        QVERIFY(odd.open(::open(oddPath.constData(), O_CREAT | O_WRONLY, 0600),
                         QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        odd.write("[Geral]\nNome=Odd name\n[Agenda]\nManual=True\n");
        odd.close();
        const QStringList home{"--home", hostile.path()};

        const CliRun list = runCli(home + QStringList{"list", "--tsv"});
        QCOMPARE(list.exitCode, 1);
        // The non-UTF-8 name still yields a job, expected as the first row.
        QVERIFY2(list.out.startsWith("Odd name\t"), qPrintable(list.out));
        QVERIFY(list.out.contains("\nFine\t"));
        for (const char* expected :
             {"huge.mvj: larger than 1024 KiB, not a job file", "pipe.mvj: a pipe, not a job file",
              "zero.mvj: a device, not a job file"})
            QVERIFY2(list.err.contains(QLatin1String(expected)), qPrintable(list.err));

        for (const QString& command : {QStringLiteral("show"), QStringLiteral("run")}) {
            for (const QString& name : {QStringLiteral("pipe"), QStringLiteral("zero")}) {
                const CliRun run = runCli(home + QStringList{command, name});
                // Naming a pipe or device file directly gives status 4, the same as any unreadable
                // job.
                QCOMPARE(run.exitCode, 4);
                QVERIFY2(run.err.contains("not a job file"), qPrintable(run.err));
            }
        }
        const CliRun daemon = runCli(home + QStringList{"daemon", "--once"});
        QCOMPARE(daemon.exitCode, 1);
        // The daemon skips exactly the three bad files, huge, pipe and zero, and still exits 1.
        QCOMPARE(daemon.err.count(": skipped "), 3);
    }

    void helpAndVersion()
    {
        QCOMPARE(runCli({"--help"}).exitCode, 0);
        QVERIFY(runCli({"--help"}).out.contains("plan"));
        QCOMPARE(runCli({"--version"}).out.trimmed(), QStringLiteral("mirtavel-cli 4.0"));
    }
};

QTEST_GUILESS_MAIN(TestCliJobs)
#include "tst_cli_jobs.moc"
