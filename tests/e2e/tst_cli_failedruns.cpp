#include "CliFolders.h"
#include "PrivateMounts.h"
#include "SmallVolume.h"
#include "TestFiles.h"

#include <QDate>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace {

// A ZIP job into dest/j.zip, due at every moment, with the source entries given
// as job-file lines.
QByteArray zipJob(const QString& dest, const QString& locais)
{
    return QStringLiteral("[Geral]\nNome=J\nTipo=1\nDestino=%1/j.zip\nDesligar=0\n[LOG]\n"
                          "LOGLevel=2\n[Agenda]\nManual=False\nHora=00:00:00\n[Dias]\nDom=True\n"
                          "Seg=True\nTer=True\nQua=True\nQui=True\nSex=True\nSab=True\n"
                          "[Locais]\n%2")
        .arg(dest, locais)
        .toUtf8();
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// A run that saves nothing, or cannot finish, says so everywhere: its exit
// status, its summary, the job's state; and the archive of the last good run
// stays as it was.
class TestCliFailedRuns : public QObject, private CliFolders
{
    Q_OBJECT

private:
    // Runs the job on its sources, so that a good archive is there.
    QByteArray makeGoodArchive()
    {
        writeTestFile(home() + "/J.mvj",
                      zipJob(dest(), "Local0=" + src() + "\nLocalTipo0=folder\n"));
        const CliRun run = cli({"run", "J"});
        if (run.exitCode != 0)
            qWarning() << run.out << run.err;
        return readTestFile(dest() + "/j.zip");
    }

    QStringList listed() const { return cli({"list", "--tsv"}).out.trimmed().split('\t'); }

private slots:
    void init() { makeFolders(); }

    void sourceKinds_data()
    {
        QTest::addColumn<QString>("locais"); // "@" stands for the test's folder
        QTest::addColumn<bool>("fstab");     // @/usb is a mount point of /etc/fstab, not mounted
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("warning"); // the one warning of the run
        const QString gone = "Local0=@/gone\nLocalTipo0=folder\n";
        const QString usb = "Local0=@/usb\nLocalTipo0=folder\n";
        const QString noJpg = "Local0=@/src/*.jpg\nLocalTipo0=ext\n";
        const QString alsoSrc = "Local1=@/src\nLocalTipo1=folder\n";
        const QString head = "Error preparing the collection of ZIP files.@/";
        QTest::newRow("missing") << gone << false << 2 << head + "gone=" + systemError(ENOENT);
        QTest::newRow("missing, beside a source")
            << gone + alsoSrc << false << 1 << head + "gone=" + systemError(ENOENT);
        QTest::newRow("unmounted mount point") << usb << true << 2 << head + "usb=not mounted";
        QTest::newRow("unmounted mount point, beside a source")
            << usb + alsoSrc << true << 1 << head + "usb=not mounted";
        QTest::newRow("extension with no match")
            << noJpg << false << 2 << head + "src/*.jpg=no file to save";
        QTest::newRow("extension with no match, beside a source")
            << noJpg + alsoSrc << false << 1 << head + "src/*.jpg=no file to save";
        QTest::newRow("folders without a file") << "Local0=@/empty\nLocalTipo0=folder\n"
                                                << false << 2 << head + "empty=no file to save";
    }
    void sourceKinds()
    {
        QFETCH(QString, locais);
        QFETCH(bool, fstab);
        QFETCH(int, status);
        QFETCH(QString, warning);
        locais.replace('@', m_temp->path());
        warning.replace('@', m_temp->path());
        QDir().mkpath(m_temp->filePath("usb"));
        QDir().mkpath(m_temp->filePath("empty/inner")); // folders, but no file
        const QByteArray good = makeGoodArchive();
        QVERIFY(!good.isEmpty());

        // /etc/fstab as this test and the programs it starts alone see it.
        const QByteArray table = m_temp->filePath("fstab").toUtf8();
        if (fstab) {
            if (!testing::privateMounts())
                QSKIP("needs a mount of the test's own (root)");
            writeTestFile(m_temp->filePath("fstab"),
                          "LABEL=usb " + QFile::encodeName(m_temp->filePath("usb")) +
                              " ext4 noauto,user 0 0\n");
            QCOMPARE(::mount(table.constData(), "/etc/fstab", nullptr, MS_BIND, nullptr), 0);
        }
        const auto unmount = qScopeGuard([fstab] {
            if (fstab)
                ::umount2("/etc/fstab", MNT_DETACH);
        });
        writeTestFile(home() + "/J.mvj", zipJob(dest(), locais));
        writeTestFile(src() + "/c.txt", "new"); // a run that saves makes another archive

        const CliRun check = cli({"check", "J"});
        QVERIFY2(check.exitCode == status, qPrintable(check.out + check.err));
        QVERIFY2(check.out.split('\n').contains("warning: " + warning), qPrintable(check.out));

        const CliRun run = cli({"run", "J"});
        QVERIFY2(run.exitCode == status, qPrintable(run.out + run.err));
        const QStringList row = listed();
        QVERIFY2(row.value(3).startsWith(QDate::currentDate().toString("dd/MM/yyyy")),
                 qPrintable(row.join(' '))); // the run's time, failed or not
        if (status == 2) {
            QCOMPARE(readTestFile(dest() + "/j.zip"), good);
            QVERIFY2(run.err.contains("J: failed: No source could be saved."), qPrintable(run.err));
            QVERIFY2(run.out.contains("  nothing was saved; took "), qPrintable(run.out));
            QCOMPARE(row.value(1), QStringLiteral("0"));
        } else {
            QVERIFY(readTestFile(dest() + "/j.zip") != good);
            QVERIFY2(run.out.contains("  saved 3 files (12 Bytes); took "), qPrintable(run.out));
            QCOMPARE(row.value(1), QStringLiteral("2"));
        }
        QDir folder(dest());
        QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"j.zip"});
    }

    // An archive that does not fit: check warns before, the run says nothing
    // was saved and why, and the last good archive stays.
    void fullDestination()
    {
        const QByteArray good = makeGoodArchive();
        QVERIFY(!good.isEmpty());
        const testing::SmallVolume volume(dest(), 160 * 1024);
        if (volume.mounted())
            writeTestFile(dest() + "/j.zip", good); // the good archive, now on the small volume
        QRandomGenerator random(11);
        for (int i = 0; i < 4; ++i) {
            QByteArray noise(64 * 1024, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
            writeTestFile(src() + QStringLiteral("/big%1.bin").arg(i), noise);
        }

        if (volume.mounted()) {
            const CliRun check = cli({"check", "J"});
            QCOMPARE(check.exitCode, 1);
            QVERIFY2(check.out.contains("warning: the backup needs up to ") &&
                         check.out.contains(" free: it may not fit\n"),
                     qPrintable(check.out));
        }
        const CliRun run = cli({"run", "J"});
        QCOMPARE(run.exitCode, 2);
        const QString cause = systemError(volume.mounted() ? ENOSPC : EFBIG);
        QVERIFY2(run.err.contains("J: failed: Unable to finish the ZIP file. ") &&
                     run.err.contains(cause),
                 qPrintable(run.err));
        QVERIFY2(run.out.startsWith("  nothing was saved; took "), qPrintable(run.out));
        QCOMPARE(readTestFile(dest() + "/j.zip"), good);
        QCOMPARE(listed().value(1), QStringLiteral("0"));
    }

    // A log that cannot be written is said; the backup itself is made.
    void unwritableLog()
    {
        QVERIFY(QDir().mkpath(home() + "/J.LOG")); // a folder where the log goes
        writeTestFile(home() + "/J.mvj",
                      zipJob(dest(), "Local0=" + src() + "\nLocalTipo0=folder\n"));
        const CliRun run = cli({"run", "J"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("J: done (its log could not be written)"), qPrintable(run.err));
        QVERIFY2(run.out.contains("  log: could not be written: " + home() + "/J.LOG: "),
                 qPrintable(run.out));
        QVERIFY(QFileInfo(dest() + "/j.zip").isFile());
        QCOMPARE(listed().value(1), QStringLiteral("2"));
    }
};

QTEST_GUILESS_MAIN(TestCliFailedRuns)
#include "tst_cli_failedruns.moc"
