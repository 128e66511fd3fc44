/*
 * Tests SecretBytes and Wiped, two holders for secrets. Text goes into SecretBytes as UTF-8 and
 * comes out as a NUL-ended C string. A move hands the same buffer over and leaves the source empty
 * with a null data pointer. A Wiped value leaves its storage all zeros once its destructor has
 * run.
 */
#include "core/platform/SecretBytes.h"

#include <QTest>
#include <array>
#include <cstring>
#include <new>

using namespace mirtavel;

class TestSecretBytes : public QObject
{
    Q_OBJECT

private slots:
    void holdsTextAsUtf8ForCInterfaces()
    {
        const SecretBytes secret = SecretBytes::fromText(QStringLiteral("s3nh@ção"));
        QCOMPARE(QByteArray(secret.c_str()), QStringLiteral("s3nh@ção").toUtf8());
        // size() counts UTF-8 bytes, which for this text with accents is more than its QChar
        // count.
        QCOMPARE(secret.size(), std::size_t(QStringLiteral("s3nh@ção").toUtf8().size()));
        // A default holder still gives a C string that reads as empty.
        QCOMPARE(QByteArray(SecretBytes().c_str()), QByteArray());
    }

    // Moved away, the secret leaves nothing behind in the holder it left.
    void movesWithoutCopies()
    {
        SecretBytes first("key bytes", 9);
        const unsigned char* place = first.data();
        SecretBytes second = std::move(first);
        QVERIFY(first.empty());
        QVERIFY(first.data() == nullptr);
        // The same address proves the buffer moved rather than being copied into new memory.
        QCOMPARE(second.data(), place);
        // Move assignment onto a holder that already owns bytes must take the new content.
        second = SecretBytes("other", 5);
        QCOMPARE(QByteArray(second.c_str()), QByteArray("other"));
    }

    // A secret kept in place is zeros once its holder is gone.
    void wipedWhenDestroyed()
    {
        // Placement new into a local byte buffer keeps that memory readable after the destructor
        // is called by hand, so the test can look at what is left.
        alignas(
            Wiped<std::array<char, 32>>) unsigned char storage[sizeof(Wiped<std::array<char, 32>>)];
        auto* secret = new (storage) Wiped<std::array<char, 32>>();
        std::memcpy((*secret)->data(), "a password of thirty-two bytes!", 32);
        QCOMPARE(QByteArray((*secret)->data(), 5), QByteArray("a pas"));
        // The storage stays allocated after this call, so the next check reads exactly the bytes
        // the destructor left.
        secret->~Wiped();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(storage), sizeof storage),
                 QByteArray(sizeof storage, '\0'));
    }
};

QTEST_APPLESS_MAIN(TestSecretBytes)
#include "tst_secretbytes.moc"
