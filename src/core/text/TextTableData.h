#pragma once

#include <array>

namespace mirtavel::text {

struct TextEntry
{
    int number;
    const char* utf8;
};

// Sorted by number.
extern const std::array<TextEntry, 512> kTextTable;

} // namespace mirtavel::text
