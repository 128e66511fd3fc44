/*
 * Turns job files into grid rows. loadJobRows reads each listed file through JobFiles and hands
 * each readable job to rowOf, which fills the twelve column texts. A file that cannot be read
 * still gets a row of its own, carrying the reason.
 */
#include "gui/main/JobRows.h"

#include "core/jobs/JobFile.h"
#include "core/jobs/JobName.h"
#include "core/text/QuotedValue.h"
#include "gui/widgets/WindowTexts.h"

namespace mirtavel::gui {

QString MarcaV(Flag flag)
{
    return flag == kTrue ? QStringLiteral("V") : QString();
}

JobRow rowOf(const BackUpJob& job, const QString& fileName)
{
    JobRow row;
    row.fileName = fileName;
    row.nome = jobNameOfFile(fileName);
    row.bicon = job.BIcon;
    QString shown = job.Nome;
    // When the Nome inside the file disagrees with the file's name, both are shown and a note
    // tells the user; commands still use the file's base name held in row.nome.
    if (!nomeMismatchText(job.Nome, fileName).isEmpty()) {
        shown = QStringLiteral("%1 [%2]").arg(job.Nome, fileName);
        row.note = windowText(WindowText::NomeNotFileName).arg(quotedValue(job.Nome), fileName);
    }
    row.cells << shown << (job.Manual ? QStringLiteral("Man.") : QStringLiteral("Aut."))
              << job.Ultimo.toText() << job.Proximo.toText()
              << job.Hora.time().toString(QStringLiteral("HH:mm"));
    // Weekday numbers 1 to 7 fill the seven weekday columns in order, after the time column.
    for (int weekday = 1; weekday <= 7; ++weekday)
        row.cells << MarcaV(job.weekdayFlag(weekday));
    return row;
}

std::vector<JobRow> loadJobRows(const JobFiles& files)
{
    std::vector<JobRow> rows;
    const QStringList names = files.list();
    rows.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& fileName : names) {
        const JobReadResult read = files.ReadBK(fileName);
        JobRow row;
        if (read) {
            row = rowOf(*read.job, fileName);
        } else {
            row.nome = jobNameOfFile(fileName);
            row.bicon = kStateMediaFailed;
            // Twelve cells are kept even here, the name plus eleven empty texts, so every row
            // fills every column.
            row.cells << row.nome;
            for (int i = 1; i < 12; ++i)
                row.cells << QString();
            row.problem = read.error.message();
        }
        row.fileName = fileName;
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace mirtavel::gui
