#include "common/notation.hpp"

#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tarnwick::notation {
namespace {

constexpr int kDigits = 17;  // significant digits of the first rounding

constexpr std::uint64_t kPowersOfTen[] = {1ULL,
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
                                          1000000000000000000ULL};

__extension__ typedef unsigned __int128 Wide;

// A finite value taken to 17 significant digits, half up:
// |value| = digits * 10^(exponent - 16), digits in [1e16, 1e17),
// or digits 0 (and exponent 0) for a zero.
struct Decimal17 {
    bool negative;
    std::uint64_t digits;
    int exponent;
};

// The slow path, for values far from 1: to_chars gives the correctly
// rounded 17 digits (ties to even). Exact ties never reach it: a tie means
// |value| * 2 * 10^k is the odd integer 2*digits + 1 with k = 16 - exponent;
// writing |value| = m * 2^q with m odd, that needs q = -(k + 1) and
// m * 5^k = 2*digits + 1 < 2e17, so 1 <= k <= 24, which the exact path
// below always takes.
void toDecimal17ByText(double magnitude, Decimal17& result) {
    char text[32];
    const auto converted =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, kDigits - 1);
    assert(converted.ec == std::errc());
    // text: d.dddddddddddddddde[+-]dd[d]
    std::uint64_t digits = static_cast<std::uint64_t>(text[0] - '0');
    for (int i = 2; i < 2 + kDigits - 1; ++i) {
        digits = digits * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    const char* exponentText = text + 1 + kDigits;  // the 'e'
    int exponent = 0;
    std::from_chars(exponentText + 2, converted.ptr, exponent);
    if (exponentText[1] == '-') {
        exponent = -exponent;
    }
    result.digits = digits;
    result.exponent = exponent;
}

constexpr int kMaxFastScale = 27;  // 5^27 < 2^64
constexpr int kMaxFastShift = 74;  // m * 2^74 < 2^127
constexpr int kMaxFastDivisor = 22;

template <typename Number, int Base, int Count>
constexpr auto powerTable() {
    std::array<Number, Count + 1> table{};
    table[0] = 1;
    for (int i = 1; i <= Count; ++i) {
        table[static_cast<std::size_t>(i)] = table[static_cast<std::size_t>(i - 1)] * Base;
    }
    return table;
}

constexpr auto kPowersOfFive = powerTable<std::uint64_t, 5, kMaxFastScale>();
constexpr auto kWidePowersOfTen = powerTable<Wide, 10, kMaxFastDivisor>();
constexpr std::uint64_t kSeventeenDigitLimit = 100000000000000000ULL;  // 10^17

// floor(m * 2^q * 10^k) and whether the rest is at least one half, computed
// exactly in 128-bit integers. False when the operands leave that range.
bool scaleExactly(std::uint64_t m, int q, int k, std::uint64_t& whole, bool& halfOrMore) {
    Wide product = 0;
    Wide divisor = 0;  // the value is product / divisor, or product * 2^q / ...
    if (k >= 0) {
        if (k > kMaxFastScale) {
            return false;
        }
        product = static_cast<Wide>(m) * kPowersOfFive[static_cast<std::size_t>(k)];  // below 2^116
        const int shift = q + k;
        if (shift >= 0) {
            if (shift > 10) {  // the result would not have 17 or 18 digits
                return false;
            }
            whole = static_cast<std::uint64_t>(product << shift);
            halfOrMore = false;
            return true;
        }
        if (-shift >= 116) {
            return false;
        }
        const int bits = -shift;
        const Wide floor = product >> bits;
        const Wide rest = product - (floor << bits);
        if (floor >= static_cast<Wide>(kSeventeenDigitLimit) * 10) {
            return false;
        }
        whole = static_cast<std::uint64_t>(floor);
        halfOrMore = rest >= (static_cast<Wide>(1) << (bits - 1));
        return true;
    }
    if (q > kMaxFastShift || q < 0 || -k > kMaxFastDivisor) {
        return false;
    }
    product = static_cast<Wide>(m) << q;
    divisor = kWidePowersOfTen[static_cast<std::size_t>(-k)];
    const Wide floor = product / divisor;
    const Wide rest = product - floor * divisor;
    if (floor >= static_cast<Wide>(kSeventeenDigitLimit) * 10) {
        return false;
    }
    whole = static_cast<std::uint64_t>(floor);
    halfOrMore = rest * 2 >= divisor;
    return true;
}

// Powers of ten near 1 as doubles, to settle the decimal exponent with one
// comparison. Beyond 10^22 and below 1 they are not exact; a value that
// lands on the wrong side of one is caught by the digit count afterwards.
constexpr int kNearPowersLow = -30;
constexpr int kNearPowersHigh = 30;
constexpr auto kNearPowersOfTen = [] {
    std::array<double, kNearPowersHigh - kNearPowersLow + 1> table{};
    double up = 1.0;
    double down = 1.0;
    table[static_cast<std::size_t>(-kNearPowersLow)] = 1.0;
    for (int i = 1; i <= kNearPowersHigh; ++i) {
        up *= 10.0;
        down /= 10.0;
        table[static_cast<std::size_t>(i - kNearPowersLow)] = up;
        table[static_cast<std::size_t>(-i - kNearPowersLow)] = down;
    }
    return table;
}();

// Rounds the exact value half up to 17 significant digits.
Decimal17 toDecimal17(double value) {
    Decimal17 result{std::signbit(value), 0, 0};
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0) {
        return result;
    }
    // |value| = m * 2^q exactly.
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const auto biased = static_cast<int>(bits >> 52);
    std::uint64_t m = bits & ((1ULL << 52) - 1);
    int q = -1074;
    if (biased != 0) {
        m |= 1ULL << 52;
        q = biased - 1075;
    }
    // The decimal exponent is floor(log10 |value|), which is estimate or
    // estimate + 1, since log10 |value| lies in [b, b + 1) * log10(2) with b
    // the binary exponent.
    const int binaryExponent = 63 - std::countl_zero(m) + q;
    int exponent = static_cast<int>(std::floor(binaryExponent * 0.30102999566398120));
    if (exponent + 1 >= kNearPowersLow && exponent + 1 <= kNearPowersHigh &&
        magnitude >= kNearPowersOfTen[static_cast<std::size_t>(exponent + 1 - kNearPowersLow)]) {
        ++exponent;
    }
    std::uint64_t whole = 0;
    bool halfOrMore = false;
    if (!scaleExactly(m, q, kDigits - 1 - exponent, whole, halfOrMore)) {
        toDecimal17ByText(magnitude, result);
        return result;
    }
    if (whole >= kSeventeenDigitLimit || whole < kSeventeenDigitLimit / 10) {
        exponent += whole >= kSeventeenDigitLimit ? 1 : -1;
        if (!scaleExactly(m, q, kDigits - 1 - exponent, whole, halfOrMore)) {
            toDecimal17ByText(magnitude, result);
            return result;
        }
    }
    if (halfOrMore) {
        ++whole;
        if (whole == kSeventeenDigitLimit) {
            whole /= 10;
            ++exponent;
        }
    }
    result.digits = whole;
    result.exponent = exponent;
    return result;
}

// The 17 digits rounded half up to `count` significant digits (1 to 17).
// Returns the rounded digits (count of them) and adds 1 to `exponent` when
// the rounding carries into a new digit.
std::uint64_t roundToSignificant(std::uint64_t digits, int count, int& exponent) {
    if (digits == 0 || count >= kDigits) {
        return digits;
    }
    const std::uint64_t divisor = kPowersOfTen[kDigits - count];
    std::uint64_t kept = digits / divisor;
    if (digits % divisor >= divisor / 2) {
        ++kept;
        if (kept == kPowersOfTen[count]) {
            kept /= 10;
            ++exponent;
        }
    }
    return kept;
}

// Writes `value` in decimal with exactly `count` digits, leading zeros
// included.
void writeDigits(char* out, std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

int digitCount(std::uint64_t value) {
    int count = 1;
    while (count < 19 && value >= kPowersOfTen[count]) {
        ++count;
    }
    return count;
}

// Right-aligns the body in the field: spaces on the left up to `width`.
std::size_t finishField(char* out, const char* body, std::size_t length, int width) {
    const std::size_t field = width > 0 ? static_cast<std::size_t>(width) : 0;
    const std::size_t padding = field > length ? field - length : 0;
    std::memset(out, ' ', padding);
    std::memmove(out + padding, body, length);
    return padding + length;
}

// "inf", "-inf" or "nan" right-aligned; returns 0 for a finite value.
std::size_t writeNonFinite(char* out, double value, int width) {
    if (std::isnan(value)) {
        return finishField(out, "nan", 3, width);
    }
    if (std::isinf(value)) {
        return value < 0 ? finishField(out, "-inf", 4, width) : finishField(out, "inf", 3, width);
    }
    return 0;
}

// Writes "e", the sign and three digits.
char* writeExponentPart(char* out, int exponent) {
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    writeDigits(out, static_cast<std::uint64_t>(magnitude), 3);
    return out + 3;
}

// Writes `kept` (its `count` significant digits, padded with zeros beyond
// the 17th) in the exponent form d.ddd...e+XXX. With `trim`, trailing zeros
// of the fraction and a trailing point are dropped.
char* writeScientific(char* out, std::uint64_t kept, int count, int exponent, bool trim) {
    const int stored = count < kDigits ? count : kDigits;
    char digits[kMaxNumberLength];
    writeDigits(digits, kept, stored);
    std::memset(digits + stored, '0', static_cast<std::size_t>(count - stored));
    int shown = count;
    if (trim) {
        while (shown > 1 && digits[shown - 1] == '0') {
            --shown;
        }
    }
    *out++ = digits[0];
    if (shown > 1) {
        *out++ = '.';
        std::memcpy(out, digits + 1, static_cast<std::size_t>(shown - 1));
        out += shown - 1;
    }
    return writeExponentPart(out, exponent);
}

// Writes the fixed-point form of |value| = digit string * 10^-decimals,
// where the digit string is `digits` followed by `zeros` zeros.
char* writeFixedDigits(char* out, std::uint64_t digits, int zeros, int decimals) {
    char body[kMaxNumberLength];
    int length = 0;
    if (digits == 0) {
        body[length++] = '0';
    } else {
        const int count = digitCount(digits);
        writeDigits(body, digits, count);
        length = count;
    }
    std::memset(body + length, '0', static_cast<std::size_t>(zeros));
    length += zeros;
    if (length <= decimals) {  // a leading "0." and zeros after the point
        const int lead = decimals + 1 - length;
        std::memmove(body + lead, body, static_cast<std::size_t>(length));
        std::memset(body, '0', static_cast<std::size_t>(lead));
        length += lead;
    }
    const int integerDigits = length - decimals;
    std::memcpy(out, body, static_cast<std::size_t>(integerDigits));
    out += integerDigits;
    if (decimals > 0) {
        *out++ = '.';
        std::memcpy(out, body + integerDigits, static_cast<std::size_t>(decimals));
        out += decimals;
    }
    return out;
}

}  // namespace

std::size_t writeFixed(char* out, double value, int width, int decimals) {
    if (const std::size_t written = writeNonFinite(out, value, width)) {
        return written;
    }
    const Decimal17 decimal = toDecimal17(value);
    // |value| * 10^decimals = digits * 10^shift, rounded half up to an integer.
    const int shift = decimal.exponent - (kDigits - 1) + decimals;
    std::uint64_t scaled = 0;
    int zeros = 0;
    if (decimal.digits == 0 || shift < -kDigits) {
        scaled = 0;
    } else if (shift >= 0) {
        scaled = decimal.digits;
        zeros = shift;
    } else {
        const std::uint64_t divisor = kPowersOfTen[-shift];
        scaled = decimal.digits / divisor;
        if (decimal.digits % divisor >= divisor / 2) {
            ++scaled;
        }
    }
    char body[kMaxNumberLength];
    char* end = body;
    if (decimal.negative) {
        *end++ = '-';
    }
    end = writeFixedDigits(end, scaled, zeros, decimals);
    return finishField(out, body, static_cast<std::size_t>(end - body), width);
}

std::size_t writeExponent(char* out, double value, int width, int decimals) {
    if (const std::size_t written = writeNonFinite(out, value, width)) {
        return written;
    }
    const Decimal17 decimal = toDecimal17(value);
    int exponent = decimal.exponent;
    const std::uint64_t kept = roundToSignificant(decimal.digits, decimals + 1, exponent);
    char body[kMaxNumberLength];
    char* end = body;
    if (decimal.negative) {
        *end++ = '-';
    }
    end = writeScientific(end, kept, decimals + 1, exponent, false);
    return finishField(out, body, static_cast<std::size_t>(end - body), width);
}

std::size_t writeGeneral(char* out, double value, int width, int significant) {
    if (const std::size_t written = writeNonFinite(out, value, width)) {
        return written;
    }
    const int precision = significant > 0 ? significant : 1;
    const Decimal17 decimal = toDecimal17(value);
    int exponent = decimal.exponent;
    const std::uint64_t kept = roundToSignificant(decimal.digits, precision, exponent);
    char body[kMaxNumberLength];
    char* end = body;
    if (decimal.negative) {
        *end++ = '-';
    }
    if (exponent < -4 || exponent >= precision) {
        end = writeScientific(end, kept, precision, exponent, true);
    } else {
        // Fixed form with precision - 1 - exponent decimals: the kept digits
        // with the point after digit exponent + 1; trailing zeros dropped.
        const int decimals = precision - 1 - exponent;
        const int stored = precision < kDigits ? precision : kDigits;
        end = writeFixedDigits(end, kept, precision - stored, decimals);
        if (decimals > 0) {
            while (end[-1] == '0') {
                --end;
            }
            if (end[-1] == '.') {
                --end;
            }
        }
    }
    return finishField(out, body, static_cast<std::size_t>(end - body), width);
}

}  // namespace tarnwick::notation
