// Unsigned integers of a fixed number of 64-bit words, least significant
// word first, for the tables of powers of ten built at compile time.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace tarnwick::big_integer {

template <std::size_t Words>
using BigInteger = std::array<std::uint64_t, Words>;

// The number of bits of x up to its highest set bit; 0 for 0.
template <std::size_t Words>
constexpr int bitLength(const BigInteger<Words>& x) {
    for (std::size_t i = Words; i-- > 0;) {
        if (x[i] != 0) {
            return static_cast<int>(64 * i) + 64 - std::countl_zero(x[i]);
        }
    }
    return 0;
}

// floor(x / 2^start) mod 2^64: the 64 bits of x from bit `start` on; a
// negative start shifts x up.
template <std::size_t Words>
constexpr std::uint64_t bitsAt(const BigInteger<Words>& x, int start) {
    std::uint64_t result = 0;
    for (std::size_t i = 0; i < Words; ++i) {
        const int offset = static_cast<int>(64 * i) - start;  // where bit 0 of word i lands
        if (x[i] != 0 && offset > -64 && offset < 64) {
            result |= offset >= 0 ? x[i] << offset : x[i] >> -offset;
        }
    }
    return result;
}

__extension__ typedef unsigned __int128 TwoWords;

// x * 10; the top word must have room for the carry.
template <std::size_t Words>
constexpr void multiplyByTen(BigInteger<Words>& x) {
    std::uint64_t carry = 0;
    for (auto& word : x) {
        const TwoWords product = static_cast<TwoWords>(word) * 10 + carry;
        word = static_cast<std::uint64_t>(product);
        carry = static_cast<std::uint64_t>(product >> 64);
    }
}

// floor(x / 10).
template <std::size_t Words>
constexpr void divideByTen(BigInteger<Words>& x) {
    std::uint64_t rest = 0;
    for (std::size_t i = Words; i-- > 0;) {
        const TwoWords part = (static_cast<TwoWords>(rest) << 64) | x[i];
        x[i] = static_cast<std::uint64_t>(part / 10);
        rest = static_cast<std::uint64_t>(part % 10);
    }
}

}  // namespace tarnwick::big_integer
