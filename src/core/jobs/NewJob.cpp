#include "core/jobs/NewJob.h"

#include "core/text/Texts.h"

#include <QLocale>

namespace mirtavel {

namespace {

constexpr int kCommentText = 195;
constexpr int kNormalCompression = 2;
constexpr int kErrorsAndWarnings = 1;

QString commentOf(const QDate& date)
{
    QString head;
    try {
        head = ResText(kCommentText);
    } catch (const MissingText&) {
    }
    // The text ends with a blank and a second one stands before the date.
    return head + QLatin1Char(' ') + QLocale::system().toString(date, QLocale::ShortFormat);
}

} // namespace

BackUpJob newJob(const QString& nome, const QDateTime& now)
{
    BackUpJob job;
    job.Nome = nome;
    job.Tipo = 1;
    job.Senha = QLatin1String("");
    job.Destino = QLatin1String("");
    job.Comentario = commentOf(now.date());
    job.ZIPLevel = kNormalCompression;
    job.Desligar = 0;
    job.BIcon = kStateNotRunYet;
    job.LastSitua = kFalse;
    job.LOGLevel = kErrorsAndWarnings;
    job.Manual = kFalse;
    job.ScheduleType = kFalse;
    job.ScheduleInterval = 0;
    job.Hora = SerialDateTime::fromTimeOfDay(QTime(12, 0));
    job.Proximo = SerialDateTime::fromDateTime(now);
    job.Versions = 0;
    // A new copy job copies only what changed since its last run.
    job.SoAlterados = kTrue;
    for (int day = 2; day <= 6; ++day)
        job.weekdayFlag(day) = kTrue;
    for (int i = 0; i < kSlotCount; ++i) {
        job.Local[i] = QLatin1String("");
        job.LocalTipo[i] = QLatin1String("");
        job.LocalEX[i] = QLatin1String("");
    }
    return job;
}

} // namespace mirtavel
