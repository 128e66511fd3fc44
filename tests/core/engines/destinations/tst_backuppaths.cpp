/*
 * Tests the helpers that turn source and destination strings into backup paths and names. They
 * cover the extension and folder parts of a mask and the table of excluded extensions. They also
 * cover shortened status text, mirror folders, zip entry names, zip archive names from an hour or
 * a clock, and the documents folder read from XDG settings. The rest cover folder creation and
 * destination names versioned by weekday or day of the month. Most tests are table-driven. Those
 * that change an environment variable unset or change it again at the end, and TimeLocale puts
 * LC_TIME back when it goes out of scope.
 */
#include "core/engines/destinations/Destinations.h"
#include "core/engines/destinations/MirrorPaths.h"
#include "core/engines/sources/EngineContext.h"
#include "core/engines/sources/Excecoes.h"
#include "core/engines/sources/Masks.h"
#include "core/platform/UserFolders.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <string>

using namespace mirtavel;

// Sets LC_TIME for one test and puts the old one back.
class TimeLocale
{
public:
    // setlocale with a null name only queries the current setting. The text is copied into a
    // std::string at once, because a later setlocale call may overwrite the string it returned.
    explicit TimeLocale(const char* name) : m_old(std::setlocale(LC_TIME, nullptr))
    {
        // If the locale is not installed, setlocale returns null, LC_TIME stays as it was, and
        // ok() reports false.
        m_ok = std::setlocale(LC_TIME, name) != nullptr;
    }
    ~TimeLocale() { std::setlocale(LC_TIME, m_old.c_str()); }
    bool ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok = false;
};

class TestBackUpPaths : public QObject
{
    Q_OBJECT

private slots:
    // MaskExt takes the text after the first dot, upper-cased, with blanks removed and at most six
    // characters. "report.html5xyz" gives "HTML5X", and "/home/u/rel.2/d.doc" gives "2/D.DO"
    // because the first dot is in a folder name.
    void maskExt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ext");
        QTest::newRow("entry") << QStringLiteral("C:\\Docs\\*.doc") << QStringLiteral("DOC");
        QTest::newRow("two dots") << QStringLiteral("a.tar.gz") << QStringLiteral("TAR.GZ");
        QTest::newRow("six at most")
            << QStringLiteral("report.html5xyz") << QStringLiteral("HTML5X");
        QTest::newRow("no dot") << QStringLiteral("Makefile") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blanks removed") << QStringLiteral("a. tm ") << QStringLiteral("TM");
        QTest::newRow("dot in a folder")
            << QStringLiteral("/home/u/rel.2/d.doc") << QStringLiteral("2/D.DO");
    }
    void maskExt()
    {
        QFETCH(QString, text);
        QFETCH(QString, ext);
        QCOMPARE(MaskExt(text), ext);
    }

    // The folder runs up to the last separator. A path without a mask gains a trailing separator
    // in its own style, so "/home/u" gives "/home/u/".
    void maskFolder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folder");
        QTest::newRow("windows") << QStringLiteral("C:\\Docs\\*.doc")
                                 << QStringLiteral("C:\\Docs\\");
        QTest::newRow("posix") << QStringLiteral("/home/u/*.doc") << QStringLiteral("/home/u/");
        QTest::newRow("no star posix") << QStringLiteral("/home/u") << QStringLiteral("/home/u/");
        QTest::newRow("no star windows")
            << QStringLiteral("C:\\Docs") << QStringLiteral("C:\\Docs\\");
        QTest::newRow("empty") << QString() << QString();
    }
    void maskFolder()
    {
        QFETCH(QString, text);
        QFETCH(QString, folder);
        QCOMPARE(MaskFolder(text), folder);
    }

    // Entries match the whole extension after a dot, ignoring case, so "x.tmpl" and "notes.xtmp"
    // do not match. A name with no dot, or only the bare word, never matches, while ".tmp" does.
    // Entries may be lower case, have a leading dot, or be a trimmed "*." mask, and "tar.gz"
    // matches a two-part extension.
    void exceptions_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("excluded");
        const QStringList tmp{QStringLiteral("TMP")};
        QTest::newRow("lower case file") << tmp << QStringLiteral("x.tmp") << true;
        QTest::newRow("upper case file") << tmp << QStringLiteral("x.TMP") << true;
        QTest::newRow("longer extension") << tmp << QStringLiteral("x.tmpl") << false;
        QTest::newRow("no extension") << tmp << QStringLiteral("TMP") << false;
        QTest::newRow("dots before") << tmp << QStringLiteral("notes.v2.tmp") << true;
        QTest::newRow("hidden file") << tmp << QStringLiteral(".hidden.tmp") << true;
        QTest::newRow("letters not after a dot") << tmp << QStringLiteral("notes.xtmp") << false;
        QTest::newRow("letters ending a name") << tmp << QStringLiteral("atmp") << false;
        QTest::newRow("name is only the extension") << tmp << QStringLiteral("tmp") << false;
        QTest::newRow("hidden file named as the extension")
            << tmp << QStringLiteral(".tmp") << true;
        QTest::newRow("written lower case")
            << QStringList{QStringLiteral("tmp")} << QStringLiteral("a.TMP") << true;
        QTest::newRow("written with a dot")
            << QStringList{QStringLiteral(".tmp")} << QStringLiteral("a.tmp") << true;
        QTest::newRow("written as a mask")
            << QStringList{QStringLiteral(" *.tmp ")} << QStringLiteral("a.tmp") << true;
        QTest::newRow("one letter")
            << QStringList{QStringLiteral("C")} << QStringLiteral("a.c") << true;
        QTest::newRow("four letters whole")
            << QStringList{QStringLiteral("TMPL")} << QStringLiteral("a.tmp") << false;
        QTest::newRow("two parts")
            << QStringList{QStringLiteral("tar.gz")} << QStringLiteral("a.TAR.GZ") << true;
        QTest::newRow("second slot") << QStringList{QStringLiteral("BAK"), QStringLiteral("TMP")}
                                     << QStringLiteral("a.tmp") << true;
        QTest::newRow("after a blank slot")
            << QStringList{QString(), QStringLiteral("TMP")} << QStringLiteral("a.tmp") << true;
        QTest::newRow("none") << QStringList{} << QStringLiteral("a.tmp") << false;
    }
    void exceptions()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, file);
        QFETCH(bool, excluded);
        BackUpJob job;
        for (int i = 0; i < entries.size(); ++i)
            job.LocalEX[static_cast<std::size_t>(i)] = entries.at(i);
        const Excecoes table = Excecoes::fromJob(job);
        // At most two entries are filled in any row, so slot 19 stays empty.
        QCOMPARE(table.slot(19), QString());
        // inForce is checked first, so the row with no entries must come out as not excluded.
        QCOMPARE(table.inForce() && table.excludes(file), excluded);
    }

    void entryExtension_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("ext");
        QTest::newRow("posix") << QStringLiteral("/docs/*.txt") << QStringLiteral("TXT");
        QTest::newRow("dot in the folder")
            << QStringLiteral("/docs/rel.2/*.txt") << QStringLiteral("TXT");
        QTest::newRow("two parts") << QStringLiteral("/a/*.tar.gz") << QStringLiteral("TAR.GZ");
        QTest::newRow("long") << QStringLiteral("/a/*.markdown") << QStringLiteral("MARKDOWN");
        QTest::newRow("windows") << QStringLiteral("C:\\Docs\\*.doc") << QStringLiteral("DOC");
        QTest::newRow("no mask") << QStringLiteral("/docs") << QString();
        QTest::newRow("star alone") << QStringLiteral("/docs/*") << QString();
    }
    void entryExtension()
    {
        QFETCH(QString, entry);
        QFETCH(QString, ext);
        QCOMPARE(mirtavel::entryExtension(entry), ext);
    }

    void statusText_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        // A 30-character path is kept whole. A longer one keeps its first 3 and last 27 characters
        // with "..." between them: "/ho" + "..." + "ts/Projects/2026/report.odt", which is 33 in
        // all.
        QTest::newRow("30 kept") << QString(30, QLatin1Char('a')) << QString(30, QLatin1Char('a'));
        QTest::newRow("long cut to 33")
            << QStringLiteral("/home/user/Documents/Projects/2026/report.odt")
            << QStringLiteral("/ho...ts/Projects/2026/report.odt");
    }
    void statusText()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        QCOMPARE(mirtavel::statusText(path), shown);
        QVERIFY(mirtavel::statusText(path).size() <= 33);
    }

    // A drive letter becomes "Drive_" plus the letter in its own case, and a "\\" or "//" share
    // becomes "LAN". A POSIX path goes under "Root". MirrorFolder keeps Windows backslashes,
    // ZipEntryName always uses '/', and a backslash inside a POSIX name is not a separator.
    void mirrorFolder_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("entry");
        QTest::newRow("drive") << QStringLiteral("C:\\Docs\\Cartas\\a.doc")
                               << QStringLiteral("Drive_C\\Docs\\Cartas\\")
                               << QStringLiteral("Drive_C/Docs/Cartas/a.doc");
        QTest::newRow("drive root") << QStringLiteral("c:\\a.doc") << QStringLiteral("Drive_c\\")
                                    << QStringLiteral("Drive_c/a.doc");
        QTest::newRow("lan") << QStringLiteral("\\\\srv\\dados\\fotos\\a.jpg")
                             << QStringLiteral("LAN\\srv\\dados\\fotos\\")
                             << QStringLiteral("LAN/srv/dados/fotos/a.jpg");
        QTest::newRow("posix") << QStringLiteral("/home/u/Docs/a.doc")
                               << QStringLiteral("Root/home/u/Docs/")
                               << QStringLiteral("Root/home/u/Docs/a.doc");
        QTest::newRow("posix root")
            << QStringLiteral("/a.doc") << QStringLiteral("Root/") << QStringLiteral("Root/a.doc");
        QTest::newRow("posix share")
            << QStringLiteral("//srv/dados/a.txt") << QStringLiteral("LAN/srv/dados/")
            << QStringLiteral("LAN/srv/dados/a.txt");
        QTest::newRow("posix name with backslash")
            << QStringLiteral("/home/u/a\\b.txt") << QStringLiteral("Root/home/u/")
            << QStringLiteral("Root/home/u/a\\b.txt");
    }
    void mirrorFolder()
    {
        QFETCH(QString, file);
        QFETCH(QString, folder);
        QFETCH(QString, entry);
        QCOMPARE(MirrorFolder(file), folder);
        QCOMPARE(ZipEntryName(file), entry);
    }

    // A destino containing a dot anywhere is taken as the archive name as it is. Otherwise
    // "BackUp<hour>.ZIP" is added after a separator in the path's own style. An empty destino uses
    // the folder given as the third argument.
    void zipFileName_data()
    {
        QTest::addColumn<QString>("destino");
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("archive");
        QTest::newRow("drive") << QStringLiteral("E:\\bk") << 9
                               << QStringLiteral("E:\\bk\\BackUp9.ZIP");
        QTest::newRow("drive slash")
            << QStringLiteral("E:\\bk\\") << 23 << QStringLiteral("E:\\bk\\BackUp23.ZIP");
        QTest::newRow("dot anywhere")
            << QStringLiteral("E:\\my.bk") << 3 << QStringLiteral("E:\\my.bk");
        QTest::newRow("posix") << QStringLiteral("/srv/bk") << 0
                               << QStringLiteral("/srv/bk/BackUp0.ZIP");
        QTest::newRow("posix slash")
            << QStringLiteral("/srv/bk/") << 14 << QStringLiteral("/srv/bk/BackUp14.ZIP");
        QTest::newRow("empty") << QString() << 7 << QStringLiteral("/home/u/Docs/BackUp7.ZIP");
    }
    void zipFileName()
    {
        QFETCH(QString, destino);
        QFETCH(int, hour);
        QFETCH(QString, archive);
        QCOMPARE(ZipFileName(destino, hour, QStringLiteral("/home/u/Docs")), archive);
    }

    void zipFileNameFromClock()
    {
        // The documents folder ends with a slash, yet the expected name has no doubled slash. The
        // hour 21 comes from the fixed clock.
        qputenv("XDG_DOCUMENTS_DIR", "/data/papers/");
        const FixedClock clock(QDateTime(QDate(2026, 1, 5), QTime(21, 59)));
        QCOMPARE(ZipFileName(QString(), clock), QStringLiteral("/data/papers/BackUp21.ZIP"));
        qunsetenv("XDG_DOCUMENTS_DIR");
    }

    void documentsFolderFromUserDirs()
    {
        QTemporaryDir config;
        QFile dirs(config.filePath(QStringLiteral("user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        // Writes a user-dirs.dirs file holding a comment and two entries. The expected result
        // shows $HOME expanded to the home path and the non-ASCII folder name kept.
        dirs.write(
            "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papéis\"\n");
        dirs.close();
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        QCOMPARE(documentsFolder(), QDir::homePath() + QStringLiteral("/Papéis"));
        // Pointing XDG_CONFIG_HOME at a folder that does not exist makes documentsFolder fall back
        // to the home path plus "/Documents".
        qputenv("XDG_CONFIG_HOME", config.filePath(QStringLiteral("none")).toUtf8());
        QCOMPARE(documentsFolder(), QDir::homePath() + QStringLiteral("/Documents"));
        qunsetenv("XDG_CONFIG_HOME");
    }

    void makeFolders()
    {
        QTemporaryDir dir;
        const QString kept = dir.filePath(QStringLiteral("bk/Root/keep.txt"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("bk/Root"))));
        QFile marker(kept);
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        // Creates every missing folder down a path with a trailing slash. The file already in
        // bk/Root must survive.
        MakeFolders(dir.filePath(QStringLiteral("bk/Root/home/u/Cartas/")));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("bk/Root/home/u/Cartas"))).isDir());
        QVERIFY(QFile::exists(kept));
        MakeFolders(QStringLiteral("E:\\bk\\Drive_C\\")); // no drive letters here: nothing made
        QVERIFY(!QFile::exists(QStringLiteral("E:\\bk\\Drive_C\\")));
    }

    // A versions value of 1 names the version after the weekday in the current LC_TIME locale, 2
    // after the day of the month, and any other value leaves destino as given. A folder with a
    // trailing separator gets "_<name>" before it, and a zip gets "_<name>" before an extension
    // that is upper-cased to ".ZIP".
    void versions_data()
    {
        QTest::addColumn<QString>("destino");
        QTest::addColumn<int>("versions");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("versioned");
        const QDate monday(2026, 3, 9);
        QTest::newRow("weekday folder")
            << QStringLiteral("E:\\bk\\") << 1 << monday << QStringLiteral("E:\\bk_segunda\\");
        QTest::newRow("weekday plain")
            << QStringLiteral("E:\\bk") << 1 << monday << QStringLiteral("E:\\bk2");
        QTest::newRow("weekday zip") << QStringLiteral("/bk/dados.zip") << 1 << QDate(2026, 3, 14)
                                     << QStringLiteral("/bk/dados_sábado.ZIP");
        QTest::newRow("weekday posix folder")
            << QStringLiteral("/bk/") << 1 << QDate(2026, 3, 8) << QStringLiteral("/bk_domingo/");
        QTest::newRow("day zip") << QStringLiteral("E:\\bk\\dados.Zip") << 2 << QDate(2026, 3, 9)
                                 << QStringLiteral("E:\\bk\\dados_9.ZIP");
        QTest::newRow("day folder")
            << QStringLiteral("/bk/") << 2 << QDate(2026, 3, 15) << QStringLiteral("/bk_15/");
        QTest::newRow("day plain")
            << QStringLiteral("/bk") << 2 << QDate(2026, 3, 15) << QStringLiteral("/bk15");
        QTest::newRow("no versions")
            << QStringLiteral("/bk") << 0 << monday << QStringLiteral("/bk");
        QTest::newRow("other value")
            << QStringLiteral("/bk") << 3 << monday << QStringLiteral("/bk");
    }
    void versions()
    {
        QFETCH(QString, destino);
        QFETCH(int, versions);
        QFETCH(QDate, date);
        QFETCH(QString, versioned);
        // Debian's glibc names the weekdays "segunda", "terça", ... without "-feira".
        const TimeLocale portuguese("pt_BR.UTF-8");
        // The test is skipped rather than failed when the locale cannot be set, since the expected
        // names are Portuguese.
        if (!portuguese.ok())
            QSKIP("pt_BR.UTF-8 is not generated (scripts/setup makes it)");
        QCOMPARE(versionedDestino(destino, versions, date), versioned);
    }

    void weekdayInCLocale()
    {
        const TimeLocale c("C");
        // In the C locale weekday names are English, and 10 March 2026 is a Tuesday.
        QCOMPARE(weekdayName(QDate(2026, 3, 10)), QStringLiteral("Tuesday"));
    }
};

QTEST_APPLESS_MAIN(TestBackUpPaths)
#include "tst_backuppaths.moc"
