/*
 * Checks FormatSize against a table of byte counts and locales: each row gives a locale, a size
 * and the exact text expected, and one test function formats the size and compares. The rows mark
 * the thresholds: whole Bytes below 1024, rounded whole KB below 1048576, and two decimals in MB
 * and GB, each with the locale's grouping and decimal signs.
 */
#include "core/text/FormatSize.h"

#include <QTest>

using namespace mirtavel;

class TestFormatSize : public QObject
{
    Q_OBJECT

private slots:
    void table_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        const QLocale c = QLocale::c();
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
        // A negative size is expected to give an empty string, not a number.
        QTest::newRow("negative") << c << qint64(-1) << QString();
        QTest::newRow("zero") << c << qint64(0) << QStringLiteral("0 Bytes");
        QTest::newRow("1023") << c << qint64(1023) << QStringLiteral("1023 Bytes");
        QTest::newRow("1024") << c << qint64(1024) << QStringLiteral("1 KB");
        QTest::newRow("1536 rounds up") << c << qint64(1536) << QStringLiteral("2 KB");
        // One byte short of 1048576 stays in KB: 1048575 / 1024 = 1023.999 rounds to 1024, printed
        // with a group separator instead of moving up to MB.
        QTest::newRow("1048575 grouped") << c << qint64(1048575) << QStringLiteral("1,024 KB");
        QTest::newRow("1048576") << c << qint64(1048576) << QStringLiteral("1.00 MB");
        QTest::newRow("1073741823") << c << qint64(1073741823) << QStringLiteral("1,024.00 MB");
        QTest::newRow("1073741824") << c << qint64(1073741824) << QStringLiteral("1.00 GB");
        QTest::newRow("above 32 bits") << c << qint64(5) * 1073741824 << QStringLiteral("5.00 GB");
        QTest::newRow("english KB") << english << qint64(1048575) << QStringLiteral("1,024 KB");
        QTest::newRow("english MB") << english << qint64(1572864) << QStringLiteral("1.50 MB");
        // Brazilian Portuguese swaps the signs: a dot groups thousands and a comma marks decimals.
        QTest::newRow("brazil KB") << brazil << qint64(1048575) << QStringLiteral("1.024 KB");
        QTest::newRow("brazil MB") << brazil << qint64(1572864) << QStringLiteral("1,50 MB");
        QTest::newRow("brazil GB")
            << brazil << qint64(1073741824) * 1500 << QStringLiteral("1.500,00 GB");
    }
    void table()
    {
        QFETCH(QLocale, locale);
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(FormatSize(bytes, locale), expected);
    }
};

QTEST_APPLESS_MAIN(TestFormatSize)
#include "tst_formatsize.moc"
