/*
 * Runs the stop-signals helper as a child process, once stopping and once hanging, and checks how
 * it ends. When it stops by itself the test expects a normal exit with code 0 and nothing on
 * standard error; otherwise it expects a death by the signal, with the quit-deadline message.
 */
#include <QProcess>
#include <QTest>
#include <csignal>

// A program told to stop by a signal ends: by itself when it can, else at its
// quit deadline, as the signal would have ended it.
class TestStopSignals : public QObject
{
    Q_OBJECT

private slots:
    void aToldProgramEnds_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("endedByItself");
        QTest::newRow("stops at once") << "stops" << SIGTERM << true;
        QTest::newRow("hangs, SIGTERM") << "hangs" << SIGTERM << false;
        QTest::newRow("hangs, SIGINT") << "hangs" << SIGINT << false;
    }
    void aToldProgramEnds()
    {
        QFETCH(QString, behaviour);
        QFETCH(int, signal);
        QFETCH(bool, endedByItself);
        QProcess program;
        program.start(STOP_SIGNALS_HELPER, {behaviour});
        // Waiting for "ready" means the helper holds its signals before one is sent; if the signal
        // came sooner, its default action would end the helper.
        QVERIFY(program.waitForReadyRead(30000));
        QCOMPARE(program.readAllStandardOutput(), QByteArray("ready\n"));
        ::kill(static_cast<pid_t>(program.processId()), signal);
        QVERIFY2(program.waitForFinished(30000), "the program lives on");
        const QByteArray said = program.readAllStandardError();
        if (endedByItself) {
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 0);
            QCOMPARE(said, QByteArray());
        } else {
            QCOMPARE(program.exitStatus(), QProcess::CrashExit); // ended by the signal
            // The test requires the exit code to equal the signal's number, as QProcess gives it
            // for a program killed by a signal.
            QCOMPARE(program.exitCode(), signal);
            QVERIFY2(said.endsWith(": did not end within 1 s of being told; ending now\n"),
                     said.constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestStopSignals)
#include "tst_stopsignals.moc"
