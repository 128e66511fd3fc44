/*
 * Keeps secret bytes in one owned heap buffer that is wiped before it is freed. The move
 * constructor and move assignment hand the pointer over and null the source, so only one holder
 * wipes and frees it. clear() is the one place that does both. A text secret passes through a
 * UTF-8 temporary that is wiped once it has been copied.
 */
#include "core/platform/SecretBytes.h"

#include <QByteArray>
#include <cstring>
#include <new>
#include <utility>

namespace mirtavel {

void wipeMemory(void* data, std::size_t size) noexcept
{
    if (data && size > 0)
        ::explicit_bzero(data, size);
}

void wipeText(QString& text)
{
    // Only a buffer this text alone holds is written over; a shared one is
    // left to its other holders.
    if (text.isDetached())
        wipeMemory(text.data(), std::size_t(text.size()) * sizeof(QChar));
    text.clear();
}

// The extra byte, zeroed by the value-initialising (), is the terminator c_str() relies on; a size
// of 0 still allocates that one byte.
SecretBytes::SecretBytes(std::size_t size) : m_data(new unsigned char[size + 1]()), m_size(size) {}

SecretBytes::SecretBytes(const void* data, std::size_t size) : SecretBytes(size)
{
    if (size > 0)
        std::memcpy(m_data, data, size);
}

SecretBytes SecretBytes::fromText(const QString& text)
{
    QByteArray utf8 = text.toUtf8(); // a fresh buffer, shared with nobody
    SecretBytes bytes(utf8.constData(), std::size_t(utf8.size()));
    wipeMemory(utf8.data(), std::size_t(utf8.size()));
    return bytes;
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept
{
    if (this != &other) {
        clear();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void SecretBytes::clear() noexcept
{
    wipeMemory(m_data, m_size);
    delete[] m_data;
    m_data = nullptr;
    m_size = 0;
}

} // namespace mirtavel
