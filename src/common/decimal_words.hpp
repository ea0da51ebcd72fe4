// Decimal digits by whole machine words, for the number texts: a word holds
// eight bytes, the first in its lowest byte (the byte order of x86 and of
// most machines; checked below).
#pragma once

#include <bit>
#include <cstdint>

namespace tarnwick::decimal_words {

static_assert(std::endian::native == std::endian::little);

// 10^0 to 10^19, every power of ten below 2^64.
inline constexpr std::uint64_t kPowersOfTen[] = {1ULL,
                                                 10ULL,
                                                 100ULL,
                                                 1000ULL,
                                                 10000ULL,
                                                 100000ULL,
                                                 1000000ULL,
                                                 10000000ULL,
                                                 100000000ULL,
                                                 1000000000ULL,
                                                 10000000000ULL,
                                                 100000000000ULL,
                                                 1000000000000ULL,
                                                 10000000000000ULL,
                                                 100000000000000ULL,
                                                 1000000000000000ULL,
                                                 10000000000000000ULL,
                                                 100000000000000000ULL,
                                                 1000000000000000000ULL,
                                                 10000000000000000000ULL};

// Eight '0' characters; added to digit values, it makes them characters.
inline constexpr std::uint64_t kZeroCharacters = 0x3030303030303030ULL;

// The eight decimal digits of v < 10^8, leading zeros included, as byte
// values 0 to 9, the first digit in the lowest byte: v is split into two
// halves of four digits, each half into two pairs, each pair into two
// digits, every step in all lanes of the word at once (x * 10486 >> 20 is
// x / 100 below 10^4, y * 103 >> 10 is y / 10 below 100, and no lane
// overflows into the next).
[[gnu::always_inline]] inline std::uint64_t eightDigitValues(std::uint32_t v) {
    const std::uint64_t halves = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
    const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007FULL;
    const std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;
    return tens | ((pairs - tens * 10) << 8);
}

}  // namespace tarnwick::decimal_words
