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

// What WinZip AES does to one entry's bytes in both directions: AES in its
// counter mode (a little-endian count from 1) and HMAC-SHA1 over the
// encrypted bytes, with keys derived from the password and the entry's salt.
class WinZipAesCipher
{
public:
    static constexpr int kVerifierLength = 2;
    static constexpr int kAuthenticationLength = 10;

    WinZipAesCipher();
    ~WinZipAesCipher();
    WinZipAesCipher(const WinZipAesCipher&) = delete;
    WinZipAesCipher& operator=(const WinZipAesCipher&) = delete;

    // Derives the keys of `keyLength` bytes (16, 24 or 32) and gives the
    // password verifier; false when the cipher failed.
    bool start(const ZipPassword& password, const QByteArray& salt, int keyLength,
               QByteArray& verifier);
    // XORs the key stream in, continuing where the previous call ended.
    bool crypt(char* data, std::int64_t length);
    void authenticate(const char* encrypted, std::int64_t length);
    // The authentication code of everything authenticated; ends the entry.
    QByteArray finish();

private:
    bool refillKeystream();

    struct Context;
    std::unique_ptr<Context> m_context;
    SecretBytes m_keystream;
    std::size_t m_used = 0;
    std::uint64_t m_counter = 0;
    Wiped<SHA_CTX> m_macInner;
    Wiped<SHA_CTX> m_macOuter;
};

// Encrypts one entry as WinZip AES-256 (AE-1/AE-2) does: keys derived from the
// password and a fresh random salt. The entry's data is header() + encrypted
// bytes + finish().
class WinZipAesEncoder
{
public:
    static constexpr int kSaltLength = 16;
    static constexpr int kHeaderLength = kSaltLength + WinZipAesCipher::kVerifierLength;
    static constexpr int kAuthenticationLength = WinZipAesCipher::kAuthenticationLength;
    static constexpr int kOverhead = kHeaderLength + kAuthenticationLength;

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
    QByteArray finish() { return m_cipher.finish(); }

private:
    WinZipAesCipher m_cipher;
    QByteArray m_header;
};

// Decrypts one entry written with WinZip AES of any strength: its data is the
// salt and verifier (headerLength()), the encrypted bytes, and the
// authentication code.
class WinZipAesDecoder
{
public:
    // `strength` as the archive gives it: 1, 2 or 3 for AES-128, -192, -256.
    explicit WinZipAesDecoder(int strength);
    bool knownStrength() const { return m_keyLength != 0; }
    int headerLength() const { return m_keyLength / 2 + WinZipAesCipher::kVerifierLength; }

    enum class Start
    {
        Ready,
        WrongPassword, // the verifier does not match
        Failed,
    };
    Start start(const ZipPassword& password, const char* header);
    // Authenticates the encrypted bytes, then decrypts them in place.
    bool decrypt(char* data, std::int64_t length);
    // Whether the code stored after the data matches what was decrypted.
    bool authenticates(const char* storedCode);

private:
    int m_keyLength = 0;
    WinZipAesCipher m_cipher;
};

} // namespace mirtavel
