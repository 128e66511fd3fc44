/*
 * Tests the schedule arithmetic. isDue decides whether a job should start at a given moment,
 * CalcProximo computes its next run time, and CalcIcone gives the state value a job takes after a
 * run. Jobs are built from a seven-character weekday mask, a Hora time of day and an optional
 * Proximo. byInterval turns on interval scheduling, where ScheduleInterval chooses the step.
 * Moments are given as day/month/year text, and CalcProximo's result is compared as text, so the
 * tests also fix that text form.
 */
#include "core/schedule/Schedule.h"

#include <QTest>

using namespace mirtavel;

namespace {

// The text must parse: the tests have no fallback for a bad moment.
QDateTime at(const QString& text)
{
    return SerialDateTime::parse(text).value().toDateTime();
}

// Days as seven characters Sunday to Saturday; a blank or "-" is off.
BackUpJob job(const QString& days, const QString& hora, const QString& proximo = QString())
{
    BackUpJob j;
    // weekdayFlag is indexed 1 to 7 starting on Sunday, following the characters of days in order.
    // Any character other than '-' turns the day on.
    for (int d = 1; d <= 7; ++d)
        j.weekdayFlag(d) = toFlag(days.at(d - 1) != QLatin1Char('-'));
    j.Hora = SerialDateTime::parse(hora).value();
    // Without a proximo argument, Proximo keeps its default, which the "unset next run" rows
    // depend on.
    if (!proximo.isEmpty())
        j.Proximo = SerialDateTime::parse(proximo).value();
    // Every job built here starts in kStateNotRunYet.
    j.BIcon = kStateNotRunYet;
    return j;
}

BackUpJob byInterval(std::int16_t interval, const QString& hora, const QString& proximo)
{
    BackUpJob j = job(QStringLiteral("SMTWTFS"), hora, proximo);
    // ScheduleType kTrue selects interval scheduling in place of the weekday one. Every day is on,
    // so the weekdays do not block it.
    j.ScheduleType = kTrue;
    j.ScheduleInterval = interval;
    return j;
}

} // namespace

// 11/12/2026 is a Friday, 14/12/2026 a Monday.
class TestSchedule : public QObject
{
    Q_OBJECT

private slots:
    void dueCheck_data()
    {
        QTest::addColumn<BackUpJob>("j");
        QTest::addColumn<QString>("now");
        QTest::addColumn<bool>("due");
        const auto weekdays = QStringLiteral("-MTWTF-");
        const auto monday = QStringLiteral("-M-----");

        // With Proximo at noon today, the job is due once now reaches it; an equal time counts,
        // and one second before does not.
        QTest::newRow("friday noon passed")
            << job(weekdays, QStringLiteral("12:00:00"), QStringLiteral("11/12/2026 12:00:00"))
            << QStringLiteral("11/12/2026 12:00:10") << true;
        QTest::newRow("equal times count as passed")
            << job(weekdays, QStringLiteral("12:00:00"), QStringLiteral("11/12/2026 12:00:00"))
            << QStringLiteral("11/12/2026 12:00:00") << true;
        QTest::newRow("one second early")
            << job(weekdays, QStringLiteral("12:00:00"), QStringLiteral("11/12/2026 12:00:00"))
            << QStringLiteral("11/12/2026 11:59:59") << false;
        // A Proximo on an earlier day is due at once on the next enabled weekday, even before
        // Hora: Tuesday 09:00 with Hora 12:00 is due.
        QTest::newRow("missed day runs at once")
            << job(weekdays, QStringLiteral("12:00:00"), QStringLiteral("14/12/2026 12:00:00"))
            << QStringLiteral("15/12/2026 09:00:00") << true;
        QTest::newRow("next run tomorrow")
            << job(weekdays, QStringLiteral("12:00:00"), QStringLiteral("16/12/2026 12:00:00"))
            << QStringLiteral("15/12/2026 13:00:00") << false;
        // A Monday-only job whose Monday was missed is not due on Tuesday. It becomes due a week
        // later from just after midnight, as the next row shows.
        QTest::newRow("weekday off")
            << job(monday, QStringLiteral("12:00:00"), QStringLiteral("14/12/2026 12:00:00"))
            << QStringLiteral("15/12/2026 13:00:00") << false;
        QTest::newRow("missed monday after midnight")
            << job(monday, QStringLiteral("12:00:00"), QStringLiteral("14/12/2026 12:00:00"))
            << QStringLiteral("21/12/2026 00:00:31") << true;
        // On Proximo's own day the job waits for the later of Proximo's time and Hora. Proximo
        // 15:00 with Hora 12:00 is due at 15:00:31, while with Hora 18:00 it is due only from
        // 18:00.
        QTest::newRow("saved at 15:00, Hora 12:00")
            << job(weekdays, QStringLiteral("12:00:00"), QStringLiteral("14/12/2026 15:00:00"))
            << QStringLiteral("14/12/2026 15:00:31") << true;
        QTest::newRow("saved at 15:00, Hora 18:00")
            << job(weekdays, QStringLiteral("18:00:00"), QStringLiteral("14/12/2026 15:00:00"))
            << QStringLiteral("14/12/2026 15:00:31") << false;
        QTest::newRow("saved at 15:00, at 18:00")
            << job(weekdays, QStringLiteral("18:00:00"), QStringLiteral("14/12/2026 15:00:00"))
            << QStringLiteral("14/12/2026 18:00:00") << true;
        // With Proximo at 12:00 and Hora moved to 18:00, 13:00 is not due because the later time,
        // 18:00, is still ahead.
        QTest::newRow("Hora moved later")
            << job(weekdays, QStringLiteral("18:00:00"), QStringLiteral("14/12/2026 12:00:00"))
            << QStringLiteral("14/12/2026 13:00:00") << false;
        // With Proximo at 12:00 and Hora moved to 08:00, 08:30 on Proximo's day is not due; the
        // job waits for 12:00.
        QTest::newRow("Hora moved earlier, next tomorrow")
            << job(weekdays, QStringLiteral("08:00:00"), QStringLiteral("15/12/2026 12:00:00"))
            << QStringLiteral("15/12/2026 08:30:00") << false;
        QTest::newRow("Hora moved earlier, at noon")
            << job(weekdays, QStringLiteral("08:00:00"), QStringLiteral("15/12/2026 12:00:00"))
            << QStringLiteral("15/12/2026 12:00:00") << true;
        // With no weekday on, the job is never due by the scan.
        QTest::newRow("no weekday") << job("-------", "00:00:00") << "14/12/2026 13:00:00" << false;
        // An unset Proximo leaves Hora as the only gate on an enabled day.
        QTest::newRow("unset next run, Hora passed")
            << job(weekdays, "12:00:00") << "14/12/2026 12:00:00" << true;
        QTest::newRow("unset next run, Hora ahead")
            << job(weekdays, "12:00:00") << "14/12/2026 11:00:00" << false;
        // Interval jobs also wait for Hora: with Proximo at 10:00 and Hora at 12:00, 10:00:31 is
        // not due and 12:00:20 is.
        QTest::newRow("interval waits for Hora")
            << byInterval(0, "12:00:00", "14/12/2026 10:00:00") << "14/12/2026 10:00:31" << false;
        QTest::newRow("interval at Hora")
            << byInterval(0, "12:00:00", "14/12/2026 10:00:00") << "14/12/2026 12:00:20" << true;

        // Manual takes the job out of the scan even with a Proximo weeks in the past. RunNow makes
        // it due anyway.
        BackUpJob manual = job(weekdays, "12:00:00", "01/12/2026 12:00:00");
        manual.Manual = kTrue;
        QTest::newRow("manual never by the scan") << manual << "14/12/2026 13:00:00" << false;
        manual.RunNow = kTrue;
        QTest::newRow("hand start always") << manual << "14/12/2026 13:00:00" << true;
        // RunNow overrides every schedule field: no weekday on, a late Hora and a Proximo years
        // ahead.
        BackUpJob notYet = job("-------", "23:00:00", "01/01/2030 00:00:00");
        notYet.RunNow = kTrue;
        QTest::newRow("hand start whatever the schedule")
            << notYet << "14/12/2026 13:00:00" << true;
    }
    void dueCheck()
    {
        QFETCH(BackUpJob, j);
        QFETCH(QString, now);
        QFETCH(bool, due);
        QCOMPARE(isDue(j, at(now)), due);
    }

    void nextRun_data()
    {
        QTest::addColumn<BackUpJob>("j");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("next");
        const auto weekdays = QStringLiteral("-MTWTF-");
        // The next run is the next enabled weekday at Hora, so a run on Friday leads to Monday at
        // 12:00.
        QTest::newRow("friday to monday") << job(weekdays, "12:00:00") << "11/12/2026 12:00:10"
                                          << "14/12/2026 12:00:00";
        // The next run is searched from the following day, so a Tuesday run at 09:00 with Hora
        // 12:00 leads to Wednesday, not to Tuesday noon.
        QTest::newRow("tuesday late run to wednesday")
            << job(weekdays, "12:00:00") << "15/12/2026 09:00:00"
            << "16/12/2026 12:00:00";
        // A job on Mondays only, run on a Monday, next runs a week later.
        QTest::newRow("only monday, a week on")
            << job("-M-----", "12:00:00") << "14/12/2026 12:00:05"
            << "21/12/2026 12:00:00";
        // With no weekday on, the next run falls back to tomorrow at Hora.
        QTest::newRow("no weekday gives tomorrow")
            << job("-------", "07:30:00") << "14/12/2026 12:00:00"
            << "15/12/2026 07:30:00";
        // Interval jobs add a step to now, not to Hora. ScheduleInterval 0, 1, 2 and 3 give 2, 4,
        // 6 and 9 hours, and the seconds of now are kept: 12:00:20 plus 2 hours gives 14:00:20.
        QTest::newRow("interval 2 hours") << byInterval(0, "12:00:00", "") << "14/12/2026 12:00:20"
                                          << "14/12/2026 14:00:20";
        QTest::newRow("interval 4 hours") << byInterval(1, "12:00:00", "") << "14/12/2026 12:00:20"
                                          << "14/12/2026 16:00:20";
        QTest::newRow("interval 6 hours") << byInterval(2, "12:00:00", "") << "14/12/2026 20:00:00"
                                          << "15/12/2026 02:00:00";
        QTest::newRow("interval 9 hours past midnight")
            << byInterval(3, "12:00:00", "") << "14/12/2026 20:00:00"
            << "15/12/2026 05:00:00";
        // 22:00 plus 2 hours lands exactly on midnight, whose text form is the date alone with no
        // time.
        QTest::newRow("interval ending at midnight")
            << byInterval(0, "12:00:00", "") << "14/12/2026 22:00:00"
            << "15/12/2026";
        // Out-of-range intervals are clamped: -4 takes the first step of 2 hours and 12 takes the
        // last step of 9 hours.
        QTest::newRow("interval below the table takes 2 hours")
            << byInterval(-4, "12:00:00", "") << "14/12/2026 12:00:00"
            << "14/12/2026 14:00:00";
        QTest::newRow("interval above the table takes 9 hours")
            << byInterval(12, "12:00:00", "") << "14/12/2026 12:00:00"
            << "14/12/2026 21:00:00";
        BackUpJob manual = job(weekdays, "12:00:00");
        manual.Manual = kTrue;
        // A manual job's next run is one day after now, at now's time of day.
        QTest::newRow("manual, a day later") << manual << "14/12/2026 10:15:30"
                                             << "15/12/2026 10:15:30";
    }
    void nextRun()
    {
        QFETCH(BackUpJob, j);
        QFETCH(QString, now);
        QFETCH(QString, next);
        // Adding 750 ms shows that the result keeps only whole seconds: 12:00:20.750 plus 2 hours
        // prints as 14:00:20.
        QDateTime moment = at(now).addMSecs(750); // fractions of a second are dropped
        QCOMPARE(CalcProximo(j, moment).toText(), next);
    }

    void state_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("desligar");
        QTest::addColumn<int>("after");
        // CalcIcone maps the state and Desligar as follows: 2 and 4 become 2 when Desligar is 0
        // and 5 otherwise; 5 goes back to 2 when Desligar is 0; 3 stays 3; 1 and 9 give 0.
        QTest::newRow("ran") << 2 << 0 << 2;
        QTest::newRow("first run") << 4 << 0 << 2;
        QTest::newRow("shutdown job") << 4 << 1 << 5;
        // Any nonzero Desligar counts as switched on, including 5.
        QTest::newRow("absent Desligar counts") << 2 << 5 << 5;
        QTest::newRow("shutdown switched off") << 5 << 0 << 2;
        QTest::newRow("manual keeps its hand") << 3 << 1 << 3;
        QTest::newRow("unused state") << 1 << 0 << 0;
        QTest::newRow("unknown state") << 9 << 0 << 0;
    }
    void state()
    {
        QFETCH(int, start);
        QFETCH(int, desligar);
        QFETCH(int, after);
        BackUpJob j;
        j.BIcon = start;
        // Desligar is a 16-bit field, so the int from the data row is narrowed.
        j.Desligar = static_cast<std::int16_t>(desligar);
        QCOMPARE(CalcIcone(j), after);
    }
};

QTEST_APPLESS_MAIN(TestSchedule)
#include "tst_schedule.moc"
