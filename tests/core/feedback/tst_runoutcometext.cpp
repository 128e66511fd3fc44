/*
 * Checks runSummaryLine, which turns a RunOutcome and a language code into one line of text. The
 * line gives the state of the run, the files and bytes saved, the unchanged and left-out counts,
 * and the time taken. Each data row sets a few outcome fields and gives the exact text expected in
 * English or Portuguese.
 */
#include "core/feedback/RunOutcomeText.h"
#include "core/text/Texts.h"

#include <QTest>

// Registers RunOutcome with the meta-type system, so it can be used as a QTest data column.
Q_DECLARE_METATYPE(mirtavel::RunOutcome)

using namespace mirtavel;

namespace {

// Marks the run as due and sets the saved counts and the duration; every other field keeps its
// default.
RunOutcome outcome(std::int64_t files, std::int64_t bytes, std::int64_t milliseconds)
{
    RunOutcome o;
    o.due = true;
    o.filesSaved = files;
    o.bytesSaved = bytes;
    o.milliseconds = milliseconds;
    return o;
}

} // namespace

class TestRunOutcomeText : public QObject
{
    Q_OBJECT

private slots:
    void summaryLine_data()
    {
        QTest::addColumn<RunOutcome>("run");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("line");

        // 240 ms is shown as 0.2 s, and 16 bytes as "16 Bytes".
        QTest::newRow("clean") << outcome(3, 16, 240) << int(kEnglish)
                               << "done; saved 3 files (16 Bytes); took 0.2 s";
        QTest::newRow("one file, Portuguese")
            << outcome(1, 5, 12000) << int(kPortuguese)
            << "concluído; salvou 1 arquivo (5 Bytes); levou 12 s";

        // 2048 bytes is shown as 2 KB, and 65000 ms as 1 min 5 s. Each non-zero count adds its own
        // clause.
        RunOutcome mixed = outcome(2, 2048, 65000);
        mixed.errors = 1;
        mixed.warnings = 2;
        mixed.filesUnchanged = 7;
        mixed.filesLeftOut = 1;
        QTest::newRow("errors, warnings, unchanged, left out")
            << mixed << int(kEnglish)
            << "done with 1 error and 2 warnings; saved 2 files (2 KB); 7 unchanged; "
               "left out 1 file; took 1 min 5 s";

        // 7260000 ms is 2 h plus 60000 ms, so "2 h 1 min" with no seconds. The failure sentence
        // loses its closing period inside the line.
        RunOutcome failed = outcome(0, 0, 7260000);
        failed.nothingSaved = true;
        failed.failure = "No source could be saved.";
        QTest::newRow("failed, its cause a sentence")
            << failed << int(kEnglish)
            << "failed: No source could be saved; nothing was saved; took 2 h 1 min";

        // No failure text is set, so the line names its own cause for a media failure, in
        // Portuguese.
        RunOutcome media = outcome(0, 0, 60);
        media.mediaFailed = true;
        QTest::newRow("media failed, no cause said") << media << int(kPortuguese)
                                                     << "falhou: o destino não pode receber o "
                                                        "backup; nada foi salvo; levou 0.1 s";

        RunOutcome stopped = outcome(4, 4096, 3000);
        stopped.stopped = true;
        QTest::newRow("stopped after some files")
            << stopped << int(kEnglish)
            << "stopped before the end; it will run again; saved 4 files (4 KB) before it "
               "was stopped; took 3.0 s";

        RunOutcome partly = outcome(5, 10, 100);
        partly.destinationFailed = true;
        partly.failure = "The destination failed: disk full";
        partly.filesLeftOut = 3;
        QTest::newRow("failed after some files")
            << partly << int(kEnglish)
            << "failed: The destination failed: disk full; saved 5 files (10 Bytes) before it "
               "failed; left out 3 files; took 0.1 s";

        // 0 ms is shown as 0.0 s. The byte unit stays "Bytes" even for a count of 1.
        RunOutcome unrecorded = outcome(1, 1, 0);
        unrecorded.saveFailed = true;
        QTest::newRow("not recorded") << unrecorded << int(kEnglish)
                                      << "failed: the run could not be recorded in its job file; "
                                         "saved 1 file (1 Bytes) before it failed; took 0.0 s";
    }
    void summaryLine()
    {
        QFETCH(RunOutcome, run);
        QFETCH(int, language);
        QFETCH(QString, line);
        // The language goes in as a 16-bit code; the column holds it as an int.
        QCOMPARE(runSummaryLine(run, std::int16_t(language)), line);
    }
};

QTEST_GUILESS_MAIN(TestRunOutcomeText)
#include "tst_runoutcometext.moc"
