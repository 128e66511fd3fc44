/*
 * Table-driven checks of small editor helpers that need no window. TrimNull cuts text at a NUL and
 * trims it, and GetZIPName asks for an archive name through ScriptedDialogs, whose queued save
 * answers stand in for the file dialog. horaFromText reads a time-box text, and
 * sourceHoldingDestination finds the source a destination lies inside.
 */
#include "ScriptedDialogs.h"
#include "core/text/Texts.h"
#include "gui/editor/DestinationCheck.h"
#include "gui/editor/TimeBox.h"
#include "gui/editor/ZipName.h"

#include <QTest>

using namespace mirtavel;
using namespace mirtavel::gui;

class TestEditorHelpers : public QObject
{
    Q_OBJECT

private slots:
    void trimNull_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("empty") << QString() << QString();
        // The text is 17 UTF-16 units with a NUL in the middle. Everything from the NUL on is
        // dropped and the blanks are trimmed, so "  /a b.zip \0rest " becomes "/a b.zip".
        QTest::newRow("blanks and a NUL")
            << QString::fromUtf16(u"  /a b.zip \0rest ", 17) << "/a b.zip";
        QTest::newRow("no NUL") << " /x.zip  "
                                << "/x.zip";
    }
    void trimNull()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(TrimNull(text), trimmed);
    }

    void zipNameAsksInTheDocumentsFolder()
    {
        setDefaultLang(kEnglish);
        ScriptedDialogs dialogs;
        // Two queued answers: a name without an extension gets ".zip" added, and an empty answer,
        // as from Cancel, gives an empty result. unexpected stays empty only if no other dialog
        // was raised.
        dialogs.saves = {"/home/u/Documents/week", QString()};
        QCOMPARE(GetZIPName(dialogs, nullptr, "/home/u/Documents"), "/home/u/Documents/week.zip");
        QCOMPARE(GetZIPName(dialogs, nullptr, "/home/u/Documents"), QString());
        QCOMPARE(dialogs.unexpected, QStringList());
    }

    void timesOfTheTimeBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isTime");
        // Hours must be 0 to 23 with a colon and two minute digits. "24:00", "0730", "7:3", a date
        // and empty text are all refused.
        QTest::newRow("h:mm") << "7:30" << true;
        QTest::newRow("hh:mm") << "23:59" << true;
        QTest::newRow("midnight") << "0:00" << true;
        QTest::newRow("24:00") << "24:00" << false;
        QTest::newRow("four digits") << "0730" << false;
        QTest::newRow("one minute digit") << "7:3" << false;
        QTest::newRow("a date") << "10/03/2026" << false;
        QTest::newRow("empty") << "" << false;
    }
    void timesOfTheTimeBox()
    {
        QFETCH(QString, text);
        QFETCH(bool, isTime);
        QCOMPARE(horaFromText(text).has_value(), isTime);
        // An accepted time carries no date, only the time of day.
        if (isTime)
            QVERIFY(horaFromText(text)->hasZeroDatePart());
    }

    void destinationInsideSources_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("zip");
        QTest::addColumn<QString>("holder");
        QTest::newRow("below a folder") << "/home/u/data/bk/" << false << "/home/u/data";
        QTest::newRow("a folder beside") << "/home/u/database/" << false << "";
        QTest::newRow("archive named below") << "/home/u/data/a.zip" << true << "/home/u/data";
        QTest::newRow("archive folder below") << "/home/u/data/week" << true << "/home/u/data";
        QTest::newRow("under an extension's folder") << "/srv/x/bk" << false << "/srv/x/*.odt";
        QTest::newRow("next to a file") << "/srv/file/" << false << "";
        QTest::newRow("network") << "//srv/share" << false << "";
        // An empty ZIP destination is taken as the documents folder passed last, which is the
        // "/docs" source.
        QTest::newRow("empty ZIP goes to the documents") << "" << true << "/docs";
    }
    // Containment is by whole path components: "/home/u/database/" is not inside "/home/u/data".
    // For a ZIP, both a named archive and a bare name count by the folder they sit in. A "file"
    // source holds nothing, and a "//" network path matches no source.
    void destinationInsideSources()
    {
        QFETCH(QString, destination);
        QFETCH(bool, zip);
        QFETCH(QString, holder);
        const QList<SourceEntry> sources{{"/home/u/data", "folder"},
                                         {"/srv/x/*.odt", "ext"},
                                         {"/srv/file", "file"},
                                         {"/docs", "folder"}};
        QCOMPARE(sourceHoldingDestination(destination, zip, sources, "/docs"), holder);
    }
};

QTEST_GUILESS_MAIN(TestEditorHelpers)
#include "tst_editorhelpers.moc"
