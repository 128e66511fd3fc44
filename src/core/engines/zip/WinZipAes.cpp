// SHA-1's block function is marked deprecated in OpenSSL 3 yet kept. PBKDF2
// through the generic interface costs twice as much per entry, and an archive
// of small files derives keys for every one of them.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "core/engines/zip/WinZipAes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace mirtavel {

namespace {

constexpr int kBlock = SHA_CBLOCK;         // 64
constexpr int kDigest = SHA_DIGEST_LENGTH; // 20
constexpr int kKeyLength = 32;             // AES-256
// WinZip AES fixes 1000 PBKDF2 iterations for every key strength.
constexpr int kRounds = 1000;
// 4096 bytes are 256 AES blocks of 16 bytes, so one cipher call makes the key stream for 4 KiB of
// data.
constexpr std::size_t kKeystreamBytes = 4096; // counter blocks encrypted at a time

using Block = std::array<unsigned char, kBlock>;

// The hash states after one block of key XOR ipad and of key XOR opad.
void hmacPads(const unsigned char* key, std::size_t length, SHA_CTX& inner, SHA_CTX& outer)
{
    // HMAC keys its pads with the key as it stands when it fits a 64-byte block, and with its
    // 20-byte SHA-1 digest when it is longer.
    Wiped<Block> block;
    if (length > std::size_t(kBlock))
        SHA1(key, length, block->data());
    else
        std::memcpy(block->data(), key, length);
    Wiped<Block> pad;
    for (int i = 0; i < kBlock; ++i)
        (*pad)[i] = (*block)[i] ^ 0x36;
    // Each state has hashed exactly one pad block, so later hashing continues from the pad as HMAC
    // requires, and the pads are never hashed again per message.
    SHA1_Init(&inner);
    SHA1_Update(&inner, pad->data(), kBlock);
    for (int i = 0; i < kBlock; ++i)
        (*pad)[i] = (*block)[i] ^ 0x5c;
    SHA1_Init(&outer);
    SHA1_Update(&outer, pad->data(), kBlock);
}

// The hash words as the next message block's first 20 bytes, big-endian.
void putDigest(const SHA_CTX& state, unsigned char* out)
{
    // SHA-1 words are big-endian: a word of 0x01234567 gives the bytes 01 23 45 67 at out[0..3].
    const SHA_LONG words[] = {state.h0, state.h1, state.h2, state.h3, state.h4};
    for (int i = 0; i < 5; ++i) {
        out[4 * i] = static_cast<unsigned char>(words[i] >> 24);
        out[4 * i + 1] = static_cast<unsigned char>(words[i] >> 16);
        out[4 * i + 2] = static_cast<unsigned char>(words[i] >> 8);
        out[4 * i + 3] = static_cast<unsigned char>(words[i]);
    }
}

// Starts a block's hash from a keyed state: only its five words matter to
// SHA1_Transform, so the rest of the context is not copied every round.
void takeWords(SHA_CTX& state, const SHA_CTX& from)
{
    state.h0 = from.h0;
    state.h1 = from.h1;
    state.h2 = from.h2;
    state.h3 = from.h3;
    state.h4 = from.h4;
}

// What one PBKDF2 block works on: every value in it leads to the keys.
struct DeriveScratch
{
    // block holds the 20-byte message and its fixed padding, u holds a full HMAC result, t gathers
    // the XOR of all rounds as words, and state is the working hash.
    unsigned char block[kBlock];
    unsigned char u[kDigest];
    SHA_LONG t[5];
    SHA_CTX state;
};

} // namespace

ZipPassword::ZipPassword(const SecretBytes& password)
{
    // A password longer than 64 bytes is hashed first inside hmacPads, so any length is accepted.
    hmacPads(password.data(), password.size(), *m_inner, *m_outer);
}

SecretBytes ZipPassword::derive(const QByteArray& salt, int rounds, int length) const
{
    // A negative length gives an empty result, and the loop never runs.
    SecretBytes out(std::size_t(std::max(length, 0)));
    Wiped<DeriveScratch> scratch;
    DeriveScratch& s = *scratch;
    // Every round hashes one 20-byte message after a pad block: a single
    // padded block, laid out once.
    s.block[kDigest] = 0x80;
    const unsigned bits = (kBlock + kDigest) * 8;
    s.block[kBlock - 2] = static_cast<unsigned char>(bits >> 8);
    s.block[kBlock - 1] = static_cast<unsigned char>(bits);
    std::size_t done = 0;
    // The PBKDF2 block index starts at 1 and each block gives 20 bytes, so the 66 bytes of AES-256
    // take four blocks, the last one cut to 6.
    for (std::uint32_t index = 1; done < out.size(); ++index) {
        // U1 takes the full SHA1_Update and SHA1_Final path, since salt and counter together can
        // have any length.
        s.state = *m_inner;
        SHA1_Update(&s.state, salt.constData(), std::size_t(salt.size()));
        const unsigned char counter[4] = {
            static_cast<unsigned char>(index >> 24), static_cast<unsigned char>(index >> 16),
            static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index)};
        SHA1_Update(&s.state, counter, 4);
        SHA1_Final(s.u, &s.state);
        s.state = *m_outer;
        SHA1_Update(&s.state, s.u, kDigest);
        SHA1_Final(s.u, &s.state);
        // Rounds work on the hash words: U(i) is the next round's message.
        std::memcpy(s.block, s.u, kDigest);
        for (int i = 0; i < 5; ++i)
            s.t[i] = static_cast<SHA_LONG>(s.u[4 * i]) << 24 |
                     static_cast<SHA_LONG>(s.u[4 * i + 1]) << 16 |
                     static_cast<SHA_LONG>(s.u[4 * i + 2]) << 8 |
                     static_cast<SHA_LONG>(s.u[4 * i + 3]);
        // Each round is HMAC(U) in two transforms: the inner state over U gives the inner digest,
        // which is written back as the message, and the outer state over that gives the next U,
        // which is XORed into t. With rounds = 1 no extra round runs.
        for (int round = 1; round < rounds; ++round) {
            takeWords(s.state, *m_inner);
            SHA1_Transform(&s.state, s.block);
            putDigest(s.state, s.block);
            takeWords(s.state, *m_outer);
            SHA1_Transform(&s.state, s.block);
            putDigest(s.state, s.block);
            s.t[0] ^= s.state.h0;
            s.t[1] ^= s.state.h1;
            s.t[2] ^= s.state.h2;
            s.t[3] ^= s.state.h3;
            s.t[4] ^= s.state.h4;
        }
        // t is turned back into bytes through putDigest by loading it as a state's words.
        s.state.h0 = s.t[0];
        s.state.h1 = s.t[1];
        s.state.h2 = s.t[2];
        s.state.h3 = s.t[3];
        s.state.h4 = s.t[4];
        putDigest(s.state, s.u);
        // n is 20 for every block except possibly the last.
        const std::size_t n = std::min<std::size_t>(kDigest, out.size() - done);
        std::memcpy(out.data() + done, s.u, n);
        done += n;
    }
    return out;
}

struct WinZipAesCipher::Context
{
    // Freeing the context wipes the key schedule.
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    // cipher is null when allocation failed, and start() checks for that.
    ~Context() { EVP_CIPHER_CTX_free(cipher); }
};

WinZipAesCipher::WinZipAesCipher() : m_context(std::make_unique<Context>()) {}
WinZipAesCipher::~WinZipAesCipher() = default;

bool WinZipAesCipher::start(const ZipPassword& password, const QByteArray& salt, int keyLength,
                            QByteArray& verifier)
{
    // ECB without padding only encrypts the counter blocks, and refillKeystream builds counter
    // mode from it.
    const EVP_CIPHER* mode = keyLength == 16   ? EVP_aes_128_ecb()
                             : keyLength == 24 ? EVP_aes_192_ecb()
                             : keyLength == 32 ? EVP_aes_256_ecb()
                                               : nullptr;
    if (!mode || !m_context->cipher)
        return false;
    // For key length k the derived bytes are the AES key in [0, k), the HMAC key in [k, 2k) and
    // the 2-byte verifier at 2k; for AES-256 that is 32 + 32 + 2 = 66 bytes.
    const SecretBytes keys = password.derive(salt, kRounds, 2 * keyLength + kVerifierLength);
    const unsigned char* key = keys.data();
    if (EVP_EncryptInit_ex(m_context->cipher, mode, nullptr, key, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(m_context->cipher, 0) != 1)
        return false;
    hmacPads(key + keyLength, std::size_t(keyLength), *m_macInner, *m_macOuter);
    verifier = QByteArray(reinterpret_cast<const char*>(key + 2 * keyLength), kVerifierLength);
    // Setting m_used to the full size makes the first crypt() refill the stream before use, with
    // the counter starting at 1.
    m_keystream = SecretBytes(kKeystreamBytes);
    m_counter = 0;
    m_used = m_keystream.size();
    return true;
}

bool WinZipAesCipher::refillKeystream()
{
    if (m_keystream.empty())
        return false; // not started, or finished
    // Counter blocks, encrypted in place: a little-endian count from 1 in the
    // first eight bytes.
    unsigned char* stream = m_keystream.data();
    // Zeroing clears the upper eight bytes of each counter block and the cipher output the last
    // refill left there.
    std::memset(stream, 0, kKeystreamBytes);
    for (std::size_t at = 0; at < kKeystreamBytes; at += 16) {
        // Counter 1 gives 01 00 00 00 00 00 00 00 followed by eight zero bytes. Each refill uses
        // 256 values, and the count carries on across refills.
        std::uint64_t n = ++m_counter;
        for (int i = 0; i < 8; ++i, n >>= 8)
            stream[at + i] = static_cast<unsigned char>(n & 0xff);
    }
    int produced = 0;
    // Encryption is in place, and with padding off 4096 bytes in must give exactly 4096 out, or
    // the refill fails.
    if (EVP_EncryptUpdate(m_context->cipher, stream, &produced, stream, int(kKeystreamBytes)) !=
            1 ||
        produced != int(kKeystreamBytes))
        return false;
    m_used = 0;
    return true;
}

bool WinZipAesCipher::crypt(char* data, std::int64_t length)
{
    while (length > 0) {
        if (m_used == m_keystream.size() && !refillKeystream())
            return false;
        // n stops at the end of the current stream: with 100 bytes left, a 5000-byte call XORs
        // 100, refills, XORs 4096, refills, then XORs 804.
        const auto n = std::min<std::int64_t>(length, std::int64_t(m_keystream.size() - m_used));
        const unsigned char* key = m_keystream.data() + m_used;
        for (std::int64_t i = 0; i < n; ++i)
            data[i] = static_cast<char>(data[i] ^ key[i]);
        m_used += std::size_t(n);
        data += n;
        length -= n;
    }
    return true;
}

void WinZipAesCipher::authenticate(const char* encrypted, std::int64_t length)
{
    // The HMAC covers encrypted bytes, so they must be given in stream order.
    SHA1_Update(m_macInner.get(), encrypted, std::size_t(length));
}

QByteArray WinZipAesCipher::finish()
{
    // This frees the key stream, and refillKeystream refuses to run until start() builds a new
    // one.
    m_keystream.clear();
    Wiped<std::array<unsigned char, kDigest>> digest;
    SHA1_Final(digest->data(), m_macInner.get());
    SHA1_Update(m_macOuter.get(), digest->data(), kDigest);
    SHA1_Final(digest->data(), m_macOuter.get());
    // Only the first 10 of the 20 digest bytes are kept, the length WinZip AES stores.
    return QByteArray(reinterpret_cast<const char*>(digest->data()), kAuthenticationLength);
}

bool WinZipAesEncoder::start(const ZipPassword& password)
{
    QByteArray salt(kSaltLength, Qt::Uninitialized);
    // Each entry gets a fresh 16-byte salt from OpenSSL's random generator.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltLength) != 1)
        return false;
    return start(password, salt);
}

bool WinZipAesEncoder::start(const ZipPassword& password, const QByteArray& salt)
{
    QByteArray verifier;
    // The encoder always derives 32-byte keys, that is AES-256.
    if (salt.size() != kSaltLength || !m_cipher.start(password, salt, kKeyLength, verifier))
        return false;
    // The header is the 16 salt bytes followed by the 2 verifier bytes, 18 bytes in all.
    m_header = salt + verifier;
    return true;
}

bool WinZipAesEncoder::encrypt(char* data, std::int64_t length)
{
    if (!m_cipher.crypt(data, length))
        return false;
    // The data is encrypted first and the ciphertext authenticated after; the decoder works in the
    // reverse order.
    m_cipher.authenticate(data, length);
    return true;
}

// Strength 1, 2 or 3 gives a key of 16, 24 or 32 bytes; any other value gives 0, which start()
// refuses.
WinZipAesDecoder::WinZipAesDecoder(int strength)
    : m_keyLength(strength >= 1 && strength <= 3 ? 8 + 8 * strength : 0)
{}

WinZipAesDecoder::Start WinZipAesDecoder::start(const ZipPassword& password, const char* header)
{
    // The salt is half the key length, 8, 12 or 16 bytes, and the verifier follows it in the
    // header.
    const int saltLength = m_keyLength / 2;
    QByteArray verifier;
    if (!knownStrength() ||
        !m_cipher.start(password, QByteArray(header, saltLength), m_keyLength, verifier))
        return Start::Failed;
    // Compared in constant time, as the authentication code is.
    if (CRYPTO_memcmp(verifier.constData(), header + saltLength, std::size_t(verifier.size())) != 0)
        return Start::WrongPassword;
    return Start::Ready;
}

bool WinZipAesDecoder::decrypt(char* data, std::int64_t length)
{
    // The bytes are authenticated before decrypting, because crypt works in place and overwrites
    // the encrypted bytes.
    m_cipher.authenticate(data, length);
    return m_cipher.crypt(data, length);
}

bool WinZipAesDecoder::authenticates(const char* storedCode)
{
    // finish() ends the entry, and storedCode must hold at least kAuthenticationLength bytes.
    const QByteArray code = m_cipher.finish();
    return CRYPTO_memcmp(code.constData(), storedCode, std::size_t(code.size())) == 0;
}

} // namespace mirtavel
