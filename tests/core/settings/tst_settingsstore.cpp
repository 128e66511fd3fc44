/*
 * Tests SettingsStore, which keeps one INI-style file per application name in a folder, and the
 * language setting built on it. find returns an optional value, value falls back to a given
 * default, and setValue and removeValue return an error text that is empty on success. The tests
 * cover round trips of awkward values, private file modes, keeping lines the store did not write,
 * refusing line breaks, turning application names into safe file names, the default folder, and
 * moving the language choice from the "Mirtavel" file into the "mirtavel" file. cleanup runs after
 * each test, so every test starts with no folder and no chosen language.
 */
#include "TestFiles.h"
#include "core/settings/LanguageSetting.h"
#include "core/settings/SettingsStore.h"
#include "core/text/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace mirtavel;

class TestSettingsStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString folder() const { return m_dir.path() + QStringLiteral("/config/mirtavel"); }

    // An empty result stands for both a missing file and an empty one.
    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Returns the permission bits, including the set-id and sticky bits, or -1 when stat fails.
    static int modeOf(const QString& path)
    {
        struct stat info = {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return -1;
        return static_cast<int>(info.st_mode & 07777);
    }

private slots:
    void cleanup()
    {
        // Qt Test calls cleanup after each test function, so no file or language choice leaks into
        // the next test.
        QDir(folder()).removeRecursively();
        setDefaultLang(kLanguageNotChosen);
    }

    void absentKeyGivesTheDefault()
    {
        const SettingsStore store(folder());
        QVERIFY(!store.find(QStringLiteral("App"), QStringLiteral("General"), QStringLiteral("K")));
        QCOMPARE(store.value(QStringLiteral("App"), QStringLiteral("General"), QStringLiteral("K"),
                             QStringLiteral("dflt")),
                 QStringLiteral("dflt"));
        QVERIFY(!QFileInfo::exists(folder())); // reading creates nothing
    }

    void valuesRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringLiteral("smtp.example.com");
        QTest::newRow("empty") << QString();
        // Blanks around a value and enclosing quotes must be kept exactly, not trimmed or unquoted
        // when read back.
        QTest::newRow("blanks around") << QStringLiteral("  Pa ss  ");
        QTest::newRow("enclosing quotes") << QStringLiteral("\"quoted\"");
        QTest::newRow("single quotes") << QStringLiteral("'x'");
        QTest::newRow("one quote") << QStringLiteral("\"");
        QTest::newRow("equals and semicolon") << QStringLiteral("a=b;c");
        QTest::newRow("accents") << QStringLiteral("Senha çãé");
        QTest::newRow("brackets") << QStringLiteral("[General]");
    }
    void valuesRoundTrip()
    {
        QFETCH(QString, value);
        SettingsStore store(folder());
        QCOMPARE(store.setValue(QStringLiteral("App"), QStringLiteral("General"),
                                QStringLiteral("Key"), value),
                 QString());
        QCOMPARE(
            store.find(QStringLiteral("App"), QStringLiteral("General"), QStringLiteral("Key")),
            std::optional<QString>(value));
        // A second key keeps the first one intact.
        QCOMPARE(store.setValue(QStringLiteral("App"), QStringLiteral("General"),
                                QStringLiteral("Other"), QStringLiteral("2")),
                 QString());
        QCOMPARE(store.value(QStringLiteral("App"), QStringLiteral("General"),
                             QStringLiteral("Key"), QStringLiteral("dflt")),
                 value);
    }

    void filesArePrivate()
    {
        SettingsStore store(folder());
        QCOMPARE(store.setValue(QStringLiteral("App"), QStringLiteral("S"), QStringLiteral("K"),
                                QStringLiteral("v")),
                 QString());
        // The file must be readable only by its owner, and the folder created for it must be open
        // only to its owner.
        QCOMPARE(modeOf(store.filePath(QStringLiteral("App"))), 0600);
        QCOMPARE(modeOf(folder()), 0700);
    }

    void foreignLinesAreKept()
    {
        SettingsStore store(folder());
        QDir().mkpath(folder());
        const QString path = store.filePath(QStringLiteral("App"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A hand-written file with a comment, another section and a line without '=' must come out
        // unchanged apart from the one value set, CRLF line ends included.
        file.write("; written by hand\r\n[Other]\r\nKeep=this one\r\n[General]\r\nEmail=old\r\n"
                   "Odd line without equals\r\n");
        file.close();
        QCOMPARE(store.setValue(QStringLiteral("App"), QStringLiteral("General"),
                                QStringLiteral("Email"), QStringLiteral("new@x.org")),
                 QString());
        // Removing a key that is absent succeeds and leaves the file as it was.
        QCOMPARE(store.removeValue(QStringLiteral("App"), QStringLiteral("Other"),
                                   QStringLiteral("Absent")),
                 QString());
        QCOMPARE(readAll(path), QByteArray("; written by hand\r\n[Other]\r\nKeep=this one\r\n"
                                           "[General]\r\nEmail=new@x.org\r\n"
                                           "Odd line without equals\r\n"));
        // Key names match without regard to case: removing "email" removes "Email".
        QCOMPARE(store.removeValue(QStringLiteral("App"), QStringLiteral("General"),
                                   QStringLiteral("email")),
                 QString());
        QVERIFY(
            !store.find(QStringLiteral("App"), QStringLiteral("General"), QStringLiteral("Email")));
    }

    void lineBreaksAreRefused()
    {
        SettingsStore store(folder());
        // A line break in a value or an '=' in a key is refused with an error text.
        QVERIFY(!store
                     .setValue(QStringLiteral("App"), QStringLiteral("S"), QStringLiteral("K"),
                               QStringLiteral("a\r\n[Evil]"))
                     .isEmpty());
        QVERIFY(!store
                     .setValue(QStringLiteral("App"), QStringLiteral("S"), QStringLiteral("K=1"),
                               QStringLiteral("x"))
                     .isEmpty());
        // Refused writes must not even create the file.
        QVERIFY(!QFile::exists(store.filePath(QStringLiteral("App"))));
    }

    void applicationNamesMapToFilesInTheFolder_data()
    {
        QTest::addColumn<QString>("application");
        QTest::addColumn<QString>("fileName");
        // fileNameFor percent-encodes the name as UTF-8 and adds ".ini": a blank becomes %20, and
        // each byte of an accented letter gets its own escape.
        QTest::newRow("accent and blank") << QStringLiteral("BackUp automático")
                                          << QStringLiteral("BackUp%20autom%C3%A1tico.ini");
        QTest::newRow("english title")
            << QStringLiteral("Automatic BackUp") << QStringLiteral("Automatic%20BackUp.ini");
        QTest::newRow("plain") << QStringLiteral("Mirtavel") << QStringLiteral("Mirtavel.ini");
        // Slashes are encoded, and so is a leading dot, so a name cannot point out of the folder.
        QTest::newRow("slash") << QStringLiteral("../../etc/passwd")
                               << QStringLiteral("%2E.%2F..%2Fetc%2Fpasswd.ini");
        // With its first dot encoded, ".." becomes a plain file name.
        QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("%2E..ini");
        // The percent sign itself is encoded, so a name that already looks encoded maps to a
        // different file.
        QTest::newRow("percent") << QStringLiteral("%41") << QStringLiteral("%2541.ini");
        QTest::newRow("backslash and colon")
            << QStringLiteral("C:\\x") << QStringLiteral("C%3A%5Cx.ini");
        // An empty name still gives a non-empty file name, "%" followed by ".ini".
        QTest::newRow("empty") << QString() << QStringLiteral("%.ini");
    }
    void applicationNamesMapToFilesInTheFolder()
    {
        QFETCH(QString, application);
        QFETCH(QString, fileName);
        QCOMPARE(SettingsStore::fileNameFor(application), fileName);
        SettingsStore store(folder());
        QCOMPARE(store.setValue(application, QStringLiteral("S"), QStringLiteral("K"),
                                QStringLiteral("v")),
                 QString());
        // After one write, the folder holds exactly that one file.
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList{fileName});
        QCOMPARE(store.value(application, QStringLiteral("S"), QStringLiteral("K"), QString()),
                 QStringLiteral("v"));
    }

    void overlongNamesStayShortAndDistinct()
    {
        const QString a = QString(300, QLatin1Char('a'));
        const QString b = a + QLatin1Char('b');
        // Overlong names are shortened to at most 210 bytes of UTF-8 but stay distinct, even when
        // two names differ only by one character added at the end.
        QVERIFY(SettingsStore::fileNameFor(a).toUtf8().size() <= 210);
        QVERIFY(SettingsStore::fileNameFor(a) != SettingsStore::fileNameFor(b));
        // 200 accented letters take 400 bytes as UTF-8, so the limit is counted in bytes, not in
        // characters.
        const QString accents = QString(200, QChar(0x00E9));
        QVERIFY(SettingsStore::fileNameFor(accents).toUtf8().size() <= 210);
    }

    void defaultFolderFollowsXdgConfigHome()
    {
        // An absolute XDG_CONFIG_HOME is used as it is, with the program's folder added under it.
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", "/somewhere/cfg");
        QCOMPARE(SettingsStore::defaultFolder(), QStringLiteral("/somewhere/cfg/mirtavel"));
        // A relative value is ignored and the folder falls back to .config in the home folder.
        qputenv("XDG_CONFIG_HOME", "relative/is/ignored");
        QCOMPARE(SettingsStore::defaultFolder(),
                 QDir::homePath() + QStringLiteral("/.config/mirtavel"));
        qputenv("XDG_CONFIG_HOME", saved);
    }

    void languageSetting_data()
    {
        QTest::addColumn<QString>("stored"); // empty: absent
        QTest::addColumn<int>("expected");
        // LC_ALL is forced to a Portuguese locale below, so an absent value or one that is not a
        // number falls back to kPortuguese.
        QTest::newRow("absent follows the locale") << QString() << int(kPortuguese);
        QTest::newRow("english") << QStringLiteral("900") << int(kEnglish);
        QTest::newRow("portuguese") << QStringLiteral("0") << int(kPortuguese);
        // A numeric value outside the two named languages is returned unchanged.
        QTest::newRow("other offset used unchanged") << QStringLiteral("5") << 5;
        QTest::newRow("not a number follows the locale") << QStringLiteral("x") << int(kPortuguese);
    }
    void languageSetting()
    {
        QFETCH(QString, stored);
        QFETCH(int, expected);
        const QByteArray saved = qgetenv("LC_ALL");
        // The locale is set before the store is read, so languageInForce sees it; it is restored
        // right after the check.
        qputenv("LC_ALL", "pt_BR.UTF-8");
        SettingsStore store(folder());
        if (!stored.isEmpty())
            QCOMPARE(store.setValue(QStringLiteral("Mirtavel"), QStringLiteral("Lang"),
                                    QStringLiteral("DefaultLang"), stored),
                     QString());
        QCOMPARE(int(languageInForce(store)), expected);
        qputenv("LC_ALL", saved);
        // storeLanguage writes kEnglish into the "mirtavel" file as DefaultLang=900, whatever was
        // read before.
        QCOMPARE(storeLanguage(store, kEnglish), QString());
        QCOMPARE(readAll(store.filePath(QStringLiteral("mirtavel"))).contains("DefaultLang=900"),
                 true);
        // One file holds the program's choices: the former one is gone.
        QVERIFY(!QFile::exists(store.filePath(QStringLiteral("Mirtavel"))));
        QCOMPARE(int(languageInForce(store)), int(kEnglish));
    }

    // A choice kept in the former file moves to the program's one file, beside
    // what that holds; nothing else of the former file is lost.
    void formerLanguageFileMoves_data()
    {
        QTest::addColumn<QByteArray>("former");
        QTest::addColumn<bool>("formerStays");
        QTest::newRow("the choice alone") << QByteArray("[Lang]\r\nDefaultLang=0\r\n") << false;
        QTest::newRow("with lines of its own")
            << QByteArray("; mine\r\n[Lang]\r\nDefaultLang=0\r\n[Other]\r\nx=1\r\n") << true;
    }
    void formerLanguageFileMoves()
    {
        QFETCH(QByteArray, former);
        QFETCH(bool, formerStays);
        SettingsStore store(folder());
        // A value already in the program's file must survive the move.
        QCOMPARE(store.setValue(QStringLiteral("mirtavel"), QStringLiteral("last"),
                                QStringLiteral("colw1"), QStringLiteral("1500")),
                 QString());
        QVERIFY(writeTestFile(store.filePath(QStringLiteral("Mirtavel")), former));
        // While the former file still holds the choice, storedLanguage reads it from there.
        QCOMPARE(storedLanguage(store), std::optional<std::int16_t>(kPortuguese));

        QCOMPARE(moveFormerLanguageSetting(store), QString());
        QCOMPARE(store.find(QStringLiteral("mirtavel"), QStringLiteral("Lang"),
                            QStringLiteral("DefaultLang")),
                 std::optional<QString>(QStringLiteral("0")));
        QCOMPARE(
            store.find(QStringLiteral("mirtavel"), QStringLiteral("last"), QStringLiteral("colw1")),
            std::optional<QString>(QStringLiteral("1500")));
        // The former file is deleted when the choice was all it held, and otherwise is kept
        // without the choice.
        QCOMPARE(QFile::exists(store.filePath(QStringLiteral("Mirtavel"))), formerStays);
        QVERIFY(!store.find(QStringLiteral("Mirtavel"), QStringLiteral("Lang"),
                            QStringLiteral("DefaultLang")));
        if (formerStays) {
            const QByteArray rest = readAll(store.filePath(QStringLiteral("Mirtavel")));
            QVERIFY2(rest.contains("; mine") && rest.contains("[Other]\r\nx=1"), rest.constData());
        }
        // After the move, the same choice is found in the program's file.
        QCOMPARE(storedLanguage(store), std::optional<std::int16_t>(kPortuguese));
        // Once moved, nothing is left to move.
        QCOMPARE(moveFormerLanguageSetting(store), QString());
        QCOMPARE(storedLanguage(store), std::optional<std::int16_t>(kPortuguese));
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
