#pragma once

#include <QString>
#include <cstddef>
#include <memory>

namespace mirtavel {

// The bytes of a secret (a password, a key), wiped when they are dropped or
// replaced. Moved, never copied, so that no second copy outlives the first.
class SecretBytes
{
public:
    SecretBytes() = default;
    // The UTF-8 bytes of `text`; the temporary bytes on the way are wiped too.
    static SecretBytes fromText(const QString& text);
    SecretBytes(const char* data, std::size_t size);
    ~SecretBytes() { clear(); }
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    // NUL-terminated, for calls that take a C string; never null.
    const char* data() const { return m_bytes ? m_bytes.get() : ""; }
    std::size_t size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    void clear();

private:
    std::unique_ptr<char[]> m_bytes;
    std::size_t m_size = 0;
};

// Overwrites `size` bytes with zeros in a way the compiler cannot leave out.
void wipeBytes(void* data, std::size_t size);
// Overwrites a text that held a secret, in its own buffer.
void wipeText(QString& text);

} // namespace mirtavel
