/*
 * Tests JobFiles, which reads .mvj job files into BackUpJob values with ReadBK and writes them
 * with SaveBK in a folder given at construction. ReadBK gives a result that is false on error,
 * with job, error and missing. SaveBK returns an error only on failure, so success is checked with
 * !. Each test gets a fresh temporary folder from init(). The cases cover defaults, value parsing,
 * errors that name file, key and value, a reference layout, lines kept from other programs,
 * multi-line comments, refused files and names, atomic private rewrites, legacy encoding and
 * listing order.
 */
#include "TestFiles.h"
#include "core/jobs/JobFile.h"
#include "core/jobs/JobFileKeys.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace mirtavel;

namespace {

// A job with most fields set, used by several tests both as input and as the expected result after
// reading back.
BackUpJob sampleJob()
{
    BackUpJob job;
    job.Nome = QStringLiteral("Docs");
    job.Tipo = 1;
    job.Senha = QStringLiteral("s3cret");
    job.Comentario = QStringLiteral("weekly");
    job.Destino = QStringLiteral("/media/bk/docs.zip");
    job.ZIPLevel = 2;
    job.Desligar = 0;
    job.BIcon = 4;
    job.LOGLevel = 2;
    job.Hora = SerialDateTime::fromTimeOfDay(QTime(12, 0));
    job.Proximo = SerialDateTime::fromParts(QDate(2026, 12, 14), QTime(12, 0));
    // Only Monday, Wednesday and Friday are set; the other days keep their defaults.
    job.Seg = job.Qua = job.Sex = kTrue;
    job.Versions = 1;
    // Only the first source slot is filled; the other slots stay null.
    job.Local[0] = QStringLiteral("/home/me/Documents");
    job.LocalTipo[0] = QStringLiteral("folder");
    job.LocalEX[0] = QStringLiteral("TMP");
    return job;
}

} // namespace

class TestJobFile : public QObject
{
    Q_OBJECT

private:
    // Recreated in init() for every test. Replacing the pointer removes the previous folder.
    std::unique_ptr<QTemporaryDir> m_temp;
    QDir dir() const { return QDir(m_temp->path()); }
    JobFiles files() const { return JobFiles(m_temp->path()); }
    QString path(const QString& name) const { return m_temp->filePath(name); }

    // Writes the content as t.mvj and reads it back. On failure it logs the message and returns a
    // default job, so the caller's comparison fails with the cause shown.
    BackUpJob read(const QByteArray& content)
    {
        writeTestFile(path(QStringLiteral("t.mvj")), content);
        const auto result = files().ReadBK(QStringLiteral("t.mvj"));
        if (!result)
            qWarning() << result.error.message();
        return result.job.value_or(BackUpJob());
    }

private slots:
    void init()
    {
        m_temp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_temp->isValid());
    }

    void absentKeysGiveDefaults()
    {
        // A file with only its section header reads like a default BackUpJob, except Desligar and
        // BIcon, whose absent-key defaults are 5 and 4.
        const BackUpJob job = read("[Geral]\r\n");
        BackUpJob expected;
        expected.Desligar = 5;
        expected.BIcon = 4;
        QCOMPARE(job, expected);
        QVERIFY(job.Nome.isNull());
        // A missing file is not an error: missing is set and the job still holds the same
        // defaults.
        const auto missing = files().ReadBK(QStringLiteral("none.mvj"));
        QVERIFY(missing.missing);
        QCOMPARE(*missing.job, expected);
    }

    void values_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        // An empty value gives 0, not the default used when the key is absent.
        QTest::newRow("empty Desligar is 0") << QByteArray("[Geral]\nDesligar=\n") << "Desligar"
                                             << "0";
        QTest::newRow("empty BIcon is 0") << QByteArray("[LOG]\nBIcon=  \n") << "BIcon"
                                          << "0";
        QTest::newRow("True") << QByteArray("[Agenda]\nManual=True\n") << "Manual"
                              << "True";
        QTest::newRow("true") << QByteArray("[Agenda]\nManual=true\n") << "Manual"
                              << "True";
        QTest::newRow("TRUE quoted") << QByteArray("[Agenda]\nManual=\"TRUE\"\n") << "Manual"
                                     << "True";
        // Any non-zero number reads as true, and 0 as false. Section and key names match in any
        // case.
        QTest::newRow("-1") << QByteArray("[Agenda]\nManual=-1\n") << "Manual"
                            << "True";
        QTest::newRow("7 is true") << QByteArray("[Agenda]\nManual=7\n") << "Manual"
                                   << "True";
        QTest::newRow("0") << QByteArray("[agenda]\nmanual=0\n") << "Manual"
                           << "False";
        QTest::newRow("Tipo beyond 16 bits") << QByteArray("[Geral]\nTipo=70000\n") << "Tipo"
                                             << "70000";
        QTest::newRow("BIcon negative") << QByteArray("[LOG]\nBIcon=-32768\n") << "BIcon"
                                        << "-32768";
        QTest::newRow("Versions 255") << QByteArray("[Agenda]\nVersions=255\n") << "Versions"
                                      << "255";
        // A time without seconds gets :00, and a next-run time at midnight is written as a date
        // alone.
        QTest::newRow("Hora without seconds") << QByteArray("[Agenda]\nHora=12:00\n") << "Hora"
                                              << "12:00:00";
        QTest::newRow("Proximo midnight")
            << QByteArray("[Agenda]\nProximo=14/12/2026 00:00:00\n") << "Proximo"
            << "14/12/2026";
        QTest::newRow("a job file without SoAlterados copies every file")
            << QByteArray("[Geral]\nNome=Old\n") << "SoAlterados"
            << "False";
        QTest::newRow("SoAlterados as a number")
            << QByteArray("[Geral]\nSoAlterados=1\n") << "SoAlterados"
            << "True";
        QTest::newRow("text keeps inner quotes")
            << QByteArray("[Geral]\nDestino=\"a\"b\"\n") << "Destino"
            << "a\"b";
    }
    void values()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(QString, shown);
        const BackUpJob job = read(content);
        // writtenForm gives the text the job would write for a key, so the row is checked as it
        // would be saved.
        for (const JobKey& k : jobFileKeys()) {
            if (k.key == key)
                QCOMPARE(writtenForm(job, k).value_or(QString()), shown);
        }
    }

    void badValuesFailNamingFileKeyAndValue_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Bounds shown by the rows: Versions takes 255 but not 300, BIcon takes -32768 but not
        // 40000, ZIPLevel does not take -32769, and Tipo takes 70000 but not 2147483648.
        QTest::newRow("flag word") << QByteArray("[Agenda]\nManual=yes\n") << "Manual"
                                   << "yes";
        QTest::newRow("Versions 300") << QByteArray("[Agenda]\nVersions=300\n") << "Versions"
                                      << "300";
        QTest::newRow("BIcon 40000") << QByteArray("[LOG]\nBIcon=40000\n") << "BIcon"
                                     << "40000";
        QTest::newRow("ZIPLevel below range")
            << QByteArray("[Geral]\nZIPLevel=-32769\n") << "ZIPLevel"
            << "-32769";
        QTest::newRow("Tipo beyond 32 bits") << QByteArray("[Geral]\nTipo=2147483648\n") << "Tipo"
                                             << "2147483648";
        QTest::newRow("number with a point") << QByteArray("[Geral]\nTipo=1.5\n") << "Tipo"
                                             << "1.5";
        QTest::newRow("date form") << QByteArray("[Agenda]\nProximo=2026-12-01\n") << "Proximo"
                                   << "2026-12-01";
    }
    void badValuesFailNamingFileKeyAndValue()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(QString, value);
        writeTestFile(path(QStringLiteral("bad.mvj")), content);
        const auto result = files().ReadBK(QStringLiteral("bad.mvj"));
        QVERIFY(!result);
        QCOMPARE(result.error.key, key);
        QCOMPARE(result.error.value, value);
        // The message must name the file by its full path and quote the rejected value.
        QVERIFY(result.error.message().contains(path(QStringLiteral("bad.mvj"))));
        QVERIFY(result.error.message().contains(value));
    }

    void newFileLayout()
    {
        QVERIFY(!files().SaveBK(QStringLiteral("Docs"), sampleJob()));
        // The reference file lives in the folder named by MIRTAVEL_TEST_DATA. An empty read means
        // it was not found, which fails the test before the comparison.
        const QByteArray expected = readTestFile(qEnvironmentVariable("MIRTAVEL_TEST_DATA") +
                                                 QStringLiteral("/jobs/Docs.mvj"));
        QVERIFY(!expected.isEmpty());
        QCOMPARE(readTestFile(path(QStringLiteral("Docs.mvj"))), expected);
        // The saved file must match the reference byte for byte and read back as the same job.
        QCOMPARE(files().ReadBK(QStringLiteral("Docs.mvj")).job.value(), sampleJob());
    }

    void rewriteKeepsForeignLinesAndRemovesUnsetTexts()
    {
        writeTestFile(
            path(QStringLiteral("Docs.mvj")),
            "; made by "
            "hand\r\n[geral]\r\nnome=Docs\r\nextra=kept\r\n[log]\r\nLOGFile=x\r\n[Mine]\r\na="
            "b\r\n");
        BackUpJob job = files().ReadBK(QStringLiteral("Docs.mvj")).job.value();
        job.LOGFile = QString();
        QVERIFY(!files().SaveBK(QStringLiteral("Docs"), job));
        const QString text = QString::fromUtf8(readTestFile(path(QStringLiteral("Docs.mvj"))));
        // Keys are found in any case and rewritten in the program's case. The unknown key "extra"
        // stays. Tipo, which was absent, is added after the last line of the section.
        QVERIFY(text.startsWith(
            QStringLiteral("; made by hand\r\n[geral]\r\nNome=Docs\r\nextra=kept\r\nTipo=0\r\n")));
        QVERIFY(text.contains(QStringLiteral("[Mine]\r\na=b\r\n")));
        // A text field set to a null string removes its line instead of writing an empty value.
        QVERIFY(!text.contains(QStringLiteral("LOGFile")));
    }

    void emptySlotsOfTheEditorVanishOnRewrite()
    {
        BackUpJob job = sampleJob();
        for (int i = 1; i < kSlotCount; ++i)
            job.Local[i] = job.LocalTipo[i] = job.LocalEX[i] = QStringLiteral("");
        QVERIFY(!files().SaveBK(QStringLiteral("Docs"), job));
        QVERIFY(readTestFile(path(QStringLiteral("Docs.mvj"))).contains("\r\nLocal19=\r\n"));
        const BackUpJob first = files().ReadBK(QStringLiteral("Docs.mvj")).job.value();
        // Reading those lines back gives a job equal to sampleJob, so saving that job drops the
        // empty lines.
        QVERIFY(!files().SaveBK(QStringLiteral("Docs"), first));
        QVERIFY(!readTestFile(path(QStringLiteral("Docs.mvj"))).contains("Local19"));
        QCOMPARE(files().ReadBK(QStringLiteral("Docs.mvj")).job.value(), first);
        QCOMPARE(first, sampleJob());
    }

    void longValuesAreKeptWhole()
    {
        BackUpJob job = sampleJob();
        job.Comentario = QString(400, QLatin1Char('c'));
        // A 400-character comment and a 305-character path must come back unchanged.
        job.Local[1] = QStringLiteral("/very") + QString(300, QLatin1Char('x'));
        QVERIFY(!files().SaveBK(QStringLiteral("Docs"), job));
        QCOMPARE(files().ReadBK(QStringLiteral("Docs.mvj")).job.value(), job);
    }

    void comments_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QByteArrayList>("stored"); // the comment's lines in the file
        QTest::addColumn<QString>("readBack");
        // A one-line comment is stored as it stands, backslashes included, with no
        // ComentarioLinhas line.
        QTest::newRow("backslashes")
            << QStringLiteral("C:\\new\\temp") << QByteArrayList{"Comentario=C:\\new\\temp"}
            << QStringLiteral("C:\\new\\temp");
        QTest::newRow("looks escaped")
            << QStringLiteral("a\\nb \\\\ end\\") << QByteArrayList{"Comentario=a\\nb \\\\ end\\"}
            << QStringLiteral("a\\nb \\\\ end\\");
        QTest::newRow("line breaks")
            << QStringLiteral("line one\r\nwith C:\\new\nend")
            << QByteArrayList{"Comentario=line one",
                              "ComentarioLinhas=line one\\nwith C:\\\\new\\nend"}
            << QStringLiteral("line one\nwith C:\\new\nend");
        QTest::newRow("first line empty")
            << QStringLiteral("\nsecond")
            << QByteArrayList{"Comentario=", "ComentarioLinhas=\\nsecond"}
            << QStringLiteral("\nsecond");
    }
    void comments()
    {
        QFETCH(QString, comment);
        QFETCH(QByteArrayList, stored);
        QFETCH(QString, readBack);
        BackUpJob job = sampleJob();
        job.Comentario = comment;
        QVERIFY(!files().SaveBK(QStringLiteral("Docs"), job));
        const QByteArray text = readTestFile(path(QStringLiteral("Docs.mvj")));
        for (const QByteArray& line : stored)
            QVERIFY2(text.contains("\r\n" + line + "\r\n"), line.constData());
        // "ComentarioLinhas" also contains "Comentario", so the count equals the number of stored
        // lines only if no other line carries either key.
        QCOMPARE(text.count("Comentario"), stored.size());
        const BackUpJob read = files().ReadBK(QStringLiteral("Docs.mvj")).job.value();
        QCOMPARE(read.Comentario, readBack);
        // Read and written again, the file stays byte for byte.
        QVERIFY(!files().SaveBK(QStringLiteral("Docs"), read));
        QCOMPARE(readTestFile(path(QStringLiteral("Docs.mvj"))), text);
    }

    void aCommentChangedAloneByAnotherProgramWins()
    {
        // Comentario does not match the first line of ComentarioLinhas, so the text is taken from
        // Comentario alone.
        const BackUpJob job = read("[Geral]\r\nNome=Docs\r\nComentario=new words\r\n"
                                   "ComentarioLinhas=old\\nlines\r\n");
        QCOMPARE(job.Comentario, QStringLiteral("new words"));
    }

    void otherValuesCannotHoldLineBreaks()
    {
        QVERIFY(!files().SaveBK(QStringLiteral("Docs"), sampleJob()));
        const QByteArray before = readTestFile(path(QStringLiteral("Docs.mvj")));
        BackUpJob job = sampleJob();
        // A line break here would write an extra Local1 line. SaveBK refuses it, names the key,
        // and leaves the old file as it was.
        job.Local[0] = QStringLiteral("/a\nLocal1=/etc");
        const auto error = files().SaveBK(QStringLiteral("Docs"), job);
        QVERIFY(error);
        QCOMPARE(error->key, QStringLiteral("Local0"));
        QCOMPARE(readTestFile(path(QStringLiteral("Docs.mvj"))), before);
    }

    void filesThatAreNoJobFilesAreRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("pipe") << "fifo"
                              << "a pipe, not a job file";
        QTest::newRow("link to a device") << "zero"
                                          << "a device, not a job file";
        // The huge file below is 2 << 20 = 2097152 bytes, more than the 1024 KiB limit.
        QTest::newRow("huge") << "huge"
                              << "larger than 1024 KiB, not a job file";
        QTest::newRow("link to nothing") << "dangling"
                                         << "a link to a file that does not exist";
    }
    void filesThatAreNoJobFilesAreRefusedAtOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QByteArray file = QFile::encodeName(path(QStringLiteral("x.mvj")));
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(file.constData(), 0600), 0);
        else if (kind == QLatin1String("zero"))
            QCOMPARE(::symlink("/dev/zero", file.constData()), 0);
        else if (kind == QLatin1String("dangling"))
            QCOMPARE(::symlink("nowhere.mvj", file.constData()), 0);
        else
            writeTestFile(path(QStringLiteral("x.mvj")),
                          "[Geral]\r\nNome=x\r\n" + QByteArray(2 << 20, ';'));
        writeTestFile(path(QStringLiteral("y.mvj")), "[Geral]\r\nNome=y\r\n");

        // The refused file is still listed; it fails only when read.
        QCOMPARE(files().list(), (QStringList{QStringLiteral("x.mvj"), QStringLiteral("y.mvj")}));
        const JobReadResult result = files().ReadBK(QStringLiteral("x.mvj"));
        // The read fails at once, and the result is not reported as missing, not even for the
        // dangling link.
        QVERIFY(!result && !result.missing);
        QCOMPARE(result.error.message(),
                 path(QStringLiteral("x.mvj")) + QStringLiteral(": ") + reason);
        // A good job file in the same folder still reads.
        QVERIFY(files().ReadBK(QStringLiteral("y.mvj")));
        // Nor is one written over.
        BackUpJob job = sampleJob();
        job.Nome = QStringLiteral("x");
        const auto error = files().SaveBK(QStringLiteral("x"), job);
        QVERIFY(error);
        QCOMPARE(error->reason, reason);
        // Saving under that name is refused with the same reason, and the file is still refused
        // afterwards.
        QCOMPARE(files().ReadBK(QStringLiteral("x.mvj")).error.reason, reason);
    }

    void writesUnderTheGivenNameOnly()
    {
        writeTestFile(path(QStringLiteral("Old.mvj")), "[Geral]\r\nNome=New\r\n");
        const BackUpJob job = files().ReadBK(QStringLiteral("Old.mvj")).job.value();
        // SaveBK writes to the name it is given, so the job named New goes to New.mvj and Old.mvj
        // keeps its bytes.
        QVERIFY(!files().SaveBK(job.Nome, job));
        QCOMPARE(readTestFile(path(QStringLiteral("Old.mvj"))),
                 QByteArray("[Geral]\r\nNome=New\r\n"));
        QVERIFY(QFile::exists(path(QStringLiteral("New.mvj"))));
    }

    void rewriteIsAtomicAndPrivate()
    {
        const QString file = path(QStringLiteral("Docs.mvj"));
        writeTestFile(file, "[Geral]\r\nNome=Docs\r\n");
        // The old file is also readable by others, so the check below shows that the rewrite sets
        // its own mode.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        // What a killed writer left (it may hold the password), and a live one's.
        QProcess ended;
        ended.start(QStringLiteral("true"), QStringList());
        QVERIFY(ended.waitForStarted());
        // The id of a process that has ended, so the temporary file that names it is a leftover of
        // a writer that no longer runs.
        const qint64 pid = ended.processId();
        QVERIFY(ended.waitForFinished());
        writeTestFile(path(QStringLiteral(".mvtmp-%1-job-7").arg(pid)), "Senha=s3cret\r\n");
        // Process id 1 is running, so this file counts as another writer's work in progress and
        // must be left alone.
        writeTestFile(path(QStringLiteral(".mvtmp-1-job-7")), "Senha=s3cret\r\n");
        struct stat before
        {
        };
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &before), 0);
        QVERIFY(!files().SaveBK(QStringLiteral("Docs"), sampleJob()));
        struct stat after
        {
        };
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &after), 0);
        QVERIFY(before.st_ino != after.st_ino); // replaced by rename, not rewritten in place
        // Only the owner can read or write, even though the file it replaced could be read by
        // others.
        QCOMPARE(after.st_mode & 0777, 0600u);
        // Nothing left beside it but the lock every writer takes and what a
        // program still running is writing.
        QCOMPARE(dir().entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral(".mirtavel-jobs.lock"),
                              QStringLiteral(".mvtmp-1-job-7"), QStringLiteral("Docs.mvj")}));
    }

    void windows1252FilesStillRead()
    {
        // Bytes that are not valid UTF-8, with no byte order mark, are read in the legacy Windows
        // encoding.
        const BackUpJob job = read("[Geral]\r\nNome=C\xf3pias\r\nDestino=E:\\C\xf3pias\r\n");
        QCOMPARE(job.Nome, QStringLiteral("Cópias"));
        QCOMPARE(job.Destino, QStringLiteral("E:\\Cópias"));
        // With a UTF-8 byte order mark, the same name is read as UTF-8.
        QCOMPARE(read("\xef\xbb\xbf[Geral]\r\nNome=C\xc3\xb3pias\r\n").Nome,
                 QStringLiteral("Cópias"));
    }

    void unsafeNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        // Each row is a name that could leave the folder, hide the file, hold a separator or
        // control character, be empty, or be too long.
        QTest::newRow("parent") << "..";
        QTest::newRow("climbs out") << "../evil";
        QTest::newRow("absolute") << "/tmp/evil";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("control") << "a\nb";
        QTest::newRow("empty") << "";
        QTest::newRow("hidden") << ".hidden";
        QTest::newRow("too long") << QString(300, QLatin1Char('n'));
    }
    void unsafeNamesAreRefused()
    {
        QFETCH(QString, name);
        BackUpJob job = sampleJob();
        job.Nome = name;
        const auto error = files().SaveBK(name, job);
        QVERIFY(error);
        QVERIFY(error->message().contains(QLatin1String("cannot be a job name")));
        QVERIFY(!files().ReadBK(name + QLatin1String(".mvj")));
        // Neither the save nor the read may leave any visible entry in the folder.
        QCOMPARE(dir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void listsInScanOrder()
    {
        // Only the four names ending in lowercase .mvj that are neither hidden nor the bare ".mvj"
        // should be listed.
        for (const char* name : {"beta.mvj", "Alpha.mvj", "alpha2.mvj", ".mvj", ".hidden.mvj",
                                 "notes.txt", "Upper.MVJ", "gamma.mvj"})
            writeTestFile(path(QLatin1String(name)), "[Geral]\r\n");
        // A folder named like a job file must not be listed.
        dir().mkdir(QStringLiteral("folder.mvj"));
        // A name that is not UTF-8 is listed, and its file read.
        const QByteArray odd = QFile::encodeName(m_temp->path()) + "/b\xff\xe9.mvj";
        QFile oddFile;
        // The raw bytes are opened through ::open so the name is exactly those bytes. QFile only
        // takes over the descriptor and closes it.
        const int fd = ::open(odd.constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0 && oddFile.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        oddFile.write("[Geral]\r\nNome=Odd\r\n");
        oddFile.close();

        const QStringList names = files().list();
        QCOMPARE(names.size(), 5);
        const QString oddName = names.at(3);
        // Names are ordered without regard to case. The non-UTF-8 name sorts between beta and
        // gamma, so it is taken from the list rather than spelled out.
        QCOMPARE(names,
                 (QStringList{QStringLiteral("Alpha.mvj"), QStringLiteral("alpha2.mvj"),
                              QStringLiteral("beta.mvj"), oddName, QStringLiteral("gamma.mvj")}));
        // nativePathOf gives back the exact bytes of the name, so the file can be opened again.
        QCOMPARE(files().nativePathOf(oddName), odd);
        QCOMPARE(files().ReadBK(oddName).job.value().Nome, QStringLiteral("Odd"));
        ::unlink(odd.constData()); // a name the temporary folder could not remove
    }
};

QTEST_GUILESS_MAIN(TestJobFile)
#include "tst_jobfile.moc"
