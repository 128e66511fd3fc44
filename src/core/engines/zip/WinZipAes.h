#pragma once

#include "core/platform/SecretBytes.h"

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <openssl/sha.h>

namespace mirtavel {

// A password ready for key derivation: its HMAC-SHA1 pads are hashed once per
// archive, so that deriving each entry's keys costs two SHA-1 blocks a round.
class ZipPassword
{
public:
    explicit ZipPassword(const SecretBytes& password);
    ZipPassword(const ZipPassword&) = delete;
    ZipPassword& operator=(const ZipPassword&) = delete;

    // PBKDF2 with HMAC-SHA1 of the password and `salt`.
    SecretBytes derive(const QByteArray& salt, int rounds, int length) const;

private:
    // As good as the password for deriving keys.
    Wiped<SHA_CTX> m_inner;
    Wiped<SHA_CTX> m_outer;
};

// Encrypts one entry as WinZip AES-256 (AE-1/AE-2) does: keys derived from the
// password and a fresh random salt, AES-256 in counter mode, and HMAC-SHA1 over
// the encrypted data. The entry's data is header() + encrypted bytes +
// finish().
class WinZipAesEncoder
{
public:
    static constexpr int kSaltLength = 16;
    static constexpr int kHeaderLength = kSaltLength + 2; // salt, password verifier
    static constexpr int kAuthenticationLength = 10;
    static constexpr int kOverhead = kHeaderLength + kAuthenticationLength;

    WinZipAesEncoder();
    ~WinZipAesEncoder();
    WinZipAesEncoder(const WinZipAesEncoder&) = delete;
    WinZipAesEncoder& operator=(const WinZipAesEncoder&) = delete;

    // Draws the salt and derives the keys; false when the system's random
    // source or the cipher failed.
    bool start(const ZipPassword& password);
    // With a salt of kSaltLength bytes chosen by the caller, for answers known
    // in advance.
    bool start(const ZipPassword& password, const QByteArray& salt);
    const QByteArray& header() const { return m_header; }
    // Encrypts in place, continuing where the previous call ended.
    bool encrypt(char* data, std::int64_t length);
    // The authentication code of everything encrypted.
    QByteArray finish();

private:
    bool refillKeystream();

    struct Cipher;
    std::unique_ptr<Cipher> m_cipher;
    QByteArray m_header;
    SecretBytes m_keystream;
    std::size_t m_used = 0;
    std::uint64_t m_counter = 0;
    Wiped<SHA_CTX> m_macInner;
    Wiped<SHA_CTX> m_macOuter;
};

} // namespace mirtavel
