#include "notation_reference.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnwick::notation_reference {
namespace {

// A non-negative integer in limbs of nine decimal digits, least significant
// limb first. Only what the expansion of a double needs: start from the
// 53-bit mantissa, multiply by small factors, read the decimal digits.
class BigInteger {
public:
    explicit BigInteger(std::uint64_t value) {
        while (value != 0) {
            push(static_cast<std::uint32_t>(value % kLimbBase));
            value /= kLimbBase;
        }
    }

    // factor at most 2^31, so that limb * factor + carry fits in 64 bits.
    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < size_; ++i) {
            const std::uint64_t product = std::uint64_t{limbs_[i]} * factor + carry;
            limbs_[i] = static_cast<std::uint32_t>(product % kLimbBase);
            carry = product / kLimbBase;
        }
        while (carry != 0) {
            push(static_cast<std::uint32_t>(carry % kLimbBase));
            carry /= kLimbBase;
        }
    }

    void multiplyByPowerOfTwo(int count) {
        for (; count >= 31; count -= 31)
            multiply(std::uint32_t{1} << 31);
        multiply(std::uint32_t{1} << count);
    }

    void multiplyByPowerOfFive(int count) {
        constexpr std::uint32_t kFiveToThe13 = 1220703125;  // < 2^31
        for (; count >= 13; count -= 13)
            multiply(kFiveToThe13);
        std::uint32_t factor = 1;
        for (; count > 0; --count)
            factor *= 5;
        multiply(factor);
    }

    // All decimal digits, most significant first, without leading zeros;
    // "0" for zero.
    std::string digits() const {
        if (size_ == 0)
            return "0";
        std::string text;
        text.reserve(size_ * 9);
        for (std::size_t i = size_; i-- > 0;) {
            char limb[9];
            std::uint32_t rest = limbs_[i];
            for (int d = 8; d >= 0; --d) {
                limb[d] = static_cast<char>('0' + rest % 10);
                rest /= 10;
            }
            text.append(limb, 9);
        }
        const std::size_t first = text.find_first_not_of('0');
        return text.substr(first);
    }

private:
    static constexpr std::uint64_t kLimbBase = 1000000000;
    // m * 5^1074 with m < 2^53 has at most 767 digits; m * 2^971 at most 309.
    static constexpr std::size_t kMaxLimbs = 96;

    void push(std::uint32_t limb) {
        assert(size_ < kMaxLimbs);
        limbs_[size_++] = limb;
    }

    std::uint32_t limbs_[kMaxLimbs] = {};
    std::size_t size_ = 0;
};

struct Parts {
    bool negative;
    int biasedExponent;
    std::uint64_t fraction;
};

Parts split(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return {(bits >> 63) != 0, static_cast<int>((bits >> 52) & 0x7ff), bits & ((std::uint64_t{1} << 52) - 1)};
}

// The magnitude of a finite double as integer digits and a decimal shift:
// |value| = digits * 10^-shift, exactly.
struct ExactDigits {
    std::string digits;
    int shift;
};

ExactDigits exactDigits(double value) {
    const Parts parts = split(value);
    assert(parts.biasedExponent != 0x7ff);
    std::uint64_t mantissa = parts.fraction;
    int binaryExponent = -1074;
    if (parts.biasedExponent != 0) {
        mantissa |= std::uint64_t{1} << 52;
        binaryExponent = parts.biasedExponent - 1075;
    }
    if (mantissa == 0)
        return {"0", 0};
    BigInteger number(mantissa);
    if (binaryExponent >= 0) {
        number.multiplyByPowerOfTwo(binaryExponent);
        return {number.digits(), 0};
    }
    // m * 2^-k = m * 5^k / 10^k
    number.multiplyByPowerOfFive(-binaryExponent);
    return {number.digits(), -binaryExponent};
}

// Adds one to a string of decimal digits: "129" -> "130", "99" -> "100",
// "" -> "1".
void increment(std::string& digits) {
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
}

// The value rounded half up on its 17 digits to the decimal position
// `lowest` (10^lowest is the last digit kept): returns q, without leading
// zeros ("0" for zero), with rounded value = q * 10^lowest.
std::string roundAt(const Decimal17& value, int lowest) {
    const int kept = value.exponent - lowest + 1;
    if (value.zero || kept < 0)
        return "0";
    if (kept >= 17) {
        return std::string(value.digits.begin(), value.digits.end()) +
               std::string(static_cast<std::size_t>(kept - 17), '0');
    }
    std::string q(value.digits.begin(), value.digits.begin() + kept);
    if (value.digits[static_cast<std::size_t>(kept)] >= '5')
        increment(q);
    return q.empty() ? "0" : q;
}

std::string fixedBody(const Decimal17& value, int decimals) {
    std::string q = roundAt(value, -decimals);
    const auto fraction = static_cast<std::size_t>(decimals);
    if (q.size() < fraction + 1)
        q.insert(0, fraction + 1 - q.size(), '0');
    if (decimals == 0)
        return q;
    return q.substr(0, q.size() - fraction) + "." + q.substr(q.size() - fraction);
}

std::string exponentBody(const Decimal17& value, int decimals) {
    const auto shown = static_cast<std::size_t>(decimals) + 1;
    std::string q(shown, '0');
    int exponent = 0;
    if (!value.zero) {
        q = roundAt(value, value.exponent - decimals);
        exponent = value.exponent;
        if (q.size() == shown + 1) {  // 9.99...5 became 10.00...
            ++exponent;
            q.pop_back();
        }
        assert(q.size() == shown);
    }
    std::string text(1, q[0]);
    if (decimals > 0)
        text += "." + q.substr(1);
    text += exponent < 0 ? "e-" : "e+";
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    return text + digits;
}

// Drops the trailing zeros of a fraction and then a trailing point.
void dropTrailingZeros(std::string& text) {
    if (text.find('.') == std::string::npos)
        return;
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
}

// Sign, special values and the field: the body is the text of the
// magnitude of a finite value.
template <typename Body>
std::string finish(const Decimal17& value, int width, Body body) {
    std::string text;
    switch (value.kind) {
        case Decimal17::Kind::undefined:
            text = "nan";
            break;
        case Decimal17::Kind::infinite:
            text = value.negative ? "-inf" : "inf";
            break;
        case Decimal17::Kind::finite:
            text = (value.negative ? "-" : "") + body();
            break;
    }
    if (text.size() < static_cast<std::size_t>(width)) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    }
    return text;
}

}  // namespace

std::string exactDecimal(double value) {
    const ExactDigits exact = exactDigits(value);
    const auto shift = static_cast<std::size_t>(exact.shift);
    std::string digits = exact.digits;
    if (digits.size() < shift + 1)
        digits.insert(0, shift + 1 - digits.size(), '0');
    std::string text = digits.substr(0, digits.size() - shift);
    if (shift > 0)
        text.append(".").append(digits, digits.size() - shift);
    dropTrailingZeros(text);
    return text;
}

Decimal17 toDecimal17(double value) {
    const Parts parts = split(value);
    Decimal17 result;
    result.negative = parts.negative;
    if (parts.biasedExponent == 0x7ff) {
        result.kind = parts.fraction == 0 ? Decimal17::Kind::infinite : Decimal17::Kind::undefined;
        return result;
    }
    result.digits.fill('0');
    const ExactDigits exact = exactDigits(value);
    if (exact.digits == "0") {
        result.zero = true;
        return result;
    }
    // digits d0 d1 d2 ... times 10^-shift: d0 stands at 10^(count - 1 - shift).
    result.exponent = static_cast<int>(exact.digits.size()) - 1 - exact.shift;
    std::string first18 = exact.digits.substr(0, 18);
    first18.resize(18, '0');
    std::string first17 = first18.substr(0, 17);
    if (first18[17] >= '5') {
        increment(first17);
        if (first17.size() == 18) {  // 99...9 became 100...0
            first17.pop_back();
            ++result.exponent;
        }
    }
    std::copy(first17.begin(), first17.end(), result.digits.begin());
    return result;
}

std::string formatFixed(const Decimal17& value, int width, int decimals) {
    return finish(value, width, [&] { return fixedBody(value, decimals); });
}

std::string formatExponent(const Decimal17& value, int width, int decimals) {
    return finish(value, width, [&] { return exponentBody(value, decimals); });
}

std::string formatGeneral(const Decimal17& value, int width, int significant) {
    const int digits = std::max(significant, 1);
    return finish(value, width, [&] {
        // The decimal exponent of the value rounded to `digits` digits.
        int exponent = 0;
        if (!value.zero) {
            const std::string q = roundAt(value, value.exponent - digits + 1);
            exponent = value.exponent + (q.size() > static_cast<std::size_t>(digits) ? 1 : 0);
        }
        if (exponent < -4 || exponent >= digits) {
            std::string body = exponentBody(value, digits - 1);
            const std::size_t e = body.find('e');
            std::string mantissa = body.substr(0, e);
            dropTrailingZeros(mantissa);
            return mantissa + body.substr(e);
        }
        std::string body = fixedBody(value, digits - 1 - exponent);
        dropTrailingZeros(body);
        return body;
    });
}

std::string fixed(double value, int width, int decimals) {
    return formatFixed(toDecimal17(value), width, decimals);
}

std::string exponent(double value, int width, int decimals) {
    return formatExponent(toDecimal17(value), width, decimals);
}

std::string general(double value, int width, int significant) {
    return formatGeneral(toDecimal17(value), width, significant);
}

}  // namespace tarnwick::notation_reference
