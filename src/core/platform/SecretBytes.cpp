#include "core/platform/SecretBytes.h"

#include <QByteArray>
#include <cstring>
#include <string.h>
#include <utility>

namespace mirtavel {

void wipeBytes(void* data, std::size_t size)
{
    if (data && size > 0)
        ::explicit_bzero(data, size);
}

void wipeText(QString& text)
{
    // Only a buffer this text alone holds is written over; a shared one is
    // left to its other holders.
    if (text.isDetached())
        wipeBytes(text.data(), std::size_t(text.size()) * sizeof(QChar));
    text.clear();
}

SecretBytes SecretBytes::fromText(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    SecretBytes secret(utf8.constData(), std::size_t(utf8.size()));
    wipeBytes(utf8.data(), std::size_t(utf8.size()));
    return secret;
}

SecretBytes::SecretBytes(const char* data, std::size_t size)
    : m_bytes(std::make_unique<char[]>(size + 1)), m_size(size)
{
    if (size > 0)
        std::memcpy(m_bytes.get(), data, size);
    m_bytes[size] = '\0';
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : m_bytes(std::move(other.m_bytes)), m_size(std::exchange(other.m_size, 0))
{}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept
{
    if (this != &other) {
        clear();
        m_bytes = std::move(other.m_bytes);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void SecretBytes::clear()
{
    if (m_bytes)
        wipeBytes(m_bytes.get(), m_size + 1);
    m_bytes.reset();
    m_size = 0;
}

} // namespace mirtavel
