// The number notation on its documented examples and the hard cases of its
// rounding rules, one table.
//
// How the expected texts were made: by hand from the rules, reading the
// exact binary value of each double (noted where it matters), taking it to
// 17 significant digits (the 18th digit rounding half up), then rounding
// the shown digits half up on that string; exponents with a sign and three
// digits; g in exponent form when the exponent of the value rounded to its
// digits is below -4 or not below the digits. Every row was checked against
// an independent calculation in Python's decimal module, and the loop also
// checks it against the plain reference (common/notation_reference.hpp).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "common/notation.hpp"
#include "common/notation_reference.hpp"

namespace {

namespace notation = tarnwick::notation;
namespace ref = tarnwick::notation_reference;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();                  // 1.7976931348623157e308
constexpr double kMinSubnormal = std::numeric_limits<double>::denorm_min();  // 4.9406564584124654e-324
constexpr double kBelowOne = 0.99999999999999989;  // 1 - 2^-53 = 0.999999999999999888977...

struct Row {
    double value;
    char letter;  // 'f', 'e' or 'g'
    int width;
    int precision;
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << std::hexfloat << row.value << " (bits 0x" << std::hex
               << std::bit_cast<std::uint64_t>(row.value) << std::dec << ") by %" << row.width << "."
               << row.precision << row.letter << " -> \"" << row.expected << "\"";
}

const Row kRows[] = {
    // Documented examples. 0.125, 1.0625, 12345 are exact ties: away from zero.
    {0.125, 'f', 10, 2, "      0.13"},
    {1.0625, 'g', 8, 4, "   1.063"},
    {1.0625, 'g', 12, 4, "       1.063"},
    {0.0125, 'e', 12, 4, " 1.2500e-002"},   // 17 digits 1.2500000000000001e-2
    {-0.0125, 'e', 12, 4, "-1.2500e-002"},  // the minus takes the place of the space
    {0.0, 'e', 12, 4, " 0.0000e+000"},
    {12345.0, 'g', 12, 4, "  1.235e+004"},
    // Stored just below a tie, pulled onto it by the 17-digit rounding:
    // 0.104999999999999996114... -> 0.10500000000000000 -> 0.11
    {0.105, 'f', 10, 2, "      0.11"},
    // 1.00649999999999995026... -> 1.0065000000000000 -> 1.007
    {1.0065, 'g', 8, 4, "   1.007"},
    {1.0065, 'g', 12, 4, "       1.007"},
    // Stored just below a tie and kept there: 0.01499999999999999944... ->
    // 0.014999999999999999; 0.49999999999999994448... -> 0.49999999999999994.
    {0.015, 'f', 10, 2, "      0.01"},
    {0.49999999999999994, 'f', 0, 0, "0"},
    // Stored just above a tie: 0.00050000000000000001040...
    {0.0005, 'f', 0, 3, "0.001"},
    // An exact tie of the 17-digit rounding itself: 95000000000000.0625 has
    // exactly 18 digits, the last a 5, so the 17 digits end in ...063.
    {95000000000000.0625, 'f', 12, 4, "95000000000000.0630"},
    {-95000000000000.0625, 'e', 0, 16, "-9.5000000000000063e+013"},
    // Ties at precision 0, and a carry into a new digit.
    {2.5, 'f', 0, 0, "3"},
    {-2.5, 'f', 0, 0, "-3"},
    {0.5, 'f', 0, 0, "1"},
    {2.5, 'e', 0, 0, "3e+000"},
    {9.5, 'e', 0, 0, "1e+001"},
    {15.0, 'g', 0, 0, "2e+001"},            // 0 digits count as 1: 1.5e1 -> 2e+001
    {9.99995, 'e', 12, 4, " 1.0000e+001"},  // 9.9999500000000001165...
    // Zeros keep their sign, also a negative value rounded to zero.
    {-0.0, 'e', 12, 4, "-0.0000e+000"},
    {-0.0, 'f', 10, 2, "     -0.00"},
    {-0.0, 'f', 12, 4, "     -0.0000"},
    {-0.0, 'g', 12, 4, "          -0"},
    {0.0, 'g', 12, 4, "           0"},
    {0.0, 'f', 10, 2, "      0.00"},
    {-0.001, 'f', 10, 2, "     -0.00"},
    // g: the form follows the exponent after rounding to 4 digits.
    {0.0001, 'g', 12, 4, "      0.0001"},        // exponent -4: fixed, 0.0001000 without zeros
    {0.00009999, 'g', 12, 4, "  9.999e-005"},    // exponent -5
    {0.000099995, 'g', 12, 4, "  9.999e-005"},   // 9.9994999999999993828...e-5: below the tie
    {0.0000999951, 'g', 12, 4, "      0.0001"},  // rounds up to 1.000e-4: fixed
    {99995.0, 'g', 12, 4, "      1e+005"},       // 9.9995e4 -> 1.000e5, zeros and point dropped
    {99994.0, 'g', 12, 4, "  9.999e+004"},
    {9999.5, 'g', 12, 4, "      1e+004"},  // 9.9995e3 -> 1.000e4: exponent 4 is not below 4
    {9999.4, 'g', 12, 4, "        9999"},  // 9999.3999999999996362...
    {1234.5, 'g', 12, 4, "        1235"},
    {100.0, 'g', 12, 4, "         100"},  // no point: the integer zeros stay
    // 1 - 2^-53: 17 digits 0.99999999999999989.
    {kBelowOne, 'g', 12, 4, "           1"},
    {kBelowOne, 'f', 12, 4, "      1.0000"},
    {kBelowOne, 'g', 0, 17, "0.99999999999999989"},
    {kBelowOne, 'g', 0, 16, "0.9999999999999999"},
    // The 17-digit rounding itself carries into a new exponent: the double
    // 1e-14 is 9.99999999999999998819...e-15 -> 1.0000000000000000e-14.
    {1e-14, 'e', 0, 16, "1.0000000000000000e-014"},
    {1e-14, 'g', 0, 17, "1e-014"},
    // Subnormals and the largest double; three exponent digits at both ends.
    {kMinSubnormal, 'e', 12, 4, " 4.9407e-324"},
    {kMinSubnormal, 'g', 12, 4, "  4.941e-324"},
    {kMinSubnormal, 'f', 10, 2, "      0.00"},
    {-kMinSubnormal, 'f', 10, 2, "     -0.00"},
    {2.2250738585072009e-308, 'e', 12, 4, " 2.2251e-308"},  // the largest subnormal
    {1e100, 'e', 12, 4, " 1.0000e+100"},
    {kMax, 'e', 12, 4, " 1.7977e+308"},
    {kMax, 'g', 12, 4, "  1.798e+308"},
    // Fixed point past 17 digits shows zeros; the field grows with the text.
    // 1e23 is 99999999999999991611392 -> 9.9999999999999992e22.
    {1e23, 'f', 12, 4, "99999999999999992000000.0000"},
    {kMax, 'f', 12, 4, "17976931348623157" + std::string(292, '0') + ".0000"},
    {123456789.0, 'f', 10, 2, "123456789.00"},
    {123456.0, 'g', 8, 4, "1.235e+005"},
    // Infinities and undefined values, right-aligned; nan has no sign.
    {kInfinity, 'g', 12, 4, "         inf"},
    {-kInfinity, 'e', 12, 4, "        -inf"},
    {-kInfinity, 'f', 10, 2, "      -inf"},
    {kNan, 'f', 10, 2, "       nan"},
    {-kNan, 'g', 8, 4, "     nan"},
    {kInfinity, 'f', 0, 2, "inf"},
};

TEST(Notation, WritesTheTableOfExamplesAndHardCases) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row);
        char buffer[notation::kMaxNumberLength];
        std::size_t length = 0;
        std::string reference;
        switch (row.letter) {
            case 'f':
                length = notation::writeFixed(buffer, row.value, row.width, row.precision);
                reference = ref::fixed(row.value, row.width, row.precision);
                break;
            case 'e':
                length = notation::writeExponent(buffer, row.value, row.width, row.precision);
                reference = ref::exponent(row.value, row.width, row.precision);
                break;
            default:
                length = notation::writeGeneral(buffer, row.value, row.width, row.precision);
                reference = ref::general(row.value, row.width, row.precision);
                break;
        }
        ASSERT_LE(length, notation::kMaxNumberLength);
        EXPECT_EQ(std::string(buffer, length), row.expected);
        EXPECT_EQ(reference, row.expected) << "the reference disagrees";
    }
}

// The reference's exact expansion, on which every property test stands.
TEST(NotationReference, ExpandsDoublesExactly) {
    EXPECT_EQ(ref::exactDecimal(0.1), "0.1000000000000000055511151231257827021181583404541015625");
    EXPECT_EQ(ref::exactDecimal(0.125), "0.125");
    EXPECT_EQ(ref::exactDecimal(1e23), "99999999999999991611392");
    EXPECT_EQ(ref::exactDecimal(0.0), "0");
    EXPECT_EQ(ref::exactDecimal(std::ldexp(1.0, 100)), "1267650600228229401496703205376");
    // 2^-1074: 1074 decimals, the last one 5, the first non-zero digits 4940656458...
    const std::string tiny = ref::exactDecimal(kMinSubnormal);
    EXPECT_EQ(tiny.size(), 2 + 1074u);
    EXPECT_EQ(tiny.substr(0, 2 + 323 + 10), "0." + std::string(323, '0') + "4940656458");
    EXPECT_EQ(tiny.back(), '5');
}

}  // namespace
