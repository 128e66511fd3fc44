#pragma once

// What the fuzz targets share. Each target defines LLVMFuzzerTestOneInput over
// one parser of outside input: libFuzzer calls it under clang (scripts/fuzz),
// ReplayMain.cpp calls it with the files kept in regressions/ under the test
// build.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace mirtavel::fuzz {

// Ends the run as a crash when a promise of the code under test is broken, so
// that the fuzzer keeps the input that broke it.
inline void require(bool holds, const char* promise)
{
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Splits an input at its first zero byte: the part before (at most
// `limit` bytes), and what follows. Lets one input carry a short
// parameter (a password, a name) before the text under test.
struct Split
{
    QByteArray head;
    QByteArray rest;
};
inline Split splitAtZero(const QByteArray& input, qsizetype limit)
{
    const qsizetype zero = input.indexOf('\0');
    if (zero < 0 || zero > limit)
        return {QByteArray(), input};
    return {input.left(zero), input.mid(zero + 1)};
}

} // namespace mirtavel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
