// Property tests: every text of notation::writeFixed / writeExponent /
// writeGeneral must equal, byte for byte, the text of the plain reference in
// common/notation_reference.hpp (exact big-integer expansion, then the
// 17-digit and the shown-digit half-up rounding on digit strings).
//
// Each double is written with the program's five conversions ("%12.4g",
// "%12.4lf", "%12.4e", "%10.2lf", "%8.4g") and with f, e and g at the
// precisions 0, 1, 2, 6, 8, 10, 16 and 17 in several widths.
//
// The random cases start from a fixed seed; TARNWICK_NOTATION_SEED=<number>
// runs another one. NotationProperty.SweepMillions covers several million
// doubles and takes some seconds; the other tests are quick (skip the sweep
// in a quick loop with --gtest_filter=-*SweepMillions or ctest -E
// SweepMillions). Under AddressSanitizer the sweep covers a sixteenth.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "common/notation.hpp"
#include "common/notation_reference.hpp"
#include "support/sanitizer.hpp"

namespace {

namespace ref = tarnwick::notation_reference;
namespace notation = tarnwick::notation;

// ASan+UBSan, mostly in unoptimised builds, run the reference and the
// module some 30 to 50 times slower: there the sweep covers a sixteenth.
#ifdef TARNWICK_UNDER_SANITIZER
constexpr long kSweepDivisor = 16;
#else
constexpr long kSweepDivisor = 1;
#endif

struct Conversion {
    char letter;  // 'f', 'e' or 'g'
    int width;
    int precision;
};

std::string describe(Conversion conversion) {
    std::string text = "%";
    text.append(std::to_string(conversion.width)).append(".").append(std::to_string(conversion.precision));
    text.append(conversion.letter == 'f' ? "lf" : std::string(1, conversion.letter));
    return text;
}

std::array<Conversion, 29> makeConversions() {
    std::array<Conversion, 29> list{{{'g', 12, 4}, {'f', 12, 4}, {'e', 12, 4}, {'f', 10, 2}, {'g', 8, 4}}};
    constexpr int kPrecisions[] = {0, 1, 2, 6, 8, 10, 16, 17};
    constexpr int kWidths[] = {0, 9, 24, 40};
    std::size_t next = 5;
    for (std::size_t i = 0; i < 8; ++i) {
        list[next++] = {'f', kWidths[i % 4], kPrecisions[i]};
        list[next++] = {'e', kWidths[(i + 1) % 4], kPrecisions[i]};
        list[next++] = {'g', kWidths[(i + 2) % 4], kPrecisions[i]};
    }
    return list;
}

const std::array<Conversion, 29> kConversions = makeConversions();

std::string hexBits(double value) {
    std::ostringstream text;
    text << "0x" << std::hex << std::setw(16) << std::setfill('0') << std::bit_cast<std::uint64_t>(value);
    return text.str();
}

std::uint64_t seed() {
    const char* text = std::getenv("TARNWICK_NOTATION_SEED");
    return text != nullptr ? std::strtoull(text, nullptr, 0) : 20260613;
}

// Compares notation:: with the reference for every conversion of a double
// and keeps the counts; the first few differences are reported in full.
class Comparison {
public:
    void check(double value) {
        const ref::Decimal17 decimal = ref::toDecimal17(value);
        for (const Conversion& conversion : kConversions) {
            char buffer[notation::kMaxNumberLength + 16];
            std::size_t length = 0;
            std::string expected;
            switch (conversion.letter) {
                case 'f':
                    length = notation::writeFixed(buffer, value, conversion.width, conversion.precision);
                    expected = ref::formatFixed(decimal, conversion.width, conversion.precision);
                    break;
                case 'e':
                    length = notation::writeExponent(buffer, value, conversion.width, conversion.precision);
                    expected = ref::formatExponent(decimal, conversion.width, conversion.precision);
                    break;
                default:
                    length = notation::writeGeneral(buffer, value, conversion.width, conversion.precision);
                    expected = ref::formatGeneral(decimal, conversion.width, conversion.precision);
                    break;
            }
            ++conversions_;
            const bool fits = length <= notation::kMaxNumberLength;
            if (fits && std::string_view(buffer, length) == expected)
                continue;
            if (++differences_ <= kReported) {
                ADD_FAILURE()
                    << "double " << hexBits(value) << " by \"" << describe(conversion)
                    << "\": notation wrote \""
                    << (fits ? std::string(buffer, length)
                             : std::string("<").append(std::to_string(length)).append(" characters>"))
                    << "\", reference \"" << expected << "\"";
            }
        }
        ++doubles_;
    }

    // The double and its neighbours `ulps` steps up and down.
    void checkAround(double value, int ulps) {
        check(value);
        double up = value;
        double down = value;
        for (int i = 0; i < ulps; ++i) {
            up = std::nextafter(up, std::numeric_limits<double>::infinity());
            down = std::nextafter(down, -std::numeric_limits<double>::infinity());
            check(up);
            check(down);
        }
    }

    long doubles() const { return doubles_; }

    // Ends a test: no difference at all, and the figures on record.
    void expectNoDifference(const char* what) const {
        EXPECT_EQ(differences_, 0) << differences_ << " of " << conversions_ << " texts differ";
        std::cout << "[ figures  ] " << what << ": " << doubles_ << " doubles, " << conversions_
                  << " texts compared\n";
    }

private:
    static constexpr long kReported = 20;
    long doubles_ = 0;
    long conversions_ = 0;
    long differences_ = 0;
};

double parse(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

std::string anyDigits(std::mt19937_64& random, int count) {
    std::string digits;
    for (int i = 0; i < count; ++i)
        digits += static_cast<char>('0' + random() % 10);
    return digits;
}

// `count` digits, the first not 0.
std::string randomDigits(std::mt19937_64& random, int count) {
    std::string digits = anyDigits(random, count);
    if (count > 0 && digits[0] == '0')
        digits[0] = static_cast<char>('1' + random() % 9);
    return digits;
}

int randomInt(std::mt19937_64& random, int low, int high) {
    return low + static_cast<int>(random() % static_cast<std::uint64_t>(high - low + 1));
}

double withRandomSign(std::mt19937_64& random, double value) {
    return (random() & 1) != 0 ? -value : value;
}

// Any 64-bit pattern; one in eight with a zero exponent field, so that the
// subnormals get their share.
void randomBitPatterns(Comparison& comparison, std::mt19937_64& random, long count) {
    for (long i = 0; i < count; ++i) {
        std::uint64_t bits = random();
        if (i % 8 == 0)
            bits &= 0x800fffffffffffffULL;
        comparison.check(std::bit_cast<double>(bits));
    }
}

// Decimals of 1 to 17 significant digits with exponents over the whole
// range of doubles, read as the nearest double.
void randomDecimals(Comparison& comparison, std::mt19937_64& random, long count) {
    for (long i = 0; i < count; ++i) {
        const std::string digits = randomDigits(random, randomInt(random, 1, 17));
        const double value = parse(digits + "e" + std::to_string(randomInt(random, -340, 310)));
        comparison.check(withRandomSign(random, value));
    }
}

// Halfway points of the shown digits of every precision and their
// neighbours: decimal ties read as the nearest double (stored just off the
// tie), and exact binary ties, odd multiples of 2^-j, which end in 5 at
// the j-th decimal.
void ties(Comparison& comparison, std::mt19937_64& random, long count) {
    constexpr int kPrecisions[] = {0, 1, 2, 4, 6, 10, 16, 17};
    for (long i = 0; i < count; ++i) {
        const int precision = kPrecisions[random() % 8];
        std::string text;
        switch (i % 4) {
            case 0:  // f: the 5 just after the last decimal
                text = (random() % 4 == 0 ? "0" : randomDigits(random, randomInt(random, 1, 17))) + "." +
                       anyDigits(random, precision) + "5";
                break;
            case 1:  // e: the 5 just after the last decimal of the mantissa
            case 2:  // g: the 5 just after the last significant digit
            {
                const int shown = (i % 4 == 1) ? precision + 1 : std::max(precision, 1);
                const std::string digits = randomDigits(random, shown);
                text = digits.substr(0, 1) + "." + digits.substr(1) + "5e" +
                       std::to_string(randomInt(random, -325, 307));
                break;
            }
            default: {
                const int bits = randomInt(random, 1, 53);
                const std::uint64_t odd = (random() >> (64 - bits)) | 1;
                comparison.checkAround(
                    withRandomSign(random, std::ldexp(static_cast<double>(odd), -randomInt(random, 1, 64))),
                    2);
                continue;
            }
        }
        comparison.checkAround(withRandomSign(random, parse(text)), 4);
    }
}

// Halfway points of the 17-digit rounding that carry into the shown
// digits: the shown digits, then 4, 9s up to the 17th significant digit and
// a 5 as the 18th (0.12499999999999995 is "0.13" by "%.2lf" but its
// neighbour below is "0.12"), each with its neighbours.
void carriesIntoShownDigits(Comparison& comparison, std::mt19937_64& random, long count) {
    for (long i = 0; i < count; ++i) {
        const int shown = randomInt(random, 1, 16);
        const std::string digits = randomDigits(random, shown) + "4" + std::string(16 - shown, '9') + "5";
        std::string text;
        if (i % 2 == 0) {  // f: the shown digits end at the last decimal
            const int whole = randomInt(random, 1, shown);
            text = digits.substr(0, static_cast<std::size_t>(whole)) + "." +
                   digits.substr(static_cast<std::size_t>(whole));
        } else {  // e and g: the shown digits in the mantissa
            text = digits.substr(0, 1) + "." + digits.substr(1) + "e" +
                   std::to_string(randomInt(random, -30, 30));
        }
        comparison.checkAround(withRandomSign(random, parse(text)), 4);
    }
}

// 10^k, the halfway points 5·10^k, 9.5·10^k, 9.95·10^k, ... 9.99...95·10^k
// where the shown digits carry into a new digit and the exponent or the
// form of g changes, each with its neighbours; among them the doubles just
// below a power of ten whose 17-digit rounding carries (1e-14 is one).
void powersOfTen(Comparison& comparison) {
    for (int k = -324; k <= 308; ++k) {
        const std::string exponent = std::string("e").append(std::to_string(k));
        comparison.checkAround(parse("1" + exponent), 8);
        comparison.checkAround(parse("5" + exponent), 4);
        std::string mantissa = "9.";
        for (int nines = 0; nines <= 16; ++nines) {
            comparison.checkAround(parse(mantissa + "5" + exponent), 4);
            mantissa += "9";
        }
    }
}

void extremes(Comparison& comparison) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const double values[] = {
        0.0,
        std::numeric_limits<double>::denorm_min(),
        std::bit_cast<double>(std::uint64_t{0x000fffffffffffff}),  // largest subnormal
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::max(),
        kInfinity,
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::signaling_NaN(),
        std::bit_cast<double>(std::uint64_t{0x7ff0000000000001}),
        std::bit_cast<double>(std::uint64_t{0x7fffffffffffffff}),
    };
    for (const double value : values) {
        comparison.checkAround(value, 4);
        comparison.checkAround(-value, 4);
    }
}

TEST(NotationProperty, ExtremesAndTheirNeighboursMatchTheReference) {
    Comparison comparison;
    extremes(comparison);
    comparison.expectNoDifference("extremes");
}

TEST(NotationProperty, PowersOfTenAndCarriesMatchTheReference) {
    Comparison comparison;
    powersOfTen(comparison);
    comparison.expectNoDifference("powers of ten");
}

TEST(NotationProperty, RandomDoublesMatchTheReference) {
    SCOPED_TRACE("TARNWICK_NOTATION_SEED=" + std::to_string(seed()));
    std::mt19937_64 random(seed());
    Comparison comparison;
    randomBitPatterns(comparison, random, 20000);
    randomDecimals(comparison, random, 20000);
    ties(comparison, random, 4000);
    carriesIntoShownDigits(comparison, random, 4000);
    comparison.expectNoDifference("random quick");
}

TEST(NotationProperty, SweepMillions) {
    SCOPED_TRACE("TARNWICK_NOTATION_SEED=" + std::to_string(seed()));
    std::mt19937_64 random(seed() + 1);
    Comparison comparison;
    randomBitPatterns(comparison, random, 1600000 / kSweepDivisor);
    randomDecimals(comparison, random, 1600000 / kSweepDivisor);
    ties(comparison, random, 160000 / kSweepDivisor);
    carriesIntoShownDigits(comparison, random, 160000 / kSweepDivisor);
    comparison.expectNoDifference("sweep");
}

}  // namespace
