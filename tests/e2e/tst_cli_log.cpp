/*
 * Tests the log command by writing entries with LogMe under a fixed clock into a temporary home,
 * then running the executable from MIRTAVEL_CLI and comparing its output. Each entry prints as
 * date, level word and message, tab-separated. Failure rows check that errors give status 3 or 64
 * with nothing on stdout.
 */
#include "core/log/LogMe.h"
#include "core/text/Texts.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace mirtavel;

class TestCliLog : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

    struct Run
    {
        int exitCode;
        QByteArray out;
        QByteArray err;
    };
    // Starts the executable with --home first; on a 30-second timeout it returns exit code -1 and
    // empty output, so any comparison then fails.
    Run cli(const QStringList& args)
    {
        QProcess process;
        process.start(qEnvironmentVariable("MIRTAVEL_CLI"),
                      QStringList{QStringLiteral("--home"), m_home.path()} + args);
        if (!process.waitForFinished(30000))
            return {-1, {}, {}};
        return {process.exitCode(), process.readAllStandardOutput(),
                process.readAllStandardError()};
    }

private slots:
    // Without the variable, cli would start an empty program name.
    void initTestCase() { QVERIFY(!qEnvironmentVariableIsEmpty("MIRTAVEL_CLI")); }
    // Tests change the default language, so it is reset after each one.
    void cleanup() { setDefaultLang(kLanguageNotChosen); }

    void printsEachEntry()
    {
        FixedClock clock(QDateTime(QDate(2026, 3, 9), QTime(14, 5, 7)));
        LogMe log(m_home.path(), clock);
        log.LOGLevelAtual = 2;
        // The first two entries are written in Portuguese, the third in English; the expected
        // output still shows level words in English.
        setDefaultLang(kPortuguese);
        log.SaveToLog(QStringLiteral("Iniciando trabalho de backup."), QStringLiteral("Dados"),
                      kLogInformation);
        // The trailing CR LF is expected to be gone from the printed line.
        log.SaveToLog(QStringLiteral("Ignorando erro ao copiar o arquivo /a=Sem espaço\r\n"),
                      QStringLiteral("Dados"), kLogWarning);
        setDefaultLang(kEnglish);
        // 14:05:07 plus 61 seconds gives the third entry's 14:06:08.
        clock.advanceSeconds(61);
        log.SaveToLog(QStringLiteral("Compression failed"), QStringLiteral("Dados"), kLogError);

        const Run run = cli({QStringLiteral("log"), QStringLiteral("Dados")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QString::fromUtf8(run.out),
                 QStringLiteral("09/03/2026 14:05:07\tinformation\tIniciando trabalho de backup.\n"
                                "09/03/2026 14:05:07\twarning\tIgnorando erro ao copiar o arquivo "
                                "/a=Sem espaço\n"
                                "09/03/2026 14:06:08\terror\tCompression failed\n"));
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("no such log")
            << QStringList{QStringLiteral("log"), QStringLiteral("None")} << 3;
        QTest::newRow("name leaves the folder")
            << QStringList{QStringLiteral("log"), QStringLiteral("../x")} << 3;
        QTest::newRow("no name") << QStringList{QStringLiteral("log")} << 64;
        QTest::newRow("two names")
            << QStringList{QStringLiteral("log"), QStringLiteral("a"), QStringLiteral("b")} << 64;
    }
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        const Run run = cli(args);
        QCOMPARE(run.exitCode, exitCode);
        // On failure stdout stays empty and the reason goes only to stderr.
        QVERIFY(run.out.isEmpty());
        QVERIFY(!run.err.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestCliLog)
#include "tst_cli_log.moc"
