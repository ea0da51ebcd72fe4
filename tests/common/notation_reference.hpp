// A slow, plain reference for the number notation, used to check
// notation::writeFixed / writeExponent / writeGeneral in the property tests
// and the fuzz target. It follows the rules literally:
//
//  1. the double is split into an integer mantissa and a power of two, and
//     its exact decimal expansion is computed with a big integer;
//  2. the expansion is cut to 18 significant digits and rounded half up to
//     17 (the 18th digit decides);
//  3. the digits shown are rounded half up on that 17-digit string, as
//     whole decimal digit strings, with no floating-point arithmetic.
//
// Speed matters only so far as the sweeps over millions of doubles take
// seconds rather than minutes; nothing here is shared with the program.
#pragma once

#include <array>
#include <string>

namespace tarnwick::notation_reference {

// A double as the program sees it before it shows any digit.
struct Decimal17 {
    enum class Kind { finite, infinite, undefined };
    Kind kind = Kind::finite;
    bool negative = false;  // the sign bit (also of zero); ignored for nan
    bool zero = false;
    // 17 significant digits '0'..'9'; digits[0] is not '0' unless zero.
    std::array<char, 17> digits{};
    // The value is digits[0].digits[1..16] times ten to this power.
    int exponent = 0;
};

// The exact decimal expansion of a finite double's magnitude, all digits,
// as "<integer digits>.<fraction digits>" without superfluous zeros
// ("0.125", "100", "0.1000000000000000055511151231257827021181583404541015625").
std::string exactDecimal(double value);

// Steps 1 and 2 above.
Decimal17 toDecimal17(double value);

// "%W.Pf", "%W.Pe", "%W.Pg" from an already rounded value.
std::string formatFixed(const Decimal17& value, int width, int decimals);
std::string formatExponent(const Decimal17& value, int width, int decimals);
std::string formatGeneral(const Decimal17& value, int width, int significant);

// The same from the double.
std::string fixed(double value, int width, int decimals);
std::string exponent(double value, int width, int decimals);
std::string general(double value, int width, int significant);

}  // namespace tarnwick::notation_reference
