/*
 * Checks that a file name turned from its native bytes into a QString and back gives exactly those
 * bytes, and that holdsRawBytes is true only for names whose bytes are not valid UTF-8. Valid
 * names must also equal plain UTF-8 decoding, so ordinary names look as any Qt code would show
 * them.
 */
#include "core/platform/NativeName.h"

#include <QTest>

using namespace mirtavel;

class TestNativeName : public QObject
{
    Q_OBJECT

private slots:
    // Every name comes back as the same bytes; only those that are not UTF-8
    // say so.
    void namesKeepTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("raw");
        QTest::newRow("ascii") << QByteArray("notes.txt") << false;
        QTest::newRow("utf-8") << QByteArray("r\xc3\xa9sum\xc3\xa9") << false;
        // A valid character whose UTF-16 form could be mistaken for escaped bytes, yet it must not
        // be flagged raw.
        QTest::newRow("outside the basic plane, low half in the escape range")
            << QByteArray("\xf0\x9f\x82\x80.txt") << false;
        QTest::newRow("latin-1") << QByteArray("r\xe9sum\xe9.txt") << true;
        QTest::newRow("sequence cut short") << QByteArray("a\xc3") << true;
        QTest::newRow("lone continuation byte") << QByteArray("\x80x") << true;
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << true;
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xb2\x80") << true;
        QTest::newRow("past the last code point") << QByteArray("\xf4\x90\x80\x80") << true;
        QTest::newRow("raw byte after a character outside the basic plane")
            << QByteArray("\xf0\x9f\x82\x80\xff") << true;
    }
    void namesKeepTheirBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, raw);
        // nameFromNative must be undone by nativeName for every row, valid UTF-8 or not.
        const QString name = nameFromNative(bytes);
        QCOMPARE(nativeName(name), bytes);
        QCOMPARE(holdsRawBytes(name), raw);
        // Raw rows are not compared with fromUtf8, whose decoding replaces the invalid bytes and
        // so cannot give them back.
        if (!raw)
            QCOMPARE(name, QString::fromUtf8(bytes));
    }
};

QTEST_GUILESS_MAIN(TestNativeName)
#include "tst_nativename.moc"
