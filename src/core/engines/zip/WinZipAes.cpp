// SHA-1's block function is marked deprecated in OpenSSL 3 yet kept. PBKDF2
// through the generic interface costs twice as much per entry, and an archive
// of small files derives keys for every one of them.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "core/engines/zip/WinZipAes.h"

#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace mirtavel {

namespace {

constexpr int kBlock = SHA_CBLOCK;         // 64
constexpr int kDigest = SHA_DIGEST_LENGTH; // 20
constexpr int kKeyLength = 32;             // AES-256
constexpr int kRounds = 1000;
constexpr qsizetype kKeystreamBytes = 4096; // counter blocks encrypted at a time

// The hash states after one block of key XOR ipad and of key XOR opad.
void hmacPads(const unsigned char* key, std::size_t length, SHA_CTX& inner, SHA_CTX& outer)
{
    unsigned char block[kBlock] = {};
    if (length > std::size_t(kBlock))
        SHA1(key, length, block);
    else
        std::memcpy(block, key, length);
    unsigned char pad[kBlock];
    for (int i = 0; i < kBlock; ++i)
        pad[i] = block[i] ^ 0x36;
    SHA1_Init(&inner);
    SHA1_Update(&inner, pad, kBlock);
    for (int i = 0; i < kBlock; ++i)
        pad[i] = block[i] ^ 0x5c;
    SHA1_Init(&outer);
    SHA1_Update(&outer, pad, kBlock);
}

void putDigest(const SHA_CTX& state, unsigned char* out)
{
    const SHA_LONG words[] = {state.h0, state.h1, state.h2, state.h3, state.h4};
    for (int i = 0; i < 5; ++i) {
        out[4 * i] = static_cast<unsigned char>(words[i] >> 24);
        out[4 * i + 1] = static_cast<unsigned char>(words[i] >> 16);
        out[4 * i + 2] = static_cast<unsigned char>(words[i] >> 8);
        out[4 * i + 3] = static_cast<unsigned char>(words[i]);
    }
}

} // namespace

ZipPassword::ZipPassword(const QByteArray& password)
{
    hmacPads(reinterpret_cast<const unsigned char*>(password.constData()),
             std::size_t(password.size()), m_inner, m_outer);
}

ZipPassword::~ZipPassword()
{
    // As good as the password for deriving keys.
    OPENSSL_cleanse(&m_inner, sizeof m_inner);
    OPENSSL_cleanse(&m_outer, sizeof m_outer);
}

QByteArray ZipPassword::derive(const QByteArray& salt, int rounds, int length) const
{
    QByteArray out;
    // Every round hashes one 20-byte message after a pad block: a single
    // padded block, laid out once.
    unsigned char block[kBlock] = {};
    block[kDigest] = 0x80;
    const unsigned bits = (kBlock + kDigest) * 8;
    block[kBlock - 2] = static_cast<unsigned char>(bits >> 8);
    block[kBlock - 1] = static_cast<unsigned char>(bits);
    for (std::uint32_t index = 1; out.size() < length; ++index) {
        SHA_CTX state = m_inner;
        SHA1_Update(&state, salt.constData(), std::size_t(salt.size()));
        const unsigned char counter[4] = {
            static_cast<unsigned char>(index >> 24), static_cast<unsigned char>(index >> 16),
            static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index)};
        SHA1_Update(&state, counter, 4);
        unsigned char u[kDigest];
        SHA1_Final(u, &state);
        state = m_outer;
        SHA1_Update(&state, u, kDigest);
        SHA1_Final(u, &state);
        unsigned char t[kDigest];
        std::memcpy(t, u, kDigest);
        for (int round = 1; round < rounds; ++round) {
            std::memcpy(block, u, kDigest);
            state = m_inner;
            SHA1_Transform(&state, block);
            putDigest(state, block);
            state = m_outer;
            SHA1_Transform(&state, block);
            putDigest(state, u);
            for (int i = 0; i < kDigest; ++i)
                t[i] ^= u[i];
        }
        out.append(reinterpret_cast<const char*>(t), kDigest);
    }
    out.truncate(length);
    return out;
}

struct WinZipAesEncoder::Cipher
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    ~Cipher() { EVP_CIPHER_CTX_free(context); }
};

WinZipAesEncoder::WinZipAesEncoder() : m_cipher(std::make_unique<Cipher>()) {}
WinZipAesEncoder::~WinZipAesEncoder() = default;

bool WinZipAesEncoder::start(const ZipPassword& password)
{
    QByteArray salt(kSaltLength, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltLength) != 1)
        return false;
    QByteArray keys = password.derive(salt, kRounds, 2 * kKeyLength + 2);
    const auto* key = reinterpret_cast<const unsigned char*>(keys.constData());
    if (!m_cipher->context ||
        EVP_EncryptInit_ex(m_cipher->context, EVP_aes_256_ecb(), nullptr, key, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(m_cipher->context, 0) != 1)
        return false;
    hmacPads(key + kKeyLength, kKeyLength, m_macInner, m_macOuter);
    m_header = salt + keys.right(2);
    OPENSSL_cleanse(keys.data(), std::size_t(keys.size()));
    m_counter = 0;
    m_used = m_keystream.size();
    return true;
}

bool WinZipAesEncoder::refillKeystream()
{
    // Counter blocks: a little-endian count from 1 in the first eight bytes.
    QByteArray counters(kKeystreamBytes, '\0');
    for (qsizetype at = 0; at < kKeystreamBytes; at += 16) {
        std::uint64_t n = ++m_counter;
        for (int i = 0; i < 8; ++i, n >>= 8)
            counters[at + i] = static_cast<char>(n & 0xff);
    }
    m_keystream.resize(kKeystreamBytes);
    int produced = 0;
    if (EVP_EncryptUpdate(m_cipher->context, reinterpret_cast<unsigned char*>(m_keystream.data()),
                          &produced, reinterpret_cast<const unsigned char*>(counters.constData()),
                          int(kKeystreamBytes)) != 1 ||
        produced != kKeystreamBytes)
        return false;
    m_used = 0;
    return true;
}

bool WinZipAesEncoder::encrypt(char* data, std::int64_t length)
{
    char* const start = data;
    const std::int64_t total = length;
    while (length > 0) {
        if (m_used == m_keystream.size() && !refillKeystream())
            return false;
        const auto n = std::min<std::int64_t>(length, m_keystream.size() - m_used);
        const char* key = m_keystream.constData() + m_used;
        for (std::int64_t i = 0; i < n; ++i)
            data[i] = static_cast<char>(data[i] ^ key[i]);
        m_used += qsizetype(n);
        data += n;
        length -= n;
    }
    SHA1_Update(&m_macInner, start, std::size_t(total));
    return true;
}

QByteArray WinZipAesEncoder::finish()
{
    unsigned char digest[kDigest];
    SHA1_Final(digest, &m_macInner);
    SHA1_Update(&m_macOuter, digest, kDigest);
    SHA1_Final(digest, &m_macOuter);
    return QByteArray(reinterpret_cast<const char*>(digest), kAuthenticationLength);
}

} // namespace mirtavel
