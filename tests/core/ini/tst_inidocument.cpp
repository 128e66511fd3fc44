/*
 * Tests IniDocument: reading sections and keys without regard to case, unquoting values through
 * readForm, and editing with setValue and removeKey. It also covers how toText writes the result
 * and how editKeepingLines applies an edit to raw bytes. The edit tests compare exact bytes,
 * including line ends, byte order marks and the file's encoding.
 */
#include "core/ini/IniDocument.h"
#include "core/ini/IniLineEdit.h"

#include <QTest>

using namespace mirtavel;

class TestIniDocument : public QObject
{
    Q_OBJECT

private slots:
    void readsWithoutRegardToCase()
    {
        // Section and key are matched in any case. value() trims blanks, while rawValue() returns
        // the text after the equals sign as it stands.
        const auto doc = IniDocument::fromText(QStringLiteral("[geral]\nNOME = Docs \n"));
        QCOMPARE(doc.value(QStringLiteral("Geral"), QStringLiteral("Nome")),
                 QStringLiteral("Docs"));
        QCOMPARE(doc.rawValue(QStringLiteral("GERAL"), QStringLiteral("nome")),
                 QStringLiteral(" Docs "));
        // A missing key or a missing section gives an empty result, not an empty string.
        QVERIFY(!doc.value(QStringLiteral("Geral"), QStringLiteral("Tipo")));
        QVERIFY(!doc.value(QStringLiteral("LOG"), QStringLiteral("Nome")));
    }

    void readForm_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("value");
        // Outer blanks are dropped first, then one matching pair of quotes of either kind. Blanks
        // inside the quotes are kept.
        QTest::newRow("blanks") << "  a b  "
                                << "a b";
        QTest::newRow("double quotes") << "\"a b\""
                                       << "a b";
        QTest::newRow("single quotes") << " 'x' "
                                       << "x";
        // Quotes that do not pair up, or a lone quote, are left in place.
        QTest::newRow("unmatched quotes kept") << "\"x'"
                                               << "\"x'";
        QTest::newRow("one quote kept") << "\""
                                        << "\"";
        QTest::newRow("inner blanks of quotes kept") << "\" x \""
                                                     << " x ";
    }
    void readForm()
    {
        QFETCH(QString, raw);
        QFETCH(QString, value);
        QCOMPARE(IniDocument::readForm(raw), value);
    }

    void writesInPlaceAndKeepsForeignLines()
    {
        // Shows in-place editing. The existing key is rewritten in the caller's case. A new key is
        // added after the section's last key, above its blank line. A new section is added at the
        // end. removeKey finds "x" through a different case. toText writes every line with CR LF.
        auto doc = IniDocument::fromText(
            QStringLiteral("; kept\n[Geral]\nnome=old\nmine=1\n\n[Other]\nx=y\n"));
        doc.setValue(QStringLiteral("Geral"), QStringLiteral("Nome"), QStringLiteral("new"));
        doc.setValue(QStringLiteral("Geral"), QStringLiteral("Tipo"), QStringLiteral("0"));
        doc.setValue(QStringLiteral("Dias"), QStringLiteral("Dom"), QStringLiteral("True"));
        doc.removeKey(QStringLiteral("other"), QStringLiteral("X"));
        QCOMPARE(doc.toText(),
                 QStringLiteral("; kept\r\n[Geral]\r\nNome=new\r\nmine=1\r\nTipo=0\r\n\r\n"
                                "[Other]\r\n[Dias]\r\nDom=True\r\n"));
    }

    void firstOfDuplicatesWins()
    {
        // The sections [A] and [a] are the same section, so the first k is read and rewritten. The
        // later duplicates are kept as they were.
        auto doc = IniDocument::fromText(QStringLiteral("[A]\nk=1\nk=2\n[a]\nk=3\n"));
        QCOMPARE(doc.value(QStringLiteral("A"), QStringLiteral("k")), QStringLiteral("1"));
        doc.setValue(QStringLiteral("a"), QStringLiteral("K"), QStringLiteral("9"));
        QCOMPARE(doc.toText(), QStringLiteral("[A]\r\nK=9\r\nk=2\r\n[a]\r\nk=3\r\n"));
    }
    // Only the lines an edit changes differ; every other one keeps its bytes,
    // its line end and its encoding.
    void editKeepsOtherLinesByteForByte_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // a null value removes the key
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("replaced in place, CR LF")
            << QByteArray("; by hand\r\n[Geral]\r\nextra = kept \r\nc = 0 ; old\r\nNome=J\r\n")
            << "C"
            << "1" << QByteArray("; by hand\r\n[Geral]\r\nextra = kept \r\nC=1\r\nNome=J\r\n");
        // Each line keeps its own LF, CR LF or lone CR. The edited line keeps its old line end.
        QTest::newRow("line ends of their own") << QByteArray("[Geral]\nA=1\r\nC=0\rB=2\n") << "C"
                                                << "1" << QByteArray("[Geral]\nA=1\r\nC=1\rB=2\n");
        QTest::newRow("added above blank lines")
            << QByteArray("[Geral]\nA=1\n\n[Other]\nB=2\n") << "C"
            << "3" << QByteArray("[Geral]\nA=1\nC=3\n\n[Other]\nB=2\n");
        // A file without a final line end gets the new key on a line of its own, still without a
        // final line end.
        QTest::newRow("added to a file ending mid-line") << QByteArray("[Geral]\nA=1") << "C"
                                                         << "3" << QByteArray("[Geral]\nA=1\nC=3");
        QTest::newRow("removed from a file ending mid-line")
            << QByteArray("[Geral]\r\nA=1\r\nC=3") << "C" << QString()
            << QByteArray("[Geral]\r\nA=1\r\n");
        // Every line of the key in the section is removed, not only the first, so no later
        // duplicate takes its place.
        QTest::newRow("removed with its duplicates, which would be read instead")
            << QByteArray("[Geral]\r\nC=\r\nA=1\r\nc=/elsewhere\r\n") << "C" << QString()
            << QByteArray("[Geral]\r\nA=1\r\n");
        // A new section follows the file's LF line ends, while an empty file gets CR LF.
        QTest::newRow("section added") << QByteArray("; only a comment\n") << "C"
                                       << "3" << QByteArray("; only a comment\n[Geral]\nC=3\n");
        QTest::newRow("empty file") << QByteArray() << "C"
                                    << "3" << QByteArray("[Geral]\r\nC=3\r\n");
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[Geral]\nC=1\n") << "C"
                                         << "2" << QByteArray("\xEF\xBB\xBF[Geral]\nC=2\n");
        // The new value fits the file's legacy encoding, so the file stays in it. Where the value
        // does not fit, the next row expects the whole file, other lines included, to be written
        // as UTF-8.
        QTest::newRow("Windows-1252 stays")
            << QByteArray("[Geral]\r\nComentario=caf\xE9\r\nC=1\r\n") << "C"
            << "ação" << QByteArray("[Geral]\r\nComentario=caf\xE9\r\nC=a\xE7\xE3o\r\n");
        QTest::newRow("Windows-1252 that cannot hold the value turns UTF-8")
            << QByteArray("[Geral]\r\nComentario=caf\xE9\r\nC=1\r\n") << "C"
            << "→" << QByteArray("[Geral]\r\nComentario=caf\xC3\xA9\r\nC=\xE2\x86\x92\r\n");
    }
    void editKeepsOtherLinesByteForByte()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        // editKeepingLines hands the document to the function and returns the bytes with only the
        // edited lines changed.
        const QByteArray edited = editKeepingLines(before, [&](IniDocument& doc) {
            if (value.isNull())
                doc.removeKey(QStringLiteral("Geral"), key);
            else
                doc.setValue(QStringLiteral("Geral"), key, value);
        });
        QCOMPARE(edited, after);
    }
};

QTEST_APPLESS_MAIN(TestIniDocument)
#include "tst_inidocument.moc"
