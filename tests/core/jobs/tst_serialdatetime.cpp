/*
 * Checks SerialDateTime, a value that counts days from midnight of 30/12/1899 as a double, with
 * the time of day as the fraction. The tests convert to and from QDateTime and run a text form of
 * dd/MM/yyyy HH:mm:ss in both directions. A round trip through the bare day count or the text must
 * give back the same second.
 */
#include "core/jobs/SerialDateTime.h"

#include <QTest>

using namespace mirtavel;

class TestSerialDateTime : public QObject
{
    Q_OBJECT

private slots:
    void dayCount_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<double>("days");
        // 1900-01-01 is two days on from 30/12/1899 (the 31st, then the 1st), so it is 2.0. 18:00
        // adds three quarters of a day, giving 46368.75 in the fourth row.
        QTest::newRow("epoch") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
        QTest::newRow("noon of epoch") << QDateTime(QDate(1899, 12, 30), QTime(12, 0)) << 0.5;
        QTest::newRow("1900-01-01") << QDateTime(QDate(1900, 1, 1), QTime(0, 0)) << 2.0;
        QTest::newRow("2026-12-12 18:00")
            << QDateTime(QDate(2026, 12, 12), QTime(18, 0)) << 46368.75;
        // The quarter day from 06:00 takes the same minus sign as the day, so 29/12/1899 06:00 is
        // -1.25 and not -0.75.
        QTest::newRow("before epoch") << QDateTime(QDate(1899, 12, 29), QTime(6, 0)) << -1.25;
    }
    void dayCount()
    {
        QFETCH(QDateTime, moment);
        QFETCH(double, days);
        const auto value = SerialDateTime::fromDateTime(moment);
        QCOMPARE(value.days(), days);
        QCOMPARE(value.toDateTime(), moment);
    }

    void exactToTheSecondOverManyDays()
    {
        QDateTime moment(QDate(1990, 1, 1), QTime(0, 0, 1));
        for (int i = 0; i < 5000; ++i) {
            // Each step is 608407 s, a week, an hour and seven seconds, so over 5000 steps (about
            // 96 years) the time of day passes through many hours and seconds.
            moment = moment.addSecs(7 * 86400 + 3607);
            const auto value = SerialDateTime::fromDateTime(moment);
            // Rebuilding from the bare double must land on the exact second, so the fraction must
            // survive rounding.
            QCOMPARE(SerialDateTime(value.days()).toDateTime(), moment);
            QCOMPARE(SerialDateTime::parse(value.toText()), value);
        }
    }

    void writtenForm_data()
    {
        QTest::addColumn<SerialDateTime>("value");
        QTest::addColumn<QString>("text");
        // A value with no date part is written as the time alone.
        QTest::newRow("unset") << SerialDateTime() << QStringLiteral("00:00:00");
        QTest::newRow("time only")
            << SerialDateTime::fromTimeOfDay(QTime(12, 0)) << QStringLiteral("12:00:00");
        QTest::newRow("midnight is the date alone")
            << SerialDateTime::fromParts(QDate(2026, 3, 9), QTime(0, 0))
            << QStringLiteral("09/03/2026");
        QTest::newRow("full") << SerialDateTime::fromParts(QDate(2026, 3, 9), QTime(7, 5, 3))
                              << QStringLiteral("09/03/2026 07:05:03");
    }
    void writtenForm()
    {
        QFETCH(SerialDateTime, value);
        QFETCH(QString, text);
        QCOMPARE(value.toText(), text);
        QCOMPARE(SerialDateTime::parse(text), value);
    }

    void acceptedForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("writtenBack");
        // Parsing accepts missing seconds, a one-digit hour and surrounding blanks, and writing
        // back always gives the full two-digit form.
        QTest::newRow("time without seconds") << "12:00" << true << "12:00:00";
        QTest::newRow("date and time without seconds")
            << "01/02/2026 08:30" << true << "01/02/2026 08:30:00";
        QTest::newRow("one-digit hour") << "8:05:00" << true << "08:05:00";
        QTest::newRow("surrounding blanks") << " 12:00:00 " << true << "12:00:00";
        QTest::newRow("no such day") << "31/02/2026" << false << "";
        QTest::newRow("hour 24") << "24:00:00" << false << "";
        QTest::newRow("iso form") << "2026-02-01" << false << "";
        QTest::newRow("words") << "noon" << false << "";
        QTest::newRow("date glued to time") << "01/02/202608:30" << false << "";
        // Seconds, unlike the hour, must have two digits.
        QTest::newRow("seconds of one digit") << "12:00:5" << false << "";
    }
    void acceptedForms()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, writtenBack);
        const auto value = SerialDateTime::parse(text);
        QCOMPARE(value.has_value(), accepted);
        if (value)
            QCOMPARE(value->toText(), writtenBack);
    }
};

QTEST_APPLESS_MAIN(TestSerialDateTime)
#include "tst_serialdatetime.moc"
