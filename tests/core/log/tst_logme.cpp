/*
 * Checks LogMe, which writes entries to a file named after a job with the suffix .LOG in a given
 * folder, and the reader functions that parse such files back. The first write to a file puts a
 * starred banner in the chosen language before the entry. After that, each entry is a blank line,
 * then the timestamp, the level text and the message, with CRLF line ends. A level setting decides
 * which entry types are written. A fixed clock and a fresh folder for each test make the expected
 * bytes exact.
 */
#include "core/log/LogMe.h"
#include "core/log/LogReader.h"
#include "core/text/Texts.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace mirtavel;

namespace {

const QDateTime kMoment(QDate(2026, 3, 9), QTime(14, 5, 7));

QByteArray crlf(const QString& line)
{
    // The expected bytes are Latin-1, so é, ç and ã in the Portuguese texts each count as one
    // byte, both here and in the column test.
    return line.toLatin1() + "\r\n";
}

QByteArray expectedBanner(const QString& text240)
{
    // Each banner line is 66 wide. The version line is 45 stars, the version tag and 6 stars.
    const QString stars(66, QLatin1Char('*'));
    return crlf(stars) + crlf(QString(66, QLatin1Char(' '))) +
           crlf(QStringLiteral("  ") + text240) + crlf(stars) +
           crlf(QString(45, QLatin1Char('*')) + QStringLiteral(" MIRTAVEL v" MIRTAVEL_VERSION " ") +
                QString(6, QLatin1Char('*'))) +
           "\r\n\r\n";
}

QByteArray expectedEntry(const QString& level, const QString& message)
{
    // The timestamp is 19 characters and 9 blanks pad it to 28, so ">>>" always starts at byte 28.
    return "\r\n" + crlf(QStringLiteral("09/03/2026 14:05:07") + QString(9, QLatin1Char(' ')) +
                         QStringLiteral(">>>") + level + QLatin1Char('>') + message);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestLogMe : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Every entry gets the same timestamp, so the expected text can be written out in full.
    FixedClock m_clock{kMoment};

private slots:
    void init()
    {
        // Wiping and recreating the folder means each test's first write creates a new file and so
        // writes the banner.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }
    // Resets the default language so a language set by one test does not carry over to the next.
    void cleanup() { setDefaultLang(kLanguageNotChosen); }

    void layoutByteForByte_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QByteArray>("expected");
        // The language is given as a raw number (0 and 900) and cast to int16 before it is set.
        QTest::newRow("pt") << 0
                            << expectedBanner(
                                   QStringLiteral("Este é o arquivo de LOG do Mirtavel")) +
                                   expectedEntry(QStringLiteral("  Informação: "),
                                                 QStringLiteral("Iniciando trabalho de backup.")) +
                                   expectedEntry(QStringLiteral("  Erro: "),
                                                 QStringLiteral(" falhou\r\nsegunda linha "));
        QTest::newRow("en") << 900
                            << expectedBanner(QStringLiteral("This is the Mirtavel log file")) +
                                   expectedEntry(QStringLiteral("  Information: "),
                                                 QStringLiteral("Iniciando trabalho de backup.")) +
                                   expectedEntry(QStringLiteral("  Error: "),
                                                 QStringLiteral(" falhou\r\nsegunda linha "));
    }
    void layoutByteForByte()
    {
        QFETCH(int, language);
        QFETCH(QByteArray, expected);
        setDefaultLang(static_cast<std::int16_t>(language));
        LogMe log(m_dir.path(), m_clock);
        // Level 2 lets all three entry types through, as levelFilter shows.
        log.LOGLevelAtual = 2;
        QVERIFY(log.SaveToLog(QStringLiteral("Iniciando trabalho de backup."),
                              QStringLiteral("Dados"), kLogInformation));
        // A message is written as given, its line break and blanks included.
        QVERIFY(log.SaveToLog(QStringLiteral(" falhou\r\nsegunda linha "), QStringLiteral("Dados"),
                              kLogError));
        QCOMPARE(readAll(m_dir.filePath(QStringLiteral("Dados.LOG"))), expected);
        // The log names the files of a backup: it is its owner's alone.
        QCOMPARE(QFile::permissions(m_dir.filePath(QStringLiteral("Dados.LOG"))),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }

    void columnsOfTheTextLine_data()
    {
        QTest::addColumn<int>("logType");
        QTest::addColumn<int>("messageColumn");
        // The message column is 1-based. ">>>" takes bytes 28–30, and the level text starts at 31.
        // "  Erro: " is 8 bytes, so '>' is at 39 and the message at 40, column 41. "  Atenção: "
        // (11) gives 44, and "  Informação: " (14) gives 47.
        QTest::newRow("error") << 1 << 41;
        QTest::newRow("warning") << 2 << 44;
        QTest::newRow("information") << 3 << 47;
    }
    void columnsOfTheTextLine()
    {
        QFETCH(int, logType);
        QFETCH(int, messageColumn);
        setDefaultLang(kPortuguese);
        LogMe log(m_dir.path(), m_clock);
        log.LOGLevelAtual = 2;
        QVERIFY(log.SaveToLog(QStringLiteral("M"), QStringLiteral("c"), logType));
        const QList<QByteArray> lines =
            readAll(m_dir.filePath(QStringLiteral("c.LOG"))).split('\n');
        // The file ends with CRLF, so the last piece of the split is empty and the entry is the
        // second to last.
        const QByteArray line = lines.at(lines.size() - 2);
        QCOMPARE(line.indexOf(">>>"), 28);
        // Trimming the first 28 bytes must leave just the 19-character timestamp, so the padding
        // is blanks only.
        QCOMPARE(line.left(28).trimmed().size(), 19);
        QCOMPARE(line.indexOf('M'), messageColumn - 1);
    }

    void levelFilter_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("logType");
        QTest::addColumn<bool>("written");
        // Level 0 writes nothing, level 1 writes errors and warnings, and 2 or more also writes
        // information. Types 1, 2 and 3 are error, warning and information.
        QTest::newRow("0 writes no error") << 0 << 1 << false;
        QTest::newRow("1 writes errors") << 1 << 1 << true;
        QTest::newRow("1 writes warnings") << 1 << 2 << true;
        QTest::newRow("1 drops information") << 1 << 3 << false;
        QTest::newRow("2 writes information") << 2 << 3 << true;
        QTest::newRow("7 writes information") << 7 << 3 << true;
    }
    void levelFilter()
    {
        QFETCH(int, level);
        QFETCH(int, logType);
        QFETCH(bool, written);
        setDefaultLang(kEnglish);
        LogMe log(m_dir.path(), m_clock);
        log.LOGLevelAtual = static_cast<std::int16_t>(level);
        QCOMPARE(log.SaveToLog(QStringLiteral("x"), QStringLiteral("job"), logType), written);
        // Kept out, the entry does not even create the file.
        QCOMPARE(QFile::exists(m_dir.filePath(QStringLiteral("job.LOG"))), written);
    }

    void nameDecidesThePath()
    {
        setDefaultLang(kEnglish);
        LogMe log(m_dir.path(), m_clock);
        log.LOGLevelAtual = 2;
        // An empty job name still writes, to a file named just ".LOG".
        QVERIFY(log.SaveToLog(QStringLiteral("x"), QString(), kLogError));
        QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral(".LOG"))));
        // A name that climbs out of the folder is refused, and nothing is written beside it.
        QVERIFY(!log.SaveToLog(QStringLiteral("x"), QStringLiteral("../evil"), kLogError));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("../evil.LOG"))));
    }

    void unwritableFolderFailsQuietly()
    {
        setDefaultLang(kEnglish);
        // The folder does not exist, so the write fails and SaveToLog returns false instead of
        // raising an error.
        LogMe log(m_dir.filePath(QStringLiteral("missing/folder")), m_clock);
        log.LOGLevelAtual = 2;
        QVERIFY(!log.SaveToLog(QStringLiteral("x"), QStringLiteral("job"), kLogError));
    }

    void readerGivesEntriesOfBothLanguages()
    {
        LogMe log(m_dir.path(), m_clock);
        log.LOGLevelAtual = 2;
        // The language is switched between writes to one file, so the reader must recognise level
        // texts of both languages in a single log.
        setDefaultLang(kPortuguese);
        log.SaveToLog(QStringLiteral("Gravando em mídia válida do tipo :ext4"), QStringLiteral("j"),
                      kLogInformation);
        log.SaveToLog(QStringLiteral("primeira\r\ncontinua: aqui"), QStringLiteral("j"), kLogError);
        setDefaultLang(kEnglish);
        log.SaveToLog(QStringLiteral("Ignoring an error while copying the file /a=x"),
                      QStringLiteral("j"), kLogWarning);
        log.SaveToLog(QStringLiteral("same second"), QStringLiteral("j"), kLogError);

        const LogReadResult read = readLogFile(m_dir.filePath(QStringLiteral("j.LOG")));
        QVERIFY(read.ok());
        QCOMPARE(read.entries.size(), std::size_t{4});
        QCOMPARE(read.entries[0].dateTime, QStringLiteral("09/03/2026 14:05:07"));
        QCOMPARE(read.entries[0].level(), LogLevel::Information);
        // A colon inside the message does not cut it, because the message starts only after the
        // '>' that follows the level text.
        QCOMPARE(read.entries[0].message, QStringLiteral("Gravando em mídia válida do tipo :ext4"));
        QCOMPARE(read.entries[1].level(), LogLevel::Error);
        QCOMPARE(read.entries[1].levelText, QStringLiteral("Erro:"));
        // Only the first line of a message that holds a line break is part of the entry. The rest,
        // "continua: aqui", is not read as an entry.
        QCOMPARE(read.entries[1].message, QStringLiteral("primeira"));
        QCOMPARE(read.entries[2].level(), LogLevel::Warning);
        QCOMPARE(read.entries[3].level(), LogLevel::Error);
        // Two entries with the same timestamp stay separate entries in their written order.
        QCOMPARE(read.entries[3].message, QStringLiteral("same second"));
    }

    // Logs written before the English texts were corrected read as they did.
    void earlierEnglishWordingReads()
    {
        // The banner here has a different wording, and the level texts are the plain English ones,
        // so parsing must not depend on the banner text.
        const QByteArray old =
            "******************************************************************\r\n"
            "                                                                  \r\n"
            "  This is the LOG file os Mirtavel\r\n"
            "******************************************************************\r\n"
            "********************************************* MIRTAVEL v3.0 ******\r\n\r\n\r\n"
            "\r\n01/02/2026 03:04:05         >>>  Information: >Writing in valid media type "
            ":ext4\r\n"
            "\r\n01/02/2026 03:04:06         >>>  Warning: >Ignoring error when copy the file "
            "/a=x\r\n"
            "\r\n01/02/2026 03:04:07         >>>  Error: >Unable to close Zip. full\r\n"
            "\r\n01/02/2026 03:04:08         >>>  Information: >End backup\r\n";
        const std::vector<LogEntry> entries = parseLog(old);
        QCOMPARE(entries.size(), std::size_t{4});
        QCOMPARE(entries[0].level(), LogLevel::Information);
        QCOMPARE(entries[0].message, QStringLiteral("Writing in valid media type :ext4"));
        QCOMPARE(entries[1].level(), LogLevel::Warning);
        QCOMPARE(entries[1].message, QStringLiteral("Ignoring error when copy the file /a=x"));
        QCOMPARE(entries[2].level(), LogLevel::Error);
        QCOMPARE(entries[3].dateTime, QStringLiteral("01/02/2026 03:04:08"));
        QCOMPARE(entries[3].message, QStringLiteral("End backup"));
    }

    void lineRules_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isEntry");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("level");
        QTest::newRow("empty") << QString() << false << QString() << 0;
        // Lines without the ">>>" layout, such as blanks and banner stars, give no entry.
        QTest::newRow("banner") << QString(66, QLatin1Char('*')) << false << QString() << 0;
        // The message is trimmed of the blanks around it.
        QTest::newRow("warning pt")
            << QStringLiteral("01/02/2026 03:04:05         >>>  Atenção: >  msg  ") << true
            << QStringLiteral("msg") << int(LogLevel::Warning);
        // The split is made at the first '>' after the level text only, so later ": >" stays in
        // the message.
        QTest::newRow("message keeps later markers")
            << QStringLiteral("01/02/2026 03:04:05         >>>  Error: >a: >b") << true
            << QStringLiteral("a: >b") << int(LogLevel::Error);
        // A level word that is not recognised does not reject the line. It is counted as
        // information.
        QTest::newRow("unknown level is information")
            << QStringLiteral("01/02/2026 03:04:05         >>>  Fehler: >m") << true
            << QStringLiteral("m") << int(LogLevel::Information);
    }
    void lineRules()
    {
        QFETCH(QString, line);
        QFETCH(bool, isEntry);
        QFETCH(QString, message);
        QFETCH(int, level);
        const auto entry = parseLogLine(line);
        QCOMPARE(entry.has_value(), isEntry);
        if (entry) {
            QCOMPARE(entry->message, message);
            QCOMPARE(int(entry->level()), level);
        }
    }
};

QTEST_APPLESS_MAIN(TestLogMe)
#include "tst_logme.moc"
