#include "ini/IniDocument.h"

#include <QTest>

using namespace mirtavel;

class TestIniDocument : public QObject
{
    Q_OBJECT

private slots:
    void readsWithoutRegardToCase()
    {
        const auto doc = IniDocument::fromText(QStringLiteral("[geral]\nNOME = Docs \n"));
        QCOMPARE(doc.value(QStringLiteral("Geral"), QStringLiteral("Nome")),
                 QStringLiteral("Docs"));
        QCOMPARE(doc.rawValue(QStringLiteral("GERAL"), QStringLiteral("nome")),
                 QStringLiteral(" Docs "));
        QVERIFY(!doc.value(QStringLiteral("Geral"), QStringLiteral("Tipo")));
        QVERIFY(!doc.value(QStringLiteral("LOG"), QStringLiteral("Nome")));
    }

    void readForm_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("value");
        QTest::newRow("blanks") << "  a b  "
                                << "a b";
        QTest::newRow("double quotes") << "\"a b\""
                                       << "a b";
        QTest::newRow("single quotes") << " 'x' "
                                       << "x";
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
        auto doc = IniDocument::fromText(QStringLiteral("[A]\nk=1\nk=2\n[a]\nk=3\n"));
        QCOMPARE(doc.value(QStringLiteral("A"), QStringLiteral("k")), QStringLiteral("1"));
        doc.setValue(QStringLiteral("a"), QStringLiteral("K"), QStringLiteral("9"));
        QCOMPARE(doc.toText(), QStringLiteral("[A]\r\nK=9\r\nk=2\r\n[a]\r\nk=3\r\n"));
    }
};

QTEST_APPLESS_MAIN(TestIniDocument)
#include "tst_inidocument.moc"
