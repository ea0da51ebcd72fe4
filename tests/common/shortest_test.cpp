// writeShortest must write exactly the bytes of std::to_chars(first, last,
// double) for every double. ShortestSweep compares the two on more than
// twenty million doubles of every kind (it takes a few seconds; under
// AddressSanitizer it covers a sixteenth of the random doubles); the table
// pins the notation rules to hand-checked texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>
#include <string>

#include "common/shortest.hpp"
#include "support/sanitizer.hpp"

namespace tarnwick {
namespace {

#ifdef TARNWICK_UNDER_SANITIZER
constexpr std::uint64_t kRandomScale = 1;
#else
constexpr std::uint64_t kRandomScale = 16;
#endif

std::string shortestText(double value) {
    char out[32];
    return std::string(out, writeShortest(out, value));
}

double fromBits(std::uint64_t bits) {
    return std::bit_cast<double>(bits);
}

// Compares writeShortest with std::to_chars on doubles, counting them and
// reporting the first few differences in full.
class Comparison {
public:
    void check(double value) {
        constexpr char kUntouched = '\x7f';
        char mine[48];  // writeShortest may use 32 bytes as scratch, no more
        std::memset(mine, kUntouched, sizeof mine);
        const std::size_t length = writeShortest(mine, value);
        char theirs[64];
        const auto theirLength =
            static_cast<std::size_t>(std::to_chars(theirs, theirs + sizeof theirs, value).ptr - theirs);
        ++checked_;
        bool same =
            length == theirLength && length <= kMaxShortestLength && std::memcmp(mine, theirs, length) == 0;
        for (std::size_t i = 32; same && i < sizeof mine; ++i) {
            same = mine[i] == kUntouched;
        }
        if (!same && ++failures_ <= 20) {
            ADD_FAILURE() << "bits " << std::hex << std::bit_cast<std::uint64_t>(value) << std::dec
                          << ": wrote \"" << std::string(mine, std::min(length, sizeof mine))
                          << "\", to_chars \"" << std::string(theirs, theirLength) << "\"";
        }
    }
    // Both signs, and the neighbours within `reach` units in the last place.
    void checkAround(double value, int reach) {
        const auto bits = std::bit_cast<std::uint64_t>(std::fabs(value));
        for (int step = -reach; step <= reach; ++step) {
            const std::uint64_t near = bits + static_cast<std::uint64_t>(static_cast<std::int64_t>(step));
            if (near < 0x7FF0000000000000ULL + 1) {
                check(fromBits(near));
                check(-fromBits(near));
            }
        }
    }
    std::uint64_t checked() const { return checked_; }
    std::uint64_t failures() const { return failures_; }

private:
    std::uint64_t checked_ = 0;
    std::uint64_t failures_ = 0;
};

TEST(Shortest, SweepAgainstToChars) {
    Comparison comparison;
    std::mt19937_64 random(20261212);
    std::uint64_t kinds[6] = {};

    // Random bit patterns over the whole range (infinities and NaNs among them).
    for (std::uint64_t i = 0; i < 1000000 * kRandomScale; ++i) {
        comparison.check(fromBits(random()));
    }
    kinds[0] = comparison.checked();

    // Random decimals of 1 to 17 digits over every decimal exponent, as read.
    for (std::uint64_t i = 0; i < 250000 * kRandomScale; ++i) {
        const auto digits = static_cast<int>(1 + random() % 17);
        std::uint64_t mantissa = random() % 100000000000000000ULL;
        for (int cut = 17; cut > digits; --cut) {
            mantissa /= 10;
        }
        const int exponent = static_cast<int>(random() % 660) - 340;
        char text[48] = {};
        const auto length = static_cast<std::size_t>(std::to_chars(text, text + 20, mantissa).ptr - text);
        text[length] = 'e';
        const char* end = std::to_chars(text + length + 1, text + sizeof text, exponent).ptr;
        double value = 0;
        std::from_chars(text, end, value);
        comparison.check(random() % 2 == 0 ? value : -value);
    }
    kinds[1] = comparison.checked() - kinds[0];

    // Integers and near-integers where fixed notation writes the exact value
    // (up to 10^23), and random magnitudes in between.
    std::uniform_real_distribution<double> decade(-30.0, 30.0);
    for (std::uint64_t i = 0; i < 50000 * kRandomScale; ++i) {
        const double value = std::pow(10.0, std::fabs(decade(random)) * 23.0 / 30.0);
        comparison.check(value);
        comparison.check(std::nearbyint(value));
        comparison.check(std::pow(10.0, decade(random)));
    }
    kinds[2] = comparison.checked() - kinds[0] - kinds[1];

    // Subnormals: the smallest ones one by one, then random ones.
    for (std::uint64_t bits = 0; bits < 100000; ++bits) {
        comparison.check(fromBits(bits));
    }
    for (std::uint64_t i = 0; i < 50000 * kRandomScale; ++i) {
        comparison.check(fromBits(random() & 0x800FFFFFFFFFFFFFULL));
    }
    kinds[3] = comparison.checked() - kinds[0] - kinds[1] - kinds[2];

    // Every power of two (its lower neighbour is twice as close) and every
    // power of ten, with their neighbours; every bit pattern with a
    // mantissa of few set bits, in every binade.
    for (int e = -1074; e <= 1023; ++e) {
        comparison.checkAround(std::ldexp(1.0, e), 3);
    }
    for (int e = -323; e <= 308; ++e) {
        char text[8];
        const std::size_t length =
            static_cast<std::size_t>(std::to_chars(text + 2, text + sizeof text, e).ptr - text);
        text[0] = '1';
        text[1] = 'e';
        double value = 0;
        std::from_chars(text, text + length, value);
        comparison.checkAround(value, 3);
    }
    for (std::uint64_t biased = 0; biased < 2047; ++biased) {
        for (int bit = 0; bit < 52; ++bit) {
            comparison.check(fromBits((biased << 52) | (1ULL << bit)));
            comparison.check(fromBits((biased << 52) | ((1ULL << 52) - (1ULL << bit))));
        }
    }
    // Binary fractions, as the frequencies of a spectrum are (i / 2^j): their
    // scaled values are exact integers, the rare way of the conversion.
    for (std::uint64_t i = 0; i < 20000 * kRandomScale; ++i) {
        comparison.check(std::ldexp(static_cast<double>(i), -static_cast<int>(i % 12)));
    }
    kinds[4] = comparison.checked() - kinds[0] - kinds[1] - kinds[2] - kinds[3];

    // The extremes, zeros, infinities and undefined values.
    constexpr double kSpecial[] = {0.0,
                                   std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::min(),
                                   std::numeric_limits<double>::denorm_min(),
                                   std::numeric_limits<double>::epsilon(),
                                   std::numeric_limits<double>::infinity(),
                                   std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::signaling_NaN()};
    for (const double value : kSpecial) {
        comparison.checkAround(value, 2);
    }
    comparison.check(fromBits(0xFFFFFFFFFFFFFFFFULL));
    kinds[5] = comparison.checked() - kinds[0] - kinds[1] - kinds[2] - kinds[3] - kinds[4];

    std::cout << "compared " << comparison.checked() << " doubles: " << kinds[0] << " bit patterns, "
              << kinds[1] << " decimals, " << kinds[2] << " magnitudes, " << kinds[3] << " subnormals, "
              << kinds[4] << " powers, patterns and binary fractions, " << kinds[5] << " extremes\n";
    EXPECT_EQ(comparison.failures(), 0U);
}

TEST(Shortest, HandCheckedTexts) {
    struct Row {
        double value;
        const char* text;
    };
    const Row rows[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
        {1.0, "1"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {0.3, "0.3"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.001234, "0.001234"},
        {1e-4, "1e-04"},  // "0.0001" is longer
        {1e-5, "1e-05"},
        {1.5e-4, "0.00015"},  // the same length: fixed wins
        {1e4, "10000"},       // the same length: fixed wins
        {1e5, "1e+05"},
        {1.5e5, "150000"},
        {123456.0, "123456"},
        {12.345678, "12.345678"},
        {0.00016861404993605663, "0.00016861404993605663"},  // the same length: fixed wins
        {123456789.125, "123456789.125"},                    // the point after nine digits
        {1e15 + 1, "1000000000000001"},
        {18014398509481984.0, "18014398509481984"},  // 2^54: 17 digits, fixed
        {1e21, "1e+21"},
        {1e23, "1e+23"},
        {8.41e21, "8.41e+21"},
        {123456789012345678901.0, "123456789012345683968"},  // fixed: the exact integer
        {9007199254740993.0, "9007199254740992"},
        {1e100, "1e+100"},
        {1e-100, "1e-100"},
        {std::ldexp(1.0, -20), "9.5367431640625e-07"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
        {-std::numeric_limits<double>::min(), "-2.2250738585072014e-308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {2 * std::numeric_limits<double>::denorm_min(), "1e-323"},
        {3 * std::numeric_limits<double>::denorm_min(), "1.5e-323"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(shortestText(row.value), row.text);
    }
}

}  // namespace
}  // namespace tarnwick
