/*
 * End-to-end checks of mirtavel-cli's run, daemon --once, list, check, show and log commands
 * against job files written into home(). Each slot gets fresh folders from makeFolders, writes
 * .mvj jobs built by jobText, starts the program through cli (or QProcess with m_env for
 * concurrent or signalled runs), and judges the outcome from exit codes, the job's log, the keys
 * show prints, and the files in dest(). The slots cover exit statuses, job-file shapes and
 * leftovers, run order, concurrent daemons, a SIGTERM mid-copy, mail alerts on a media failure,
 * and the run summary in two languages.
 */
#include "CliFolders.h"
#include "SmtpTestServer.h"
#include "TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using testing::SmtpTestServer;

namespace {

// A job that is due at every moment of every day until it has run.
QByteArray jobText(const QString& name, const QString& dest, const QString& local,
                   const QString& kind, int tipo = 0)
{
    return QStringLiteral("[Geral]\nNome=%1\nTipo=%2\nDestino=%3\nDesligar=0\n[LOG]\nLOGLevel=2\n"
                          "[Agenda]\nManual=False\nHora=00:00:00\n[Dias]\nDom=True\nSeg=True\n"
                          "Ter=True\nQua=True\nQui=True\nSex=True\nSab=True\n[Locais]\n"
                          "Local0=%4\nLocalTipo0=%5\n")
        .arg(name)
        .arg(tipo)
        .arg(dest, local, kind)
        .toUtf8();
}

} // namespace

// Uses the folders, environment and cli helper from CliFolders; the slots share no state beyond
// what init remakes.
class TestCliRun : public QObject, private CliFolders
{
    Q_OBJECT

private:
    // Returns the message part of each log line, the third tab-separated field onward, leaving out
    // run summaries.
    QStringList logMessages(const QString& job) const
    {
        // Each run's summary is tested on its own (runsEndWithTheirSummary).
        QStringList messages;
        for (const QString& line : cli({"log", job}).out.split('\n', Qt::SkipEmptyParts)) {
            // Summaries are recognised by their English prefix only.
            if (!line.section('\t', 2).startsWith("Run summary: "))
                messages << line.section('\t', 2);
        }
        return messages;
    }

private slots:
    void init() { makeFolders(); }

    void handStartedCopyAndArchive()
    {
        writeTestFile(home() + "/Copy.mvj", jobText("Copy", dest(), src(), "folder"));
        writeTestFile(home() + "/Zip.mvj", jobText("Zip", dest() + "/all.zip", src(), "folder", 1));

        const CliRun copy = cli({"run", "Copy"});
        QVERIFY2(copy.exitCode == 0, qPrintable(copy.err));
        // A copy mirrors the absolute source path under Root in the destination.
        QCOMPARE(readTestFile(dest() + "/Root" + src() + "/deep/b.txt"), QByteArray("beta"));
        const QStringList messages = logMessages("Copy");
        QCOMPARE(messages.size(), 3);
        // The three messages in order: the media check, the start and the end.
        QVERIFY(messages.first().startsWith("Writing to valid media of type:"));
        QCOMPARE(messages.mid(1), (QStringList{"Starting backup job.", "Backup finished."}));
        const QString shown = cli({"show", "Copy"}).out;
        // BIcon 2 is what a successful run records, where the failed media check in
        // mediaFailureAlertsByMail leaves 0.
        QCOMPARE(showKey(shown, "BIcon"), QStringLiteral("2"));
        // Ultimo begins with today's date; Proximo is expected to be tomorrow's date alone, since
        // the job is due every day at 00:00:00 and today's run is done.
        QVERIFY(showKey(shown, "Ultimo").startsWith(QDate::currentDate().toString("dd/MM/yyyy")));
        QCOMPARE(showKey(shown, "Proximo"), QDate::currentDate().addDays(1).toString("dd/MM/yyyy"));

        const CliRun zip = cli({"run", "Zip"});
        QVERIFY2(zip.exitCode == 0, qPrintable(zip.err));
        QProcess unzip;
        // unzip -t checks every entry's data without extracting.
        unzip.start("unzip", {"-tq", dest() + "/all.zip"});
        QVERIFY(unzip.waitForFinished() && unzip.exitCode() == 0);
        QVERIFY(logMessages("Zip").contains("The ZIP file was created successfully."));
    }

    // Expected statuses: 0 when everything is saved, 1 when some file is left out, 2 when nothing
    // is saved or no archive can be written, 4 for a job file that cannot be read, and 3 for a job
    // name that does not exist.
    void exitStatus_data()
    {
        QTest::addColumn<QByteArray>("job");
        QTest::addColumn<int>("status");
        QTest::newRow("clean") << jobText("J", "DEST", "SRC/a.txt", "file") << 0;
        QTest::newRow("a file left out of the archive")
            << jobText("J", "DEST/j.zip", "SRC/missing.txt", "file", 1) +
                   "Local1=SRC/a.txt\nLocalTipo1=file\n"
            << 1;
        QTest::newRow("no source could be saved")
            << jobText("J", "DEST/j.zip", "SRC/missing.txt", "file", 1) << 2;
        QTest::newRow("archive cannot be made")
            << jobText("J", "DEST/no/such/folder/j.zip", "SRC/a.txt", "file", 1) << 2;
        // Manual=maybe is not a boolean, so the file cannot be read as a job.
        QTest::newRow("unreadable job") << QByteArray("[Agenda]\nManual=maybe\n") << 4;
    }
    void exitStatus()
    {
        QFETCH(QByteArray, job);
        QFETCH(int, status);
        // The rows name the folders DEST and SRC, and the real paths made by init are put in here;
        // QByteArray::replace is case-sensitive, so the Destino key stays untouched.
        job.replace("DEST", dest().toUtf8()).replace("SRC", src().toUtf8());
        writeTestFile(home() + "/J.mvj", job);
        const CliRun run = cli({"run", "J"});
        QVERIFY2(run.exitCode == status, qPrintable(run.err));
        // A job name with no file gives 3.
        QCOMPARE(cli({"run", "Nobody"}).exitCode, 3);
    }

    // Job files as people and other programs leave them, through one daemon
    // scan (which waits for files written just now): each job runs once and
    // is recorded in its own file, whose other lines keep their bytes (LF
    // line ends too), and logged under its file's name; no other file is made
    // and what a killed writer left goes. list and check show a job whose
    // Nome is not its file's name.
    void jobFileShapes_data()
    {
        QTest::addColumn<QStringList>("files"); // "file=Nome"
        QTest::addColumn<bool>("latin1");       // the file's text in ISO 8859-1, not UTF-8
        QTest::addColumn<bool>("leftover");     // a killed writer's temporary beside it
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("LF line ends") << QStringList{"Docs.mvj=Docs"} << false << false
                                      << QStringList{"Docs"} << QStringList{"Docs.LOG", "Docs.mvj"};
        QTest::newRow("copied with another Nome")
            << QStringList{"Docs.mvj=Docs", "A_copy.mvj=Docs"} << false << false
            << QStringList{"Docs (file A_copy.mvj)", "Docs"}
            << QStringList{"A_copy.LOG", "A_copy.mvj", "Docs.LOG", "Docs.mvj"};
        QTest::newRow("Nome not UTF-8")
            << QStringList{QString::fromUtf8("Cafe.mvj=Caf\u00e9")} << true << false
            << QStringList{QString::fromUtf8("Caf\u00e9 (file Cafe.mvj)")}
            << QStringList{"Cafe.LOG", "Cafe.mvj"};
        QTest::newRow("temporary of a killed writer")
            << QStringList{"Docs.mvj=Docs"} << false << true << QStringList{"Docs"}
            << QStringList{"Docs.LOG", "Docs.mvj"};
    }
    void jobFileShapes()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, latin1);
        QFETCH(bool, leftover);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, after);
        // Keyed by file name; QMap keeps its keys sorted, which is the order list --tsv is
        // expected to print them in.
        QMap<QString, QByteArray> written;
        for (const QString& file : files) {
            // Nome is the part after "=", and the file name is the part before it.
            const QString text =
                QString::fromUtf8(jobText(file.section('=', 1), dest(), src() + "/a.txt", "file"));
            // Latin-1 and UTF-8 bytes differ only in the Nome row, which has a non-ASCII letter.
            const QByteArray bytes = latin1 ? text.toLatin1() : text.toUtf8();
            written[file.section('=', 0, 0)] = bytes;
            writeTestFile(home() + "/" + file.section('=', 0, 0), bytes);
        }
        if (leftover) {
            // Running true and waiting for it to end yields a pid that no running process holds,
            // so the temporary named after it looks like one left by a writer that died.
            QProcess ended;
            ended.start("true", QStringList());
            QVERIFY(ended.waitForStarted());
            const qint64 pid = ended.processId();
            QVERIFY(ended.waitForFinished());
            writeTestFile(home() + QStringLiteral("/.mvtmp-%1-job-1").arg(pid),
                          "[Geral]\nSenha=secret\n");
        }

        // The second scan below must find nothing left to run.
        const CliRun scan = cli({"--verbose", "daemon", "--once"});
        QVERIFY2(scan.exitCode == 0, qPrintable(scan.err));
        // Written just now: the one scan waits for them and runs them.
        QCOMPARE(scan.out.count(": done"), written.size());
        QVERIFY(!cli({"--verbose", "daemon", "--once"}).out.contains(": done"));
        QStringList names;
        // The first line of list is a header, and the name column is 24 characters wide.
        for (const QString& line : cli({"list"}).out.split('\n', Qt::SkipEmptyParts).mid(1))
            names << line.left(24).trimmed();
        QCOMPARE(names, listed);
        QStringList fileNames; // the last field of list --tsv
        for (const QString& line : cli({"list", "--tsv"}).out.split('\n', Qt::SkipEmptyParts))
            fileNames << line.section('\t', -1);
        QCOMPARE(fileNames, QStringList(written.keys()));
        for (auto file = written.cbegin(); file != written.cend(); ++file) {
            const QString name = QFileInfo(file.key()).completeBaseName();
            const CliRun check = cli({"check", name});
            // check notes a Nome that differs from the file name for exactly the files that list
            // flagged with "(file ...)".
            QCOMPARE(check.out.contains("note: its Nome"), listed.join('\n').contains(file.key()));
        }
        // Hidden is included, so a leftover temporary would show; the program's own files starting
        // with .mirtavel- are dropped from the comparison.
        QStringList listing = QDir(home()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        listing.removeIf([](const QString& name) { return name.startsWith(".mirtavel-"); });
        QCOMPARE(listing, after);
        for (auto file = written.cbegin(); file != written.cend(); ++file) {
            const QString name = QFileInfo(file.key()).completeBaseName();
            QCOMPARE(logMessages(name).count("Starting backup job."), 1);
            const QByteArray now = readTestFile(home() + "/" + file.key());
            // The lines compared through linesNotOwned must keep their bytes, while Ultimo must
            // carry today's date.
            QCOMPARE(linesNotOwned(now), linesNotOwned(file.value()));
            QVERIFY2(
                now.contains("\nUltimo=" + QDate::currentDate().toString("dd/MM/yyyy").toUtf8()),
                now.constData());
        }
    }

    // With DefaultLang=777, the last message, summaries aside, must be the English "Backup
    // finished.".
    void languageWithoutTextsFallsBackToTheLocale()
    {
        writeTestFile(m_temp->filePath("config/mirtavel/Mirtavel.ini"),
                      "[Lang]\nDefaultLang=777\n");
        writeTestFile(home() + "/J.mvj", jobText("J", dest(), src() + "/a.txt", "file"));
        const CliRun run = cli({"run", "J"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(logMessages("J").last(), QStringLiteral("Backup finished."));
    }

    void mediaFailureAlertsByMail()
    {
        // The certificate is made in the same folder the server is started with.
        QVERIFY(testing::makeCertificate(m_temp->path()));
        SmtpTestServer server;
        QVERIFY(server.start(SmtpTestServer::Mode::Plain, m_temp->path(), m_temp->path()));
        // Each pair becomes one alerts set call, and the port is the one the test server listens
        // on.
        const QList<QStringList> settings{{"Message", "1"},
                                          {"Email", "owner@example.com"},
                                          {"Email_SMTP", "127.0.0.1"},
                                          {"Email_SMTP_PORT", QString::number(server.port())},
                                          {"Email_SMTP_ORIG", "mirtavel@example.com"}};
        for (const QStringList& pair : settings)
            QCOMPARE(cli(QStringList{"alerts", "set"} + pair).exitCode, 0);

        // The destination is on a medium that does not exist. The added Proximo line gives the job
        // a next-run value that the failed run must leave alone.
        writeTestFile(home() + "/Media.mvj",
                      jobText("Media", "/media/mirtavel-absent-medium/bk", src(), "folder")
                          .replace("Hora=00:00:00", "Hora=00:00:00\nProximo=01/01/2020 10:00:00"));
        const CliRun run = cli({"run", "Media"});
        QCOMPARE(run.exitCode, 2);
        const QString shown = cli({"show", "Media"}).out;
        // BIcon 0 is what a failed media check records.
        QCOMPARE(showKey(shown, "BIcon"), QStringLiteral("0"));
        QCOMPARE(showKey(shown, "Proximo"), QStringLiteral("01/01/2020 10:00:00"));
        // The run stops at the media check, before the start message is logged.
        QVERIFY(!logMessages("Media").contains("Starting backup job."));
        const auto mails = server.records("mail");
        QCOMPARE(mails.size(), 1);
        QCOMPARE(mails.first().value("subject").toString(),
                 QStringLiteral("Backup error notification!"));
        // The body is stored base64-encoded; once decoded, it must end with a blank line followed
        // by the media message.
        QVERIFY(QByteArray::fromBase64(mails.first().value("body_b64").toString().toLatin1())
                    .endsWith("\r\n\r\nThis media type is invalid."));
    }

    void daemonOnceRunsDueJobsInOrderAndSkipsBadFiles()
    {
        writeTestFile(home() + "/C-third.mvj",
                      jobText("C-third", dest(), src() + "/a.txt", "file"));
        writeTestFile(home() + "/B-bad.mvj", "[LOG]\nBIcon=lots\n");
        writeTestFile(home() + "/a-first.mvj",
                      jobText("a-first", dest(), src() + "/a.txt", "file"));
        const CliRun run = cli({"--verbose", "daemon", "--once"});
        QCOMPARE(run.exitCode, 1);
        const qsizetype first = run.out.indexOf("a-first: done");
        // a-first is written last, and "C" comes before "a" by byte value, yet a-first must run
        // first, so neither write order nor byte order is the one expected.
        QVERIFY2(first >= 0 && first < run.out.indexOf("C-third: done"), qPrintable(run.out));
        // The bad file and its offending key are named on standard error, and the exit code 1
        // comes with both other jobs done.
        QVERIFY(run.err.contains("B-bad.mvj"));
        QVERIFY(run.err.contains("BIcon"));
        QCOMPARE(showKey(cli({"show", "a-first"}).out, "BIcon"), QStringLiteral("2"));
        QCOMPARE(showKey(cli({"show", "C-third"}).out, "BIcon"), QStringLiteral("2"));
        // Nothing is due any more.
        const CliRun again = cli({"--verbose", "daemon", "--once"});
        QVERIFY(!again.out.contains("done"));
    }

    void twoDaemonsNeverRunAJobTwice()
    {
        // 400 files of 64 KiB, 26,214,400 bytes in all, give the job a run long enough to overlap
        // the second daemon's scan.
        for (int i = 0; i < 400; ++i)
            writeTestFile(src() + QStringLiteral("/many/f%1.bin").arg(i),
                          QByteArray(64 * 1024, 'x'));
        writeTestFile(home() + "/Big.mvj", jobText("Big", dest(), src(), "folder"));
        QProcess first, second;
        for (QProcess* daemon : {&first, &second}) {
            daemon->setProcessEnvironment(m_env);
            daemon->start(qEnvironmentVariable("MIRTAVEL_CLI"), {"daemon", "--once"});
        }
        QVERIFY(first.waitForFinished(120000) && second.waitForFinished(120000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        // One start and one finish show that only one daemon ran the job, while both still exit
        // with 0.
        QCOMPARE(logMessages("Big").count("Starting backup job."), 1);
        QCOMPARE(logMessages("Big").count("Backup finished."), 1);
    }

    void stopSignalKeepsEveryEarlierBackupWhole()
    {
        // 1500 files of 128 KiB each, 196,608,000 bytes, so that a run can be stopped partway
        // through.
        const int files = 1500;
        const int size = 128 * 1024;
        // Four-digit zero-padded names, f0000 to f1499, sort in the same order as their numbers.
        for (int i = 0; i < files; ++i)
            writeTestFile(src() + QStringLiteral("/big/f%1.bin").arg(i, 4, 10, QChar('0')),
                          QByteArray(size, 'o'));
        writeTestFile(home() + "/Big.mvj", jobText("Big", dest(), src(), "folder"));
        // A first full run leaves a whole backup of the 'o' files, and show's output is kept for
        // comparison at the end.
        QCOMPARE(cli({"run", "Big"}).exitCode, 0);
        const QString recorded = cli({"show", "Big"}).out;
        for (int i = 0; i < files; ++i)
            writeTestFile(src() + QStringLiteral("/big/f%1.bin").arg(i, 4, 10, QChar('0')),
                          QByteArray(size, 'n'));

        QProcess run;
        run.setProcessEnvironment(m_env);
        run.start(qEnvironmentVariable("MIRTAVEL_CLI"), {"run", "Big"});
        const QString firstCopy = dest() + "/Root" + src() + "/big/f0000.bin";
        QElapsedTimer waited;
        waited.start();
        // Waits until f0000's copy holds the new 'n' bytes, meaning the second run has begun
        // overwriting, or until 60 s pass; SIGTERM is then sent.
        while (readTestFile(firstCopy).at(0) != 'n' && waited.elapsed() < 60000)
            QTest::qWait(5);
        ::kill(static_cast<pid_t>(run.processId()), SIGTERM);
        QVERIFY(run.waitForFinished(60000));
        // The program must handle SIGTERM and end normally with code 2, not be killed by the
        // signal.
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), 2);

        int fresh = 0;
        QDirIterator it(dest() + "/Root" + src() + "/big", QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        int seen = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            // Any name not starting with f, such as a hidden temporary, fails here.
            QVERIFY2(QFileInfo(path).fileName().startsWith('f'), qPrintable(path)); // no leftovers
            const QByteArray bytes = readTestFile(path);
            QCOMPARE(bytes.size(), size);
            // Each copy is whole, old or new, and never a mix or a short file.
            QVERIFY(bytes == QByteArray(size, 'o') || bytes == QByteArray(size, 'n'));
            fresh += bytes.at(0) == 'n';
            ++seen;
        }
        QCOMPARE(seen, files);
        // 0 < fresh < 1500 shows that the signal landed during the copy.
        QVERIFY(fresh > 0);
        QVERIFY2(fresh < files, "the run ended before the signal came");
        // The stopped run records nothing: show prints exactly what it printed after the first
        // run.
        QCOMPARE(cli({"show", "Big"}).out, recorded);
    }
    // The log of a run ends with the words the run printed, in the language in
    // force; the command line prints them in English whatever the language.
    void runsEndWithTheirSummary_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("summary"); // the log's last line, a regular expression
        // The rows pair DefaultLang 900 with the English log text and 0 with the Portuguese text,
        // as their names say.
        QTest::newRow("English") << "900"
                                 << "^information\tRun summary: done; saved 1 file \\(5 Bytes\\); "
                                    "took \\d+\\.\\d s$";
        QTest::newRow("Portuguese") << "0"
                                    << "^information\tResumo da execução: concluído; salvou 1 "
                                       "arquivo \\(5 Bytes\\); levou \\d+\\.\\d s$";
    }
    void runsEndWithTheirSummary()
    {
        QFETCH(QString, language);
        QFETCH(QString, summary);
        writeTestFile(m_temp->filePath("config/mirtavel/Mirtavel.ini"),
                      "[Lang]\nDefaultLang=" + language.toUtf8() + "\n");
        writeTestFile(home() + "/J.mvj", jobText("J", dest(), src() + "/a.txt", "file"));
        const CliRun run = cli({"run", "J"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // Standard output is English in both rows.
        QVERIFY2(run.out.startsWith("J: done\n  saved 1 file (5 Bytes); took "),
                 qPrintable(run.out));
        const QStringList lines = cli({"log", "J"}).out.split('\n', Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        // Taking the section from field 1 keeps the level and the message, for example
        // "information\tRun summary: ...", which is what the pattern expects.
        const QString last = lines.last().section('\t', 1);
        QVERIFY2(QRegularExpression(summary).match(last).hasMatch(), qPrintable(last));
        // The duration is taken from standard output, for example "0.3 s" from "took 0.3 s", and
        // the log line must end with the same text.
        const QString took = run.out.section("took ", 1).section('\n', 0, 0);
        QVERIFY2(last.endsWith(took), qPrintable(took));
    }
};

QTEST_GUILESS_MAIN(TestCliRun)
#include "tst_cli_run.moc"
