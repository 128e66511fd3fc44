/*
 * Checks that a second start on the same program folder hands over to the first instance, which is
 * asked to come forward, and that a socket file left on disk does not block a new start. Each test
 * sets XDG_RUNTIME_DIR to a fresh temporary directory before building any SingleInstance.
 */
#include "gui/main/SingleInstance.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace mirtavel::gui;

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void aSecondStartBringsTheFirstForward()
    {
        QTemporaryDir runtimeDir;
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toUtf8());
        QTemporaryDir folder;
        QTemporaryDir otherFolder;

        SingleInstance first(folder.path());
        QVERIFY(!first.handOver());
        QSignalSpy raised(&first, &SingleInstance::raiseRequested);

        SingleInstance second(folder.path());
        QVERIFY(second.handOver());
        QVERIFY(raised.wait(5000));

        // Another program folder is another program.
        SingleInstance elsewhere(otherFolder.path());
        QVERIFY(!elsewhere.handOver());
    }

    void aSocketLeftBehindIsTakenOver()
    {
        QTemporaryDir runtimeDir;
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toUtf8());
        QTemporaryDir folder;
        // What a program that was killed leaves: a socket file nobody listens on.
        QFile left(SingleInstance::socketPath(folder.path()));
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.close();
        // The leftover file does not stop next from becoming the first instance, so third, on the
        // same folder, hands over to it.
        SingleInstance next(folder.path());
        QVERIFY(!next.handOver());
        SingleInstance third(folder.path());
        QVERIFY(third.handOver());
    }
};

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
