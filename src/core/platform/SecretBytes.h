#pragma once

#include <QString>
#include <cstddef>
#include <type_traits>

namespace mirtavel {

// Overwrites memory that held a secret, in a way the compiler cannot drop.
void wipeMemory(void* data, std::size_t size) noexcept;
// Overwrites a text that held a secret, in its own buffer, and empties it.
void wipeText(QString& text);

// The bytes of a secret (a password, a key, a key stream) in a buffer of their
// own: never shared, never copied behind the holder's back, overwritten when
// they are destroyed, cleared or moved away. A zero byte always follows them,
// so that a C interface can take them as a string.
class SecretBytes
{
public:
    SecretBytes() = default;
    // `size` zero bytes.
    explicit SecretBytes(std::size_t size);
    SecretBytes(const void* data, std::size_t size);
    // A text as UTF-8; the converted copy is wiped.
    static SecretBytes fromText(const QString& text);
    ~SecretBytes() { clear(); }
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    unsigned char* data() { return m_data; }
    const unsigned char* data() const { return m_data; }
    // Never null.
    const char* c_str() const { return m_data ? reinterpret_cast<const char*>(m_data) : ""; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // Wipes and frees the bytes.
    void clear() noexcept;

private:
    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};

// A secret of fixed size kept in place (a hash state keyed with a password, a
// block of key bytes on the stack): wiped when it goes.
template <typename T> class Wiped
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    Wiped() = default;
    ~Wiped() { wipeMemory(&m_value, sizeof m_value); }
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;

    T& operator*() { return m_value; }
    const T& operator*() const { return m_value; }
    T* operator->() { return &m_value; }
    const T* operator->() const { return &m_value; }
    T* get() { return &m_value; }
    const T* get() const { return &m_value; }

private:
    T m_value{};
};

} // namespace mirtavel
