/*
 * End-to-end checks of the restore command of mirtavel-cli: list, extract (everything, chosen
 * entries, or back to original places) and test. initTestCase builds the shared fixtures once in
 * m_dir: three source files, a plain and a password-protected archive of them made with
 * ZipArchiveWriter, a truncated copy of the plain archive, and an archive with one corrupted
 * stored entry. Each slot then starts the program through runCli and compares its exit code,
 * standard output and standard error. Data rows name archives relative to m_dir, and path()
 * resolves them at run time. Archives that need unusual shapes are built with libzip directly.
 */
#include "TestFiles.h"
#include "core/engines/zip/ZipArchiveWriter.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <unistd.h>

using namespace mirtavel;

namespace {

// What one run of the program returned; the default exitCode of -1 is what runCli gives back when
// the process does not finish, so it matches no expected code.
struct CliResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built mirtavel-cli in a session of its own, so that it has no
// terminal to ask a password from; its input ends at once.
CliResult runCli(const QStringList& args, const QString& password = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The test's own environment could carry a password, so it is removed first; a run then has a
    // password only when the caller passes one.
    env.remove(QStringLiteral("MIRTAVEL_ZIP_PASSWORD"));
    if (!password.isEmpty())
        env.insert(QStringLiteral("MIRTAVEL_ZIP_PASSWORD"), password);
    // Setting both LANG and LC_ALL to C keeps the locale of the machine running the tests away
    // from the program.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    process.setChildProcessModifier([] { ::setsid(); });
    // MIRTAVEL_CLI holds the path of the built program; initTestCase checks that it is set.
    process.start(qEnvironmentVariable("MIRTAVEL_CLI"), args);
    // Closing the write channel leaves the child with an input that is already at its end, so any
    // read for a password gets nothing instead of waiting.
    process.closeWriteChannel();
    // If the program has not finished within 60 s, the default CliResult, with exitCode -1, is
    // returned.
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

// Each slot starts the program anew. The archives made in initTestCase are only read, and a slot
// that writes uses an output folder of its own under m_dir.
class TestCliRestore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Full paths of the archive without a password and of the one encrypted with "open sesame".
    QString m_plain;
    QString m_secret;

    // Resolves a name under the temporary folder that holds every fixture and output; the folder
    // goes away with the test object.
    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    // Builds the same three entries into archive, encrypting them when password is not empty, and
    // expects 0 from each writer call. a.doc sits two folders deep, big.bin one folder deep and
    // empty at the top, and the folder column of the listing reflects this.
    void makeArchive(const QString& archive, const QString& password)
    {
        ZipArchiveWriter writer;
        QCOMPARE(writer.create(archive), 0);
        QCOMPARE(
            writer.orderFile(path(QStringLiteral("src/a.doc")), QStringLiteral("Root/docs/a.doc")),
            0);
        QCOMPARE(
            writer.orderFile(path(QStringLiteral("src/big.bin")), QStringLiteral("Root/big.bin")),
            0);
        QCOMPARE(writer.orderFile(path(QStringLiteral("src/empty")), QStringLiteral("empty")), 0);
        QCOMPARE(writer.compress(password, kZipNormal, QString()), 0);
        QCOMPARE(writer.close(), 0);
    }

    // Three files, the middle one stored and with a byte of it changed, after
    // a folder entry, which is not counted as a file.
    static void makeDamagedArchive(const QString& archive)
    {
        int error = 0;
        zip_t* za =
            zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        QVERIFY(za);
        QVERIFY(zip_dir_add(za, "folder", 0) >= 0);
        const QList<QPair<const char*, const char*>> entries = {
            {"first.txt", "first"}, {"bad.txt", "DAMAGED-HERE"}, {"last.txt", "last"}};
        for (const auto& [name, data] : entries) {
            const zip_int64_t index =
                zip_file_add(za, name, zip_source_buffer(za, data, std::strlen(data), 0), 0);
            QVERIFY(index >= 0);
            // Storing without compression puts each text into the archive file byte for byte,
            // which is what lets the later replace find it.
            QCOMPARE(zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0), 0);
        }
        // The buffers are string literals with freep 0, so they still exist when zip_close reads
        // them.
        QCOMPARE(zip_close(za), 0);
        QByteArray bytes = readTestFile(archive);
        // The text keeps its length and only one byte changes, so the archive's structure stays
        // readable. The CRC recorded for bad.txt no longer matches its data, and only that entry
        // fails.
        bytes.replace("DAMAGED-HERE", "DAMAGED_HERE");
        QVERIFY(writeTestFile(archive, bytes));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(!qEnvironmentVariableIsEmpty("MIRTAVEL_CLI"));
        // The sizes feed the listing: 1536 bytes (1.5 KiB) is expected as "2 KB", 1048576 bytes
        // (exactly 1 MiB) as "1.00 MB", and the empty file as "0 Bytes".
        writeTestFile(path(QStringLiteral("src/a.doc")), QByteArray(1536, 'a'));
        writeTestFile(path(QStringLiteral("src/big.bin")), QByteArray(1048576, 'b'));
        writeTestFile(path(QStringLiteral("src/empty")), QByteArray());
        m_plain = path(QStringLiteral("plain.zip"));
        m_secret = path(QStringLiteral("secret.zip"));
        makeArchive(m_plain, QString());
        makeArchive(m_secret, QStringLiteral("open sesame"));
        // Dropping the last 100 bytes removes the end-of-central-directory record, which a zip
        // file keeps in its final bytes. libzip can then not find the directory and reports "Not a
        // zip archive".
        QVERIFY(writeTestFile(path(QStringLiteral("truncated.zip")),
                              readTestFile(m_plain).chopped(100)));
        makeDamagedArchive(path(QStringLiteral("damaged.zip")));
    }

    // Entry lines hold name, size, extension and folder separated by tabs, in archive order. The
    // top-level "empty" has no extension and no folder, so its line ends in two tabs. The fourth
    // line is the total.
    void listsEntries()
    {
        const CliResult result =
            runCli({QStringLiteral("restore"), QStringLiteral("list"), m_plain});
        QCOMPARE(result.exitCode, 0);
        const QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), QStringLiteral("a.doc\t2 KB\tdoc\tRoot/docs"));
        QCOMPARE(lines.at(1), QStringLiteral("big.bin\t1.00 MB\tbin\tRoot"));
        QCOMPARE(lines.at(2), QStringLiteral("empty\t0 Bytes\t\t"));
        QVERIFY2(lines.at(3).startsWith(QStringLiteral("3 files\t")), qPrintable(lines.at(3)));
    }

    // Extraction recreates each entry's folders under the output folder; the encrypted archive
    // gets its password through MIRTAVEL_ZIP_PASSWORD, which runCli sets.
    void extractsPlainAndEncrypted()
    {
        const QString out = path(QStringLiteral("out-plain"));
        CliResult result =
            runCli({QStringLiteral("restore"), QStringLiteral("extract"), m_plain, out});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(readTestFile(out + QStringLiteral("/Root/big.bin")),
                 readTestFile(path(QStringLiteral("src/big.bin"))));

        const QString secretOut = path(QStringLiteral("out-secret"));
        result = runCli({QStringLiteral("restore"), QStringLiteral("extract"), m_secret, secretOut},
                        QStringLiteral("open sesame"));
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QCOMPARE(readTestFile(secretOut + QStringLiteral("/Root/docs/a.doc")),
                 readTestFile(path(QStringLiteral("src/a.doc"))));
    }

    // Texts such as "Wrong password provided", "No such file" and "Not a zip archive" are libzip's
    // error strings, passed on to standard error. Exit code 1 marks a failed operation, and 64
    // marks a bad command line, whose message contains "usage:".
    void failuresGiveTheLibraryText_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString r = QStringLiteral("restore");
        const QString x = QStringLiteral("extract");
        QTest::newRow("wrong password")
            << QStringList{r, x, QStringLiteral("secret.zip"), QStringLiteral("o1")}
            << QStringLiteral("nope") << 1 << QStringLiteral("Wrong password provided");
        // With no password in the environment, no terminal and input already at its end, the
        // program has no way to ask for one.
        QTest::newRow("no password given")
            << QStringList{r, x, QStringLiteral("secret.zip"), QStringLiteral("o2")} << QString()
            << 1 << QStringLiteral("No password provided");
        QTest::newRow("missing archive")
            << QStringList{r, QStringLiteral("list"), QStringLiteral("none.zip")} << QString() << 1
            << QStringLiteral("No such file");
        QTest::newRow("not an archive")
            << QStringList{r, QStringLiteral("list"), QStringLiteral("src/a.doc")} << QString() << 1
            << QStringLiteral("Not a zip archive");
        // pw is at index 4, beyond what the test body turns into a path, so it reaches the program
        // as typed and must be read as an entry name.
        QTest::newRow("an argument after the folder is an entry, never the password")
            << QStringList{r, x, QStringLiteral("secret.zip"), QStringLiteral("o3"),
                           QStringLiteral("pw")}
            << QString() << 1 << QStringLiteral("pw: no such entry in the archive");
        QTest::newRow("no folder") << QStringList{r, x, QStringLiteral("secret.zip")} << QString()
                                   << 64 << QStringLiteral("usage:");
        // Here "more" is at index 3 and does become a path, but it is still a second operand where
        // only one is allowed.
        QTest::newRow("test takes one archive")
            << QStringList{r, QStringLiteral("test"), QStringLiteral("plain.zip"),
                           QStringLiteral("more")}
            << QString() << 64 << QStringLiteral("usage:");
    }
    void failuresGiveTheLibraryText()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, password);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // Only indices 2 and 3, the archive and the output folder, are resolved, and the loop
        // stops early for shorter lists. Example: {restore, extract, secret.zip, o3, pw} becomes
        // {restore, extract, m_dir/secret.zip, m_dir/o3, pw}.
        for (qsizetype i = 2; i < args.size() && i < 4; ++i)
            args[i] = path(args.at(i));
        const CliResult result = runCli(args, password);
        QCOMPARE(result.exitCode, exitCode);
        // Only containment is checked, so other text around the message, such as a file name, does
        // not matter.
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
    }

    // An argument after the output folder selects one entry by its full name, or every entry under
    // a folder prefix: "Root" picks both files under it but not the top-level "empty".
    void extractsChosenEntries_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("one entry") << QStringList{QStringLiteral("Root/docs/a.doc")}
                                   << QStringList{QStringLiteral("Root/docs/a.doc")};
        QTest::newRow("folder prefix")
            << QStringList{QStringLiteral("Root")}
            << QStringList{QStringLiteral("Root/big.bin"), QStringLiteral("Root/docs/a.doc")};
    }
    void extractsChosenEntries()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, files);
        // Each row writes into a folder named after its data tag, so the rows never see each
        // other's files.
        const QString out =
            path(QStringLiteral("chosen-") + QLatin1String(QTest::currentDataTag()));
        const CliResult result =
            runCli(QStringList{QStringLiteral("restore"), QStringLiteral("extract"), m_plain, out} +
                   entries);
        QCOMPARE(result.exitCode, 0);
        // The count in the message is the number of files chosen: 1 or 2 here.
        QCOMPARE(result.out,
                 QStringLiteral("%1 files extracted into %2\n").arg(files.size()).arg(out));
        QStringList found;
        // Only regular files are collected, recursively, so the folders that extraction creates
        // are not counted; sorting matches the order of the rows' lists.
        QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(out).relativeFilePath(it.next());
        found.sort();
        QCOMPARE(found, files);
        // a.doc is expected in both rows, so its content is checked after each.
        QCOMPARE(readTestFile(out + QStringLiteral("/Root/docs/a.doc")),
                 readTestFile(path(QStringLiteral("src/a.doc"))));
    }

    // test reads every entry. It prints a total when all are whole, or "N of M files whole" when
    // some fail, and each failing entry goes to standard error after the program's name. A failure
    // to open the archive names the archive and prints nothing on standard output. The last row
    // runs extract on the damaged archive to show that it reports the same entry and still writes
    // the rest.
    void testsAndReportsEachEntry_data()
    {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString test = QStringLiteral("test");
        QTest::newRow("whole") << test << QStringLiteral("plain.zip") << QString() << 0
                               << QStringLiteral("3 files tested, all whole\n") << QString();
        QTest::newRow("whole, encrypted")
            << test << QStringLiteral("secret.zip") << QStringLiteral("open sesame") << 0
            << QStringLiteral("3 files tested, all whole\n") << QString();
        QTest::newRow("wrong password")
            << test << QStringLiteral("secret.zip") << QStringLiteral("nope") << 1 << QString()
            << QStringLiteral("secret.zip: Wrong password provided\n");
        // Truncation is caught when the archive is opened, before any entry is read, so no count
        // is printed.
        QTest::newRow("truncated")
            << test << QStringLiteral("truncated.zip") << QString() << 1 << QString()
            << QStringLiteral("truncated.zip: Not a zip archive\n");
        // One entry fails its CRC check, which gives 2 whole of 3 and exit code 1.
        QTest::newRow("damaged entry")
            << test << QStringLiteral("damaged.zip") << QString() << 1
            << QStringLiteral("2 of 3 files whole\n")
            << QStringLiteral("mirtavel-cli: bad.txt: corrupt entry (CRC error)\n");
        // The expected output embeds the full output folder, which is why the test body extracts
        // into path("past").
        QTest::newRow("extraction goes on past it")
            << QStringLiteral("extract") << QStringLiteral("damaged.zip") << QString() << 1
            << QStringLiteral("2 of 3 files extracted into ") + path(QStringLiteral("past")) +
                   QLatin1Char('\n')
            << QStringLiteral("mirtavel-cli: bad.txt: corrupt entry (CRC error)\n");
    }
    void testsAndReportsEachEntry()
    {
        QFETCH(QString, verb);
        QFETCH(QString, archive);
        QFETCH(QString, password);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QStringList args{QStringLiteral("restore"), verb, path(archive)};
        if (verb == QLatin1String("extract"))
            args << path(QStringLiteral("past"));
        const CliResult result = runCli(args, password);
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.out, out);
        // endsWith lets the archive be named by its full path: "m_dir/secret.zip: Wrong password
        // provided" still ends with the expected text.
        QVERIFY2(result.err.endsWith(err), qPrintable(result.err));
        // last.txt comes after bad.txt in the archive, so its presence shows that extraction went
        // on past the failure.
        if (verb == QLatin1String("extract"))
            QCOMPARE(readTestFile(path(QStringLiteral("past/last.txt"))), QByteArray("last"));
    }

    // --to-original with each replace rule: what is printed, what is on disk.
    void restoresToOriginalPlaces_data()
    {
        QTest::addColumn<QStringList>("rule");
        QTest::addColumn<QString>("newerOnDisk");
        // Only newer.txt, made newer on disk than its saved copy, tells the rules apart: the
        // default replaces only older files and keeps it, always overwrites it, and never keeps
        // it. lost.txt is missing from disk, so every rule restores it.
        QTest::newRow("older by default") << QStringList{} << QStringLiteral("kept");
        QTest::newRow("always") << QStringList{QStringLiteral("--replace"),
                                               QStringLiteral("always")}
                                << QStringLiteral("restored");
        QTest::newRow("never") << QStringList{QStringLiteral("--replace"), QStringLiteral("never")}
                               << QStringLiteral("kept");
    }
    void restoresToOriginalPlaces()
    {
        QFETCH(QStringList, rule);
        QFETCH(QString, newerOnDisk);
        // The data tag, with spaces turned into dashes, names this row's folder; for example,
        // "older by default" gives home-older-by-default. The archive sits beside that folder as
        // home-older-by-default.zip.
        const QString home =
            path(QStringLiteral("home-") + QString::fromLatin1(QTest::currentDataTag())
                                               .replace(QLatin1Char(' '), QLatin1Char('-')));
        const QString lost = home + QStringLiteral("/lost.txt");
        const QString newer = home + QStringLiteral("/newer.txt");
        const QString archive = home + QStringLiteral(".zip");
        ZipArchiveWriter writer;
        QCOMPARE(writer.create(archive), 0);
        for (const QString& file : {lost, newer}) {
            QVERIFY(writeTestFile(file, "saved"));
            // The entry name is Root followed by the absolute path, which --to-original maps back
            // to the file's original place.
            QCOMPARE(writer.orderFile(file, QStringLiteral("Root") + file), 0);
        }
        // lost.txt is also stored under a name that does not start with Root, so the archive holds
        // three entries and the restore must turn one of them away.
        QCOMPARE(writer.orderFile(lost, QStringLiteral("Drive_C/lost.txt")), 0);
        QCOMPARE(writer.compress(QString(), kZipNormal, QString()), 0);
        QCOMPARE(writer.close(), 0);
        // lost.txt is deleted only after the archive is closed, which leaves its original place
        // empty.
        QVERIFY(QFile::remove(lost));
        QFile changed(newer);
        QVERIFY(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
        changed.write("changed");
        changed.flush(); // a later write would set the time again
        // A modification time one day ahead makes the file on disk newer than its saved copy.
        QVERIFY(changed.setFileTime(QDateTime::currentDateTime().addDays(1),
                                    QFileDevice::FileModificationTime));
        changed.close();

        const CliResult result =
            runCli(QStringList{QStringLiteral("restore"), QStringLiteral("extract"), archive,
                               QStringLiteral("--to-original")} +
                   rule);
        const bool replaced = newerOnDisk == QLatin1String("restored");
        QCOMPARE(result.exitCode, 1); // the entry of another system is refused
        QVERIFY2(result.err.contains(QStringLiteral("Drive_C/lost.txt: ")), qPrintable(result.err));
        QVERIFY2(result.out.contains(QStringLiteral("restored\t") + lost), qPrintable(result.out));
        QVERIFY2(result.out.contains(newerOnDisk + QLatin1Char('\t') + newer),
                 qPrintable(result.out));
        // The counts add up to the three entries: with always, 2 restored, 0 kept and 1 refused;
        // otherwise 1, 1 and 1, with the noun in the singular for one file.
        QVERIFY2(result.out.contains(replaced ? QStringLiteral("2 files restored to their original "
                                                               "places, 0 kept, 1 refused")
                                              : QStringLiteral("1 file restored to their original "
                                                               "places, 1 kept, 1 refused")),
                 qPrintable(result.out));
        // lost.txt comes back with the saved text under every rule; newer.txt has the saved text
        // only when it was replaced.
        QCOMPARE(readTestFile(lost), QByteArray("saved"));
        QCOMPARE(readTestFile(newer), QByteArray(replaced ? "saved" : "changed"));
    }

    // An unknown --replace value is a command-line error, exit code 64, and the message names
    // --to-original.
    void refusesAnUnknownReplaceRule()
    {
        const CliResult result = runCli({QStringLiteral("restore"), QStringLiteral("extract"),
                                         m_plain, QStringLiteral("--to-original"),
                                         QStringLiteral("--replace"), QStringLiteral("sometimes")});
        QCOMPARE(result.exitCode, 64);
        QVERIFY(result.err.contains(QStringLiteral("--to-original")));
    }

    // Two names try to leave the output folder, one through .. and one absolute. Extraction must
    // still write fine.txt, refuse the other two, and exit with 1.
    void refusesEntriesLeadingOut()
    {
        const QString archive = path(QStringLiteral("hostile.zip"));
        int error = 0;
        zip_t* za =
            zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        QVERIFY(za);
        static const char data[] = "x";
        for (const char* name : {"fine.txt", "../escaped.txt", "/tmp/mirtavel-e2e-abs.txt"})
            QVERIFY(zip_file_add(za, name, zip_source_buffer(za, data, 1, 0), 0) >= 0);
        QCOMPARE(zip_close(za), 0);

        // The output folder is one level under jail, so a .. that was followed would leave
        // escaped.txt in jail, where the test looks for it.
        const QString out = path(QStringLiteral("jail/out"));
        const CliResult result =
            runCli({QStringLiteral("restore"), QStringLiteral("extract"), archive, out});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(QStringLiteral("../escaped.txt")), qPrintable(result.err));
        QVERIFY(QFileInfo::exists(out + QStringLiteral("/fine.txt")));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("jail/escaped.txt"))));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/mirtavel-e2e-abs.txt")));
    }
};

// A QCoreApplication main is enough because nothing here needs a GUI; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCliRestore)
#include "tst_cli_restore.moc"
