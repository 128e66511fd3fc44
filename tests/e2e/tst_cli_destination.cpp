/*
 * End-to-end checks that a copy run whose destination cannot take its writes fails as the
 * destination. Each run must exit 2 and log no warnings and exactly one error that contains the
 * destination and ends with the cause's `strerror` text. It must also send one alert mail to a
 * local SMTP test server that holds that cause. Each row builds its obstacle differently: a
 * read-only tmpfs over `dest()`, a 64 KiB `SmallVolume`, a folder outside the test's own tree the
 * user may not write, or a `FAIL_COPIES` wrapper that makes copies fail with a chosen errno.
 * `runAs` starts the program, optionally behind the wrapper, and under root drops to `kNobody`
 * after `giveTree` has handed that user the test tree.
 */
#include "CliFolders.h"
#include "PrivateMounts.h"
#include "SmallVolume.h"
#include "SmtpTestServer.h"

#include <QDirIterator>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/mount.h>
#include <unistd.h>

using testing::SmtpTestServer;

namespace {

// The ID that `runAs` switches to and that `giveTree` gives the tree to, used for both user and
// group.
constexpr uid_t kNobody = 65534;

// A copy job of the source tree, due now.
QByteArray copyJob(const QString& dest, const QString& src)
{
    return QStringLiteral("[Geral]\nNome=J\nTipo=0\nDestino=%1\nDesligar=0\n[LOG]\nLOGLevel=2\n"
                          "[Agenda]\nManual=False\nHora=00:00:00\n[Dias]\nDom=True\nSeg=True\n"
                          "Ter=True\nQua=True\nQui=True\nSex=True\nSab=True\n[Locais]\n"
                          "Local0=%2\nLocalTipo0=folder\n")
        .arg(dest, src)
        .toUtf8();
}

// Gives every file and folder below `root`, and `root`, to `owner`.
bool giveTree(const QString& root, uid_t owner)
{
    // `root` is listed first, then every entry below it. `lchown` changes links themselves rather
    // than their targets. The first failure returns false, leaving earlier entries already
    // changed.
    QStringList paths{root};
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    for (const QString& path : paths) {
        if (::lchown(QFile::encodeName(path).constData(), owner, owner) != 0)
            return false;
    }
    return true;
}

} // namespace

// Copy runs whose destination cannot take what they write: each is the
// destination failing (one error naming it and the cause, an alert, exit 2),
// never a warning about the source files.
class TestCliDestination : public QObject, private CliFolders
{
    Q_OBJECT

private:
    // Runs the CLI as `user` (or as this process's user when it is -1), with
    // `wrapper` in front of it when given.
    CliRun runAs(const QStringList& args, int user, const QStringList& wrapper = {}) const
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        // With -1 the child keeps this process's identity. Otherwise the modifier runs in the
        // child before exec.
        if (user >= 0)
            process.setChildProcessModifier([user] {
                const auto id = static_cast<uid_t>(user);
                // Supplementary groups are cleared and the group set before the user, since after
                // `setuid` the process may no longer change them. Any failure exits 126, so the
                // program never runs with this process's rights.
                if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0)
                    ::_exit(126);
            });
        // With a wrapper, the wrapper is started and receives the program's path and arguments,
        // e.g. {FAIL_COPIES, "28", program, "run", "J"}.
        const QStringList command =
            wrapper + QStringList{qEnvironmentVariable("MIRTAVEL_CLI")} + args;
        process.start(command.first(), command.mid(1));
        // A failed start or a run longer than 60 s gives a default-constructed result.
        if (!process.waitForStarted() || !process.waitForFinished(60000))
            return {};
        // A crash is reported as exit code -1.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    QStringList logLines(const QString& level) const
    {
        QStringList lines;
        for (const QString& line : cli({"log", "J"}).out.split('\n', Qt::SkipEmptyParts)) {
            if (line.section('\t', 1, 1) == level)
                lines << line.section('\t', 2);
        }
        return lines;
    }

    // Sends alerts by mail to `server`.
    void alertBy(const SmtpTestServer& server)
    {
        QVERIFY(writeTestFile(m_temp->filePath("config/mirtavel/Automatic%20BackUp.ini"),
                              "[General]\nMessage=1\nEmail=owner@example.com\n"
                              "Email_SMTP=127.0.0.1\nEmail_SMTP_PORT=" +
                                  QByteArray::number(server.port()) +
                                  "\nEmail_SMTP_ORIG=mirtavel@example.com\n"));
    }

private slots:
    void init() { makeFolders(); }

    void aDestinationThatCannotBeWrittenFailsTheRun_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause");
        QTest::newRow("read-only file system")
            << "read-only" << QString::fromLocal8Bit(strerror(EROFS));
        QTest::newRow("folder the user may not write")
            << "not writable" << QString::fromLocal8Bit(strerror(EACCES));
        QTest::newRow("full") << "full" << QString::fromLocal8Bit(strerror(ENOSPC));
        // The network under the destination drops in the middle of a copy.
        for (const int error : {ENOTCONN, ESTALE, EHOSTDOWN, ENODEV, ENXIO, EIO})
            QTest::addRow("connection lost: %s", strerrorname_np(error))
                << QStringLiteral("fails %1").arg(error) << QString::fromLocal8Bit(strerror(error));
    }
    void aDestinationThatCannotBeWrittenFailsTheRun()
    {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        const bool root = ::geteuid() == 0;
        // Only the rows that mount something need `testing::privateMounts()`.
        if ((kind == "read-only" || kind == "full") && !testing::privateMounts())
            QSKIP("mounting a small or read-only file system needs root");
        // 1 MiB is far more than the 64 KiB volume of the "full" row can hold.
        writeTestFile(src() + "/big.bin", QByteArray(1 << 20, 'b'));
        // The copies' folders are still to be made below the destination.
        QString destination = dest() + "/bk";
        int user = -1;
        QStringList wrapper;
        std::unique_ptr<testing::SmallVolume> volume;
        if (kind == "read-only") {
            QCOMPARE(::mount("tmpfs", QFile::encodeName(dest()).constData(), "tmpfs", MS_RDONLY,
                             "size=1m"),
                     0);
        } else if (kind == "full") {
            volume = std::make_unique<testing::SmallVolume>(dest(), 64 * 1024);
            QVERIFY(volume->mounted());
        } else if (kind == "not writable") {
            // A folder of another user's, where root's rights do not count.
            destination = QStringLiteral("/mirtavel-test-%1/bk").arg(::getpid());
            if (root)
                user = static_cast<int>(kNobody);
        } else {
            // `FAIL_COPIES` is the wrapper's path, and the second word of `kind` is the errno it
            // is to inject.
            wrapper << QStringLiteral(FAIL_COPIES) << kind.section(' ', 1);
        }

        QVERIFY(testing::makeCertificate(m_temp->path()));
        SmtpTestServer server;
        QVERIFY(server.start(SmtpTestServer::Mode::Plain, m_temp->path(), m_temp->path()));
        alertBy(server);
        writeTestFile(home() + "/J.mvj", copyJob(destination, src()));
        if (user >= 0) {
            // The tree goes to `kNobody` so that user can read the source, job and config. A
            // `--version` probe then shows whether that user can run the built program at all.
            QVERIFY(giveTree(m_temp->path(), kNobody));
            if (runAs({"--version"}, user).exitCode != 0)
                QSKIP("the built program cannot be run by another user here");
        }

        const CliRun run = runAs({"run", "J"}, user, wrapper);
        // Only with a wrapper does exit code 77 make the test skip.
        if (run.exitCode == 77 && !wrapper.isEmpty())
            QSKIP("errors cannot be injected here");
        QVERIFY2(run.exitCode == 2, qPrintable(run.out + run.err));
        QCOMPARE(logLines("warning"), QStringList());
        const QStringList errors = logLines("error");
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(destination) && errors.first().endsWith(cause),
                 qPrintable(errors.first()));
        // The error must not carry the text for ENOENT, so a "no such file" report in place of the
        // real cause fails.
        QVERIFY2(!errors.first().contains(QString::fromLocal8Bit(strerror(ENOENT))),
                 qPrintable(errors.first()));
        const auto mails = server.records("mail");
        QCOMPARE(mails.size(), 1);
        // The recorded mail body is base64; decoded, it must contain the cause in UTF-8.
        QVERIFY(QByteArray::fromBase64(mails.first().value("body_b64").toString().toLatin1())
                    .contains(cause.toUtf8()));
        if (kind == "read-only")
            ::umount2(QFile::encodeName(dest()).constData(), MNT_DETACH);
    }
};

QTEST_GUILESS_MAIN(TestCliDestination)
#include "tst_cli_destination.moc"
