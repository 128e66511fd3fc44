/*
 * Tests the numbered texts that ResText and textByNumber return: a Portuguese text sits at its own
 * number and the English one 900 above it, picked by the offset passed to setDefaultLang. Table
 * rows check exact wording, blanks and line feeds. Loops over the whole Portuguese range check
 * that both languages have the same numbers, blanks, placeholders and line feeds, and that old
 * misspellings are gone. Further tests cover the MissingText exception, the 80-character cut of
 * quotedValue and a message built on it.
 */
#include "core/jobs/JobFile.h"
#include "core/text/QuotedValue.h"
#include "core/text/Texts.h"

#include <QTest>

using namespace mirtavel;

class TestTexts : public QObject
{
    Q_OBJECT

private slots:
    // The default language is global state set by byLanguage, so it is reset after every test to
    // keep one test's choice out of the next.
    void cleanup() { setDefaultLang(kLanguageNotChosen); }

    void byLanguage_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pt 128") << 0 << 128 << QStringLiteral("Ativo");
        QTest::newRow("en 128") << 900 << 128 << QStringLiteral("Active");
        QTest::newRow("en weekday is one letter") << 900 << 133 << QStringLiteral("S");
        QTest::newRow("pt level keeps blanks") << 0 << 241 << QStringLiteral("  Erro: ");
        QTest::newRow("en level keeps blanks") << 900 << 243 << QStringLiteral("  Information: ");
        QTest::newRow("pt 290 two trailing blanks")
            << 0 << 290 << QStringLiteral("Arquivos incluidos  ");
        QTest::newRow("en 122 trailing blank") << 900 << 122 << QStringLiteral("Version ");
        QTest::newRow("pt accents") << 0 << 255 << QStringLiteral("A mídia não é válida.");
        QTest::newRow("line feeds")
            << 0 << 127
            << QStringLiteral("Abandonar o sistema implicará na não "
                              "realização de backups agendados. \n\nDeseja sair?");
    }
    void byLanguage()
    {
        QFETCH(int, offset);
        QFETCH(int, number);
        QFETCH(QString, expected);
        // The int column is narrowed to the 16-bit type setDefaultLang takes; both offsets used, 0
        // and 900, fit.
        setDefaultLang(static_cast<std::int16_t>(offset));
        QCOMPARE(ResText(number), expected);
    }

    void everyPortugueseTextHasAnEnglishOne()
    {
        // Numbers 101 to 899 are the Portuguese range; each must have a text in both languages or
        // in neither.
        for (int n = 101; n <= 899; ++n)
            QCOMPARE(textByNumber(n).has_value(), textByNumber(n + 900).has_value());
        // Stops the loop from passing when no text is found at all: at least one known pair must
        // exist.
        QVERIFY(textByNumber(124) && textByNumber(1025));
    }

    // Callers append values to texts and break lines where they say: the English
    // wording keeps the Portuguese text's blanks at either end, its placeholders
    // and its line feeds. Texts 122 and 290 have always differed in their blanks.
    void englishKeepsWhatCallersRelyOn()
    {
        for (int n = 101; n <= 899; ++n) {
            const auto portuguese = textByNumber(n);
            const auto english = textByNumber(n + 900);
            // A number missing in one language is skipped here, since the test above already
            // checks that the numbers pair up.
            if (!portuguese || !english || n == 122 || n == 290)
                continue;
            const auto blanksAt = [](const QString& text) {
                return std::pair{text.startsWith(QLatin1Char(' ')),
                                 text.endsWith(QLatin1Char(' '))};
            };
            QVERIFY2(blanksAt(*portuguese) == blanksAt(*english), qPrintable(*english));
            QCOMPARE(english->count(QStringLiteral("%1")), portuguese->count(QStringLiteral("%1")));
            QCOMPARE(english->count(QLatin1Char('\n')), portuguese->count(QLatin1Char('\n')));
        }
    }

    // Misspellings the English column once had.
    void englishHasNoKnownMisspelling()
    {
        const QStringList wrong{"Actived", "extencion", "extenciom",      "diferent", "Diferencial",
                                "beem",    "nedeed",    "inicialization", "Shuting",  "calcel",
                                "buton",   "occured",   "does not will",  "file os",  " jog.",
                                "dele ",   "inser ",    " fle "};
        // 1001 to 1799 is the English side of 101 to 899; a number with no text passes the check.
        for (int n = 1001; n <= 1799; ++n) {
            const auto english = textByNumber(n);
            for (const QString& word : wrong)
                QVERIFY2(!english || !english->contains(word), qPrintable(*english));
        }
    }

    void missingNumberFails()
    {
        setDefaultLang(kLanguageNotChosen);
        // With no language chosen, ResText with only a number throws, even for 128, which has a
        // text in both languages.
        QVERIFY_THROWS_EXCEPTION(MissingText, ResText(128));
        // 999 lies past the range the loops walk, so naming Portuguese explicitly still finds no
        // text.
        QVERIFY_THROWS_EXCEPTION(MissingText, ResText(999, kPortuguese));
        // 110 is a gap inside the range: textByNumber reports it as an empty optional rather than
        // throwing.
        QVERIFY(!textByNumber(110));
    }

    void quotedValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("short") << QStringLiteral("Folder") << QStringLiteral("\"Folder\"");
        QTest::newRow("80 kept") << QString(80, QLatin1Char('x'))
                                 << QLatin1Char('"') + QString(80, QLatin1Char('x')) +
                                        QLatin1Char('"');
        // One character over the limit: the first 80 are kept, the quote is closed and the
        // ellipsis follows outside it.
        QTest::newRow("81 cut") << QString(81, QLatin1Char('x'))
                                << QLatin1Char('"') + QString(80, QLatin1Char('x')) +
                                       QStringLiteral("\"...");
    }
    void quotedValue()
    {
        QFETCH(QString, value);
        QFETCH(QString, quoted);
        QCOMPARE(mirtavel::quotedValue(value), quoted);
    }

    // A message about a value of any length quotes only its start.
    void messagesQuoteAtMost80Characters()
    {
        // The 100 leading sevens are more than the 80 kept, so the expected message holds only
        // sevens and none of the 5000 x's.
        const QString value = QString(100, QLatin1Char('7')) + QString(5000, QLatin1Char('x'));
        const QString message = JobFileError{QStringLiteral("/h/J.mvj"), QStringLiteral("BIcon"),
                                             value, QStringLiteral("not a number")}
                                    .message();
        QCOMPARE(message, QStringLiteral("/h/J.mvj: key BIcon: not a number \"") +
                              QString(80, QLatin1Char('7')) + QStringLiteral("\"..."));
    }

    // The test expects number plus offset taken in 16 bits: 32767 + 900 = 33667 wraps to -31869,
    // which has no text, so MissingText is thrown.
    void offsetWrapsIn16Bits() { QVERIFY_THROWS_EXCEPTION(MissingText, ResText(32767, 900)); }
};

QTEST_APPLESS_MAIN(TestTexts)
#include "tst_texts.moc"
