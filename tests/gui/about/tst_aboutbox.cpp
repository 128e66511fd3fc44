/*
 * Checks the about box and its system-information window in English and in Portuguese. Each data
 * function gives the expected texts for a language, and each test sets that language with
 * setDefaultLang before building an AboutBox over a JobFiles in a temporary folder. The
 * system-information test writes two job files, one whose destination exists and one whose
 * destination does not. It reads the modal window from a zero-delay timer, which takes the report,
 * presses Copy and closes the window so the button click can return. Two more tests cover version
 * formatting and the helpers that find a destination's folder and free space.
 */
#include "JobTexts.h"
#include "TestFiles.h"
#include "core/jobs/JobFile.h"
#include "core/text/Texts.h"
#include "gui/about/AboutBox.h"
#include "gui/about/SystemInfoWindow.h"
#include "gui/about/SystemReport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace mirtavel;
using namespace mirtavel::gui;

class TestAboutBox : public QObject
{
    Q_OBJECT

private slots:
    void namesAndVersionInTheLanguageInForce_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("version");
        QTest::newRow("English") << int(kEnglish) << "About Mirtavel"
                                 << "Automatic BackUp"
                                 << "Version 4.00";
        QTest::newRow("Portuguese")
            << int(kPortuguese) << "Sobre o Mirtavel" << QString::fromUtf8("BackUp automático")
            << QString::fromUtf8("Versão 4.00");
    }
    // Besides the three texts, OK must be the default button, and clicking it must hide the shown
    // box.
    void namesAndVersionInTheLanguageInForce()
    {
        QFETCH(int, language);
        QFETCH(QString, caption);
        QFETCH(QString, title);
        QFETCH(QString, version);
        setDefaultLang(static_cast<std::int16_t>(language));
        QTemporaryDir folder;
        const JobFiles jobs(folder.path());
        AboutBox about(jobs);
        QCOMPARE(about.windowTitle(), caption);
        QCOMPARE(about.titleText(), title);
        QCOMPARE(about.versionText(), version);
        QVERIFY(about.okButton()->isDefault());
        about.show();
        about.okButton()->click();
        QVERIFY(!about.isVisible());
    }

    void versionForm()
    {
        // The three numbers are written one after another behind the dot: 4, 0, 0 gives "4." + "0"
        // + "0", and 4, 1, 12 gives "4." + "1" + "12".
        QCOMPARE(aboutVersion(4, 0, 0), QStringLiteral("4.00"));
        QCOMPARE(aboutVersion(4, 1, 12), QStringLiteral("4.112"));
    }

    void systemInformation_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("free");
        QTest::addColumn<QString>("notFound");
        // Only the localized pieces are listed: the prefix of the operating-system line, the end
        // of a line with free space, and the mark for a destination that is missing.
        QTest::newRow("English") << int(kEnglish) << "Operating system: "
                                 << " free)"
                                 << "(not found)";
        QTest::newRow("Portuguese") << int(kPortuguese) << "Sistema operacional: "
                                    << " livres)" << QString::fromUtf8("(não encontrado)");
    }
    // System Info: program, Qt, system, kernel, session and the room at each
    // job's destination, copied whole by Copy.
    void systemInformation()
    {
        QFETCH(int, language);
        QFETCH(QString, system);
        QFETCH(QString, free);
        QFETCH(QString, notFound);
        setDefaultLang(static_cast<std::int16_t>(language));
        QTemporaryDir folder;
        const QString dest = folder.filePath(QStringLiteral("dest"));
        QVERIFY(QDir().mkpath(dest));
        const JobFiles jobs(folder.path());
        JobText docs(QStringLiteral("Docs"));
        // The destination is a folder that exists, so its line reports free space.
        docs.geral = "Destino=" + dest.toUtf8() + "\nDesligar=0\n";
        JobText usb(QStringLiteral("Usb"));
        // This destination does not exist, so its line ends with the "not found" mark instead of a
        // size.
        usb.geral = "Destino=/media/nobody/USB/bk\nDesligar=0\n";
        QVERIFY(writeTestFile(jobs.pathOf(QStringLiteral("Docs.mvj")), docs.text()));
        QVERIFY(writeTestFile(jobs.pathOf(QStringLiteral("Usb.mvj")), usb.text()));

        AboutBox about(jobs);
        QString report;
        QString copied;
        // Queued before the click, it runs once the window is the active modal widget. If that
        // widget is not a SystemInfoWindow it returns, leaving report empty, and the size check
        // below fails.
        QTimer::singleShot(0, this, [&] {
            auto* info = qobject_cast<SystemInfoWindow*>(QApplication::activeModalWidget());
            if (!info)
                return;
            report = info->report();
            info->copyButton()->click();
            copied = QGuiApplication::clipboard()->text();
            info->reject();
        });
        about.systemInfoButton()->click();

        const QStringList lines = report.split(QLatin1Char('\n'));
        QVERIFY2(lines.size() >= 8, qPrintable(report));
        QCOMPARE(lines[0], QStringLiteral("Mirtavel " MIRTAVEL_VERSION));
        QCOMPARE(lines[1], QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));
        QVERIFY(lines[2].startsWith(system));
        QVERIFY(lines[3].contains(QSysInfo::kernelVersion()));
        // The Docs line is "  Docs: <folder> (" followed by the free space, ending with the
        // localized " free)".
        QVERIFY(lines[6].startsWith(QStringLiteral("  Docs: ") + dest + QStringLiteral(" (")));
        QVERIFY2(lines[6].endsWith(free), qPrintable(lines[6]));
        QCOMPARE(lines[7], QStringLiteral("  Usb: /media/nobody/USB/bk ") + notFound);
        // Copy puts the whole report on the clipboard, word for word.
        QCOMPARE(copied, report);
    }

    void destinationFolderOfAnArchive()
    {
        // For an archive (true) the folder is the one holding the file. For a folder destination,
        // blanks around it and the trailing slash are dropped.
        QCOMPARE(destinationFolder(QStringLiteral("/m/bk/Docs.zip"), true),
                 QStringLiteral("/m/bk"));
        QCOMPARE(destinationFolder(QStringLiteral(" /m/bk/ "), false), QStringLiteral("/m/bk"));
        // A folder that does not exist gives no free-space value at all, not zero.
        QVERIFY(
            !roomOf(QStringLiteral("J"), QStringLiteral("/no/such/folder/a.zip"), true).freeBytes);
        QVERIFY(roomOf(QStringLiteral("J"), QDir::tempPath() + QStringLiteral("/a.zip"), true)
                    .freeBytes.value_or(-1) >= 0);
    }
};

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
