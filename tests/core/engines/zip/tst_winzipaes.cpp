#include "core/engines/zip/WinZipAes.h"

#include <QCryptographicHash>
#include <QTest>

using namespace mirtavel;

namespace {

ZipPassword passwordOf(const QByteArray& text)
{
    return ZipPassword(SecretBytes(text.constData(), std::size_t(text.size())));
}

QByteArray bytesOf(const SecretBytes& secret)
{
    return QByteArray(reinterpret_cast<const char*>(secret.data()), qsizetype(secret.size()));
}

} // namespace

class TestWinZipAes : public QObject
{
    Q_OBJECT

private slots:
    // RFC 6070's vectors for PBKDF2-HMAC-SHA1, all but the one of 16,777,216
    // rounds (minutes under the sanitizers). The last row, a password longer
    // than a hash block and the 66 bytes of WinZip's keys, was computed with
    // Python's hashlib.pbkdf2_hmac.
    void derivesKnownKeys_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("rounds");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("1 round") << QByteArray("password") << QByteArray("salt") << 1
                                 << QByteArray("0c60c80f961f0e71f3a9b524af6012062fe037a6");
        QTest::newRow("2 rounds") << QByteArray("password") << QByteArray("salt") << 2
                                  << QByteArray("ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957");
        QTest::newRow("4096 rounds") << QByteArray("password") << QByteArray("salt") << 4096
                                     << QByteArray("4b007901b765489abead49d926f721d065a429c1");
        QTest::newRow("two blocks, long salt")
            << QByteArray("passwordPASSWORDpassword")
            << QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt") << 4096
            << QByteArray("3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
        QTest::newRow("zero bytes inside")
            << QByteArray("pass\0word", 9) << QByteArray("sa\0lt", 5) << 4096
            << QByteArray("56fa6aa75548099dcc37d7f03425e0c3");
        QTest::newRow("password longer than a block")
            << QByteArray("long pass phrase ").repeated(5) << QByteArray("0123456789abcdef") << 1000
            << QByteArray("ead052829a6725130e23774d3f50fc946ecfd1b3e2054c5614a0f1aaba9854b42f59bbd"
                          "3a296e973c26e618a5742574049a06933919dec3c35a730dff960aa0bbcae");
    }
    void derivesKnownKeys()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, rounds);
        QFETCH(QByteArray, expected);
        const int length = int(expected.size() / 2);
        QCOMPARE(bytesOf(passwordOf(password).derive(salt, rounds, length)).toHex(), expected);
    }

    // WinZip AES-256 as the encoder lays it down: salt and verifier, the data
    // in AES-256 counter mode (little-endian counter from 1), then the first
    // 10 bytes of HMAC-SHA1 over the encrypted data. The answers were computed
    // on their own with Python's hashlib and hmac and the cryptography
    // package's AES (PBKDF2 of 1000 rounds into 32 + 32 + 2 bytes, counter
    // blocks encrypted one by one). The data goes in uneven steps, across the
    // encoder's own blocks of key stream. Longer data is compared by its
    // SHA-256.
    void encryptsKnownAnswers_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QByteArray>("verifier");
        QTest::addColumn<QByteArray>("cipher");
        QTest::addColumn<QByteArray>("code");

        const QByteArray counting = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
        QTest::newRow("one sentence")
            << QByteArray("password") << counting
            << QByteArray("The quick brown fox jumps over the lazy dog")
            << QList<int>{1, 15, 17, 10} << QByteArray("256b")
            << QByteArray("dfbcaf7ba944fec02667f6f2d4d256664b0889e9a6ac9e9167bacc9b49c1e8e61e09a497"
                          "a2cc0060c96b30")
            << QByteArray("5f6e226c8ac068ff7f73");
        QTest::newRow("nothing") << QByteArray("password") << counting << QByteArray()
                                 << QList<int>{} << QByteArray("256b") << QByteArray()
                                 << QByteArray("adcc972c1e2f882ae007");
        QByteArray pattern(10000, Qt::Uninitialized);
        for (int i = 0; i < pattern.size(); ++i)
            pattern[i] = static_cast<char>((i * 7) % 251);
        QTest::newRow("across key stream blocks")
            << QByteArray("long pass phrase ").repeated(5)
            << QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff") << pattern
            << QList<int>{4095, 2, 4096, 1807} << QByteArray("6769")
            << QByteArray("9a2d5f4db2cff23dd96d48f2cc280f19ee08c402237b4e5f7e21da334733cca9")
            << QByteArray("9f1c75c64ad0501a2c9e");
    }
    void encryptsKnownAnswers()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(QByteArray, plain);
        QFETCH(QList<int>, steps);
        QFETCH(QByteArray, verifier);
        QFETCH(QByteArray, cipher);
        QFETCH(QByteArray, code);

        const ZipPassword key = passwordOf(password);
        WinZipAesEncoder encoder;
        QVERIFY(encoder.start(key, salt));
        QCOMPARE(encoder.header(), salt + QByteArray::fromHex(verifier));
        QByteArray data = plain;
        qsizetype at = 0;
        for (const int step : steps) {
            QVERIFY(encoder.encrypt(data.data() + at, step));
            at += step;
        }
        QCOMPARE(at, data.size());
        const QByteArray shown =
            data.size() <= 64 ? data : QCryptographicHash::hash(data, QCryptographicHash::Sha256);
        QCOMPARE(shown.toHex(), cipher);
        QCOMPARE(encoder.finish().toHex(), code);
    }
};

QTEST_APPLESS_MAIN(TestWinZipAes)
#include "tst_winzipaes.moc"
