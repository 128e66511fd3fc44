/*
 * Checks that reading or writing a password, in a job file or in the alert settings, marks the
 * process as not dumpable, while the same work without a password leaves it dumpable. Each case
 * runs in a child forked by dumpableAfter, because the mark holds for the whole process and would
 * spoil every later case. Files, settings store and alert settings are made in the parent before
 * the fork, so the child does only the step under test. A second case checks that copying files
 * still works in a process already marked.
 */
#include "TestFiles.h"
#include "core/alerts/AlertSettings.h"
#include "core/engines/copy/DestinationRoot.h"
#include "core/engines/copy/FileCopy.h"
#include "core/jobs/JobFile.h"
#include "core/platform/SecretMemory.h"

#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace mirtavel;

namespace {

// Runs `work` in a child process, so that each case starts dumpable, and gives
// whether the child was still dumpable after it (-1 when the work failed).
int dumpableAfter(const std::function<bool()>& work)
{
    // The child reports through its exit status: 2 when the work failed, 1 when it is still
    // dumpable, 0 when not. _exit skips atexit handlers, so the child does not tear down the
    // parent's Qt state.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(!work() ? 2 : processIsDumpable() ? 1 : 0);
    int status = 0;
    // A failed fork, a failed wait or a child ended by a signal gives -1, as does exit status 2.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status) == 2 ? -1 : WEXITSTATUS(status);
}

} // namespace

class TestSecretMemory : public QObject
{
    Q_OBJECT

private:
    // Each data row works in its own subfolder, named by the row's tag, so rows never see each
    // other's job or settings files.
    QTemporaryDir m_dir;

private slots:
    void passwordsKeepTheProcessOutOfDumps_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("dumpable");
        QTest::newRow("job without password read") << "read job" << true;
        QTest::newRow("job with password read") << "read job with password" << false;
        QTest::newRow("job with password saved") << "save job with password" << false;
        QTest::newRow("alert settings without password read") << "read alerts" << true;
        QTest::newRow("alert settings with password read") << "read alerts with password" << false;
        QTest::newRow("SMTP password stored") << "store password" << false;
    }
    void passwordsKeepTheProcessOutOfDumps()
    {
        QFETCH(QString, how);
        QFETCH(bool, dumpable);
        const QString home = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        // Rows whose text ends in "with password" write a Senha line into the job file and a
        // stored value into the alert settings; all other rows leave both without one.
        const bool password = how.endsWith(QLatin1String("with password"));
        writeTestFile(home + QStringLiteral("/Job.mvj"),
                      password ? "[Geral]\r\nNome=Job\r\nSenha=s3cret\r\n"
                               : "[Geral]\r\nNome=Job\r\n");
        SettingsStore store(home + QStringLiteral("/config"));
        AlertSettings alerts(store, QStringLiteral("Mirtavel"));
        if (password)
            store.setValue(QStringLiteral("Mirtavel"), alertSection(),
                           QStringLiteral("Email_SMTP_USR1"), QStringLiteral("s3cret"));
        const JobFiles files(home);

        const int after = dumpableAfter([&] {
            if (how.startsWith(QLatin1String("read job")))
                return bool(files.ReadBK(QStringLiteral("Job.mvj")));
            if (how.startsWith(QLatin1String("save job"))) {
                BackUpJob job;
                job.Nome = QStringLiteral("Job");
                job.Senha = QStringLiteral("s3cret");
                // SaveBK's result is negated, so a result that converts to false counts as a
                // successful save.
                return !files.SaveBK(job.Nome, job);
            }
            if (how.startsWith(QLatin1String("read alerts"))) {
                // Asking for one key makes the settings file be read whole, stored password
                // included.
                alerts.channel(); // any key: the whole file is read
                return true;
            }
            // The last row stores a newly typed password; an empty returned text counts as
            // success.
            return alerts.store(AlertKey::SmtpPassword, QStringLiteral("typed")).isEmpty();
        });
        QCOMPARE(after, dumpable ? 1 : 0);
    }

    void copiesStillWorkWhileSecretsAreHeld()
    {
        // Unnamed copies are named through /proc/self/fd, which a process that
        // is not dumpable may still use for its own files.
        writeTestFile(m_dir.filePath(QStringLiteral("src/big")), QByteArray(4096, 'b'));
        const int after = dumpableAfter([&] {
            // The process is marked first, so the copy below runs under the same limits as a run
            // that holds secrets.
            keepSecretsOutOfDumps();
            const OpenedDestination destination =
                openDestination(m_dir.filePath(QStringLiteral("dst")));
            FileCopier copier;
            copier.setPlace({destination.fd.get()});
            copier.setAsideFrom(0);
            return copier
                .copyFile(m_dir.filePath(QStringLiteral("src/big")), QString(),
                          QStringLiteral("big"), false)
                .ok();
        });
        // 0 means the work succeeded and the child was no longer dumpable when it ended.
        QCOMPARE(after, 0);
        // The copied file must hold all 4096 bytes, so the copy really went through.
        QCOMPARE(readTestFile(m_dir.filePath(QStringLiteral("dst/big"))), QByteArray(4096, 'b'));
    }
};

QTEST_GUILESS_MAIN(TestSecretMemory)
#include "tst_secretmemory.moc"
