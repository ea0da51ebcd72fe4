#include "common/shortest.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/big_integer.hpp"
#include "common/decimal_words.hpp"

namespace tarnwick {
namespace {

__extension__ typedef unsigned __int128 Wide;

// Method. A finite positive double is v = c * 2^q with an integer c. The
// doubles that read back as v are those of the rounding interval around v,
// which reaches half-way to each neighbour: [v - 2^(q-1), v + 2^(q-1)], or
// [v - 2^(q-2), v + 2^(q-1)] when c is a power of two whose lower neighbour
// is twice as close. Its ends belong to it when c is even (reading rounds a
// half to the even mantissa). In quarters of 2^q the ends and v are
// cbl = 4c - 2 (or 4c - 1), cbr = 4c + 2 and cb = 4c.
//
// A decimal exponent k is chosen so that the interval, scaled by 10^-k, is
// at least 1 and below 10 wide: then it holds at least one integer and at
// most one multiple of 10. Let s = floor(v * 10^-k) and t = s + 1. When a
// multiple of 10 lies in the interval it is the only candidate of fewer
// digits than s, and the only one of the shortest length (its trailing
// zeros go). Otherwise one or both of s and t lie in it; of two, the one
// nearer to v is taken, the even one on an exact half. This holds for
// integers too: no shortcut is needed for them.
//
// The three scaled ends are computed as floor(x) with a sticky last bit
// (set when x is not an integer) from a 128-bit g slightly above
// 10^-k * 2^(127 - floor(-k * log2 10)): the error of g moves the product by
// less than 2^-70, while a non-integer x = cp * 2^q * 10^-k stays much
// further than that from every integer, so the floor and the sticky bit are
// exact. The sweep in the tests compares every result with std::to_chars.
//
// For a normal double, k and the shift h come from a table by the binary
// exponent, and each product needs only the top word of g but in the rare
// case where the bottom word could change the result (see writeShortest).
//
// Text. The chosen digits, between 1 and 10^17, are scaled to exactly 17
// digits (a normal double's have 16 or 17 already: s lies between 2^52 and
// 10 * 2^53) and written as a first digit and sixteen digit characters,
// made all at once in the lanes of one SSE2 register (or two words of
// eight); the trailing zeros are the trailing '0' characters. The layout
// then needs only the first digit's decimal exponent and the count of
// significant digits, and is a few word stores: no loop per character.

// floor(e * log10 2), or floor(e * log10 2 - log10(4/3)) when
// `lessThreeQuarters`: both checked against exact powers of 2 and 10 for
// every e from -1100 to 1000.
constexpr int floorLog10Pow2(int e, bool lessThreeQuarters) {
    return (e * 631305 - (lessThreeQuarters ? 261663 : 0)) >> 21;
}

// floor(e * log2 10) for |e| <= 1233.
constexpr int floorLog2Pow10(int e) {
    return (e * 1741647) >> 19;
}

// 10^e for e in [kMinPower, kMaxPower] as g = hi * 2^64 + lo, the top 128
// bits of 10^e, cut, plus 1.
struct Power {
    std::uint64_t hi;
    std::uint64_t lo;
};

constexpr int kMinPower = -292;  // -k for the largest doubles
constexpr int kMaxPower = 326;   // -k for the smallest subnormal, with room

constexpr int kWords = 20;  // 1280 bits, past 10^326 and 2^1100 / 10^292
using Big = big_integer::BigInteger<kWords>;
using big_integer::bitLength;
using big_integer::bitsAt;

// The top 128 bits of x, cut, plus 1.
constexpr Power topPlusOne(const Big& x) {
    const int from = bitLength(x) - 128;
    Power p{bitsAt(x, from + 64), bitsAt(x, from)};
    p.lo += 1;
    if (p.lo == 0) {
        p.hi += 1;
    }
    return p;
}

constexpr auto kPowers = [] {
    std::array<Power, kMaxPower - kMinPower + 1> table{};
    Big x{};
    x[0] = 1;
    for (int e = 0; e <= kMaxPower; ++e) {  // 10^e exactly, times 10 each step
        table[static_cast<std::size_t>(e - kMinPower)] = topPlusOne(x);
        big_integer::multiplyByTen(x);
    }
    // floor(2^1278 / 10^j), divided by 10 once more each step; its top 128
    // bits are those of 10^-j (a cut of a cut is the cut of the whole).
    x = Big{};
    x[kWords - 1] = 1ULL << 62;
    for (int j = 1; j <= -kMinPower; ++j) {
        big_integer::divideByTen(x);
        table[static_cast<std::size_t>(-j - kMinPower)] = topPlusOne(x);
    }
    return table;
}();

static_assert(kPowers[static_cast<std::size_t>(-kMinPower)].hi == 1ULL << 63 &&
              kPowers[static_cast<std::size_t>(-kMinPower)].lo == 1);
static_assert(kPowers[static_cast<std::size_t>(1 - kMinPower)].hi == 0xA000000000000000ULL);
static_assert(kPowers[static_cast<std::size_t>(-1 - kMinPower)].hi == 0xCCCCCCCCCCCCCCCCULL &&
              kPowers[static_cast<std::size_t>(-1 - kMinPower)].lo == 0xCCCCCCCCCCCCCCCDULL);

// floor(g * cp / 2^128), its last bit set when the product is not an
// integer (round to odd): enough for every comparison that follows. The
// bits of the product below 2^64 are left out, as they hold only the error
// of g.
inline std::uint64_t roundToOdd(const Power& g, std::uint64_t cp) {
    const Wide low = static_cast<Wide>(g.lo) * cp;
    const Wide high = static_cast<Wide>(g.hi) * cp;
    const auto carried = static_cast<std::uint64_t>(low >> 64);
    const std::uint64_t middle = static_cast<std::uint64_t>(high) + carried;
    const std::uint64_t whole = static_cast<std::uint64_t>(high >> 64) + (middle < carried ? 1U : 0U);
    return whole | (middle != 0 ? 1U : 0U);
}

// The 128-bit product of two words, as two words.
struct Words {
    std::uint64_t high;
    std::uint64_t low;
};

inline Words multiply(std::uint64_t a, std::uint64_t b) {
    // The low word by its own multiplication: g++ would otherwise pass the
    // 128-bit product through the stack.
    return {static_cast<std::uint64_t>(static_cast<Wide>(a) * b >> 64), a * b};
}

constexpr std::uint64_t kHiddenBit = 1ULL << 52;

// k and h of a symmetric interval for each biased exponent of a double (0
// and 1 both stand for 2^-1074, the subnormals' spacing).
struct Scaling {
    std::int16_t k;
    std::int16_t h;
};

constexpr auto kScalings = [] {
    std::array<Scaling, 2047> table{};
    for (int biased = 0; biased < 2047; ++biased) {
        const int q = std::max(biased, 1) - 1075;
        const int k = floorLog10Pow2(q, false);
        table[static_cast<std::size_t>(biased)] = {static_cast<std::int16_t>(k),
                                                   static_cast<std::int16_t>(q + floorLog2Pow10(-k) + 1)};
    }
    return table;
}();

// The ends of the interval and v, in quarters scaled by 10^-k, each by
// roundToOdd in full, and k: the way for the subnormals, the powers of two
// and the rare products whose top word is not enough.
struct Ends {
    std::uint64_t lower;
    std::uint64_t v;
    std::uint64_t upper;
    int k;
};

[[gnu::noinline]] Ends exactEnds(std::uint64_t bits) {
    const std::uint64_t fraction = bits & (kHiddenBit - 1);
    const auto biased = static_cast<int>(bits >> 52 & 0x7FF);
    const std::uint64_t c = biased == 0 ? fraction : fraction | kHiddenBit;
    const int q = std::max(biased, 1) - 1075;
    // A power of two with a normal lower neighbour has that neighbour twice
    // as close; then the interval, shorter by a quarter, needs a k one lower.
    const bool asymmetric = fraction == 0 && biased > 1;
    const int k = floorLog10Pow2(q, asymmetric);
    const int h = q + floorLog2Pow10(-k) + 1;  // 1 to 4
    const Power& g = kPowers[static_cast<std::size_t>(-k - kMinPower)];
    const std::uint64_t cb = c << 2;
    return {roundToOdd(g, (cb - 2 + static_cast<std::uint64_t>(asymmetric)) << h), roundToOdd(g, cb << h),
            roundToOdd(g, (cb + 2) << h), k};
}

using decimal_words::eightDigitValues;
using decimal_words::kPowersOfTen;
using decimal_words::kZeroCharacters;

// Sixteen digits as text: the 8 digits of `a` then the 8 of `b` (each
// below 10^8), leading zeros included, in one 16-byte value.
#if defined(__SSE2__)
// SSE2 is part of every x86-64 processor; other machines take the word
// version after #else.
using SixteenDigits = __m128i;

// The same steps as eightDigitValues, for both numbers at once in the 64-bit
// lanes of one register: x * 3518437209 >> 45 is x / 10^4 below 10^8, and
// the high half of a 16-bit product by 5243, shifted by 3, is x / 100 below
// 10^4; by 6592 it is y / 10 below 100 (6592 = 103 * 64).
inline SixteenDigits sixteenDigits(std::uint32_t a, std::uint32_t b) {
    // The two factors of the low products held in registers: as constants
    // the compiler would turn each product into five shifts and additions.
    __m128i hundred = _mm_set1_epi16(100);
    __m128i ten = _mm_set1_epi16(10);
    __asm__("" : "+x"(hundred), "+x"(ten));
    const __m128i x = _mm_set_epi64x(b, a);
    const __m128i thousands = _mm_srli_epi64(_mm_mul_epu32(x, _mm_set1_epi64x(3518437209)), 45);
    const __m128i belowThousands = _mm_sub_epi64(x, _mm_mul_epu32(thousands, _mm_set1_epi64x(10000)));
    const __m128i quads = _mm_or_si128(thousands, _mm_slli_epi64(belowThousands, 32));
    const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(quads, _mm_set1_epi16(5243)), 3);
    const __m128i belowHundreds = _mm_sub_epi16(quads, _mm_mullo_epi16(hundreds, hundred));
    const __m128i pairs = _mm_or_si128(hundreds, _mm_slli_epi32(belowHundreds, 16));
    const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6592));
    const __m128i units = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, ten));
    const __m128i digits = _mm_or_si128(tens, _mm_slli_epi16(units, 8));
    return _mm_add_epi8(digits, _mm_set1_epi8('0'));
}

// The number of '0' characters at the end of the sixteen.
inline int trailingZeros(SixteenDigits text) {
    const auto zero = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(text, _mm_set1_epi8('0'))));
    return std::countl_zero((zero ^ 0xFFFFU) << 16 | 0x8000U);
}

inline void storeSixteen(char* p, SixteenDigits text) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), text);
}

inline Wide asWide(SixteenDigits text) {
    return static_cast<Wide>(static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(text, text))))
               << 64 |
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(text));
}
#else
struct SixteenDigits {
    std::uint64_t low;
    std::uint64_t high;
};

inline SixteenDigits sixteenDigits(std::uint32_t a, std::uint32_t b) {
    return {eightDigitValues(a) + kZeroCharacters, eightDigitValues(b) + kZeroCharacters};
}

inline int trailingZeros(SixteenDigits text) {
    const std::uint64_t low = text.low - kZeroCharacters;
    const std::uint64_t high = text.high - kZeroCharacters;
    return (high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(low)) >> 3;
}

inline void storeSixteen(char* p, SixteenDigits text) {
    std::memcpy(p, &text.low, 8);
    std::memcpy(p + 8, &text.high, 8);
}

inline Wide asWide(SixteenDigits text) {
    return static_cast<Wide>(text.high) << 64 | text.low;
}
#endif

inline void storeWord(char* p, std::uint64_t word) {
    std::memcpy(p, &word, 8);
}

// The exponent of scientific notation for each decimal exponent from
// kMinExponentText: "e-324" to "e+308", at least two digits, and its
// length (4 or 5) in the top byte.
constexpr int kMinExponentText = -324;
constexpr auto kExponentTexts = [] {
    std::array<std::uint64_t, 308 - kMinExponentText + 1> table{};
    for (int e = kMinExponentText; e <= 308; ++e) {
        const int magnitude = e < 0 ? -e : e;
        char text[8] = {'e', e < 0 ? '-' : '+'};
        std::uint64_t length = 2;
        if (magnitude >= 100) {
            text[length++] = static_cast<char>('0' + magnitude / 100);
        }
        text[length++] = static_cast<char>('0' + magnitude / 10 % 10);
        text[length++] = static_cast<char>('0' + magnitude % 10);
        std::uint64_t word = length << 56;
        for (std::size_t i = 0; i < length; ++i) {
            word |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * i);
        }
        table[static_cast<std::size_t>(e - kMinExponentText)] = word;
    }
    return table;
}();

static_assert(kExponentTexts[static_cast<std::size_t>(-5 - kMinExponentText)] ==
              (4ULL << 56 | 0x35302D65ULL));  // "e-05"
static_assert(kExponentTexts[static_cast<std::size_t>(308 - kMinExponentText)] ==
              (5ULL << 56 | 0x3830332B65ULL));  // "e+308"

// "0", "inf" or "nan" (the sign is written by the caller).
[[gnu::noinline]] std::size_t writeSpecial(char* out, std::uint64_t bits) {
    if ((bits & 0x7FFFFFFFFFFFFFFFULL) == 0) {
        out[0] = '0';
        return 1;
    }
    const char* text = (bits & (kHiddenBit - 1)) == 0 ? "inf" : "nan";
    out[0] = text[0];
    out[1] = text[1];
    out[2] = text[2];
    return 3;
}

// The decimal digits of c * 2^q, an exact integer below 10^38: the text of
// fixed notation for an integer of more digits than its shortest ones.
[[gnu::noinline]] std::size_t writeExactInteger(char* out, std::uint64_t c, int q) {
    Wide x = q >= 0 ? static_cast<Wide>(c) << q : static_cast<Wide>(c >> -q);
    constexpr std::uint64_t kChunk = 100000000;  // 10^8
    char buffer[48];
    char* p = buffer + 40;
    while (x >= kChunk) {
        p -= 8;
        storeWord(p, eightDigitValues(static_cast<std::uint32_t>(x % kChunk)) + kZeroCharacters);
        x /= kChunk;
    }
    auto rest = static_cast<std::uint32_t>(x);
    do {
        *--p = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    const auto length = static_cast<std::size_t>(buffer + 40 - p);
    std::memcpy(out, p, length);
    return length;
}

// Writes the text of the double `bits` but its sign (already at out[-1]
// when `sign` is 1) from the ends of its interval and v, scaled by 10^-k:
// the shortest digits, then their layout. Returns the length with the
// sign.
inline std::size_t writeFromEnds(char* out, std::size_t sign, std::uint64_t bits, const Ends& ends) {
    const std::uint64_t fraction = bits & (kHiddenBit - 1);
    const auto biased = static_cast<std::size_t>(bits >> 52 & 0x7FF);
    const std::uint64_t vb = ends.v;
    const std::uint64_t vbl = ends.lower;
    const std::uint64_t vbr = ends.upper;
    const int k = ends.k;
    const std::uint64_t excluded = fraction & 1;  // an odd c leaves the ends out
    // The least and the greatest integer in the interval, scaled by 10^-k,
    // and the integer nearest to v (the even one on an exact half: vb's two
    // low bits are the quarters, the lower one sticky).
    const std::uint64_t least = (vbl + excluded + 3) >> 2;
    const std::uint64_t greatest = (vbr - excluded) >> 2;
    const std::uint64_t s = vb >> 2;
    const std::uint64_t nearest = (vb + 1 + (s & 1)) >> 2;
    // The nearest lies in the interval, or else its neighbour towards v
    // does, and that is the least or the greatest: clamping finds it.
    std::uint64_t digits = std::min(std::max(nearest, least), greatest);
    // A multiple of 10 in the interval (at most one: it is below 10 wide)
    // has fewer digits than every other candidate, once s has two digits.
    // Taken by a mask: the compiler would branch, on a condition that
    // follows no pattern a branch predictor could learn.
    const std::uint64_t ten = greatest / 10 * 10;
    const std::uint64_t takeTen = 0 - static_cast<std::uint64_t>((ten >= least) & (s >= 10));
    digits += (ten - digits) & takeTen;

    // Scaled to exactly 17 digits: the first and sixteen more. A normal
    // double's digits have 16 or 17 (s lies between 2^52 and 10 * 2^53).
    int count17 = 0;
    if (biased != 0) [[likely]] {
        count17 = digits >= kPowersOfTen[16] ? 17 : 16;
    } else {
        const int guess = (64 - std::countl_zero(digits)) * 1233 >> 12;  // count - 1 or count
        count17 = guess + (digits >= kPowersOfTen[guess] ? 1 : 0);
    }
    digits *= kPowersOfTen[17 - count17];
    const int exponent = k + count17 - 1;  // of the first digit
    const std::uint64_t upper = digits / 100000000;
    const auto first = static_cast<char>('0' + static_cast<std::uint32_t>(upper) / 100000000);
    const SixteenDigits text = sixteenDigits(static_cast<std::uint32_t>(upper % 100000000),
                                             static_cast<std::uint32_t>(digits % 100000000));
    const int count = 17 - trailingZeros(text);  // significant digits

    // Fixed notation is as short as scientific from 10^-3 (10^-4 for more
    // than one digit) up to 10^(count + 3) (10^(count + 4)): "0.0001" and
    // "1e-04", "10000" and "1e+04", "0.00015" and "1.5e-04".
    const int many = count > 1 ? 1 : 0;
    out[0] = first;
    if (static_cast<unsigned>(exponent + 3 + many) > static_cast<unsigned>(count + 6 + 2 * many)) {
        out[1] = '.';
        storeSixteen(out + 2, text);
        const std::size_t at = static_cast<std::size_t>(count) + static_cast<std::size_t>(many);
        const std::uint64_t exponentText =
            kExponentTexts[static_cast<std::size_t>(exponent - kMinExponentText)];
        storeWord(out + at, exponentText);
        return sign + at + static_cast<std::size_t>(exponentText >> 56);
    }
    if (exponent < 0) {                          // "0.", up to three zeros, the digits
        storeWord(out, 0x303030303030'2E30ULL);  // "0.000000"
        out[1 - exponent] = first;
        storeSixteen(out + 2 - exponent, text);
        return sign + static_cast<std::size_t>(count + 1 - exponent);
    }
    storeSixteen(out + 1, text);
    if (exponent >= count - 1) {  // an integer
        if (exponent >= 16) [[unlikely]] {
            // Fixed notation writes the double's exact integer value, which
            // may differ from the shortest digits beyond 2^53; below 10^16
            // the shortest digits and their zeros are that value.
            return sign + writeExactInteger(out, fraction | kHiddenBit, static_cast<int>(biased) - 1075);
        }
        return sign + static_cast<std::size_t>(exponent + 1);
    }
    // The point after the first `exponent` + 1 digits: the digits after it
    // move one place on, as one 128-bit word shifted by whole bytes (its top
    // word only matters below 8, and then lands 8 bytes on).
    const Wide tail = asWide(text) >> (8 * exponent);
    storeWord(out + 10 + std::min(exponent, 7), static_cast<std::uint64_t>(tail >> 64));
    storeWord(out + 2 + exponent, static_cast<std::uint64_t>(tail));
    out[exponent + 1] = '.';
    return sign + static_cast<std::size_t>(count + 1);
}

// The same from the ends in full, out of the way of the common case.
[[gnu::noinline]] std::size_t writeExactly(char* out, std::size_t sign, std::uint64_t bits) {
    return writeFromEnds(out, sign, bits, exactEnds(bits));
}

}  // namespace

std::size_t writeShortest(char* out, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    out[0] = '-';  // kept only for a negative value: the sign is no branch
    const auto sign = static_cast<std::size_t>(bits >> 63);
    out += sign;
    // Zero, the infinities and the undefined values are the only doubles
    // whose bits without the sign, doubled, less one (zero wraps round),
    // reach 0x7FF << 53 less one.
    if ((bits << 1) - 1 >= (0x7FFULL << 53) - 1) [[unlikely]] {
        return sign + writeSpecial(out, bits);
    }

    // The shortest digits, as `digits` * 10^k, for a normal double with a
    // symmetric interval first.
    const std::uint64_t fraction = bits & (kHiddenBit - 1);
    const auto biased = static_cast<std::size_t>(bits >> 52 & 0x7FF);
    const std::uint64_t c = fraction | kHiddenBit;
    const Scaling scaling = kScalings[biased];
    const int k = scaling.k;
    const Power& g = kPowers[static_cast<std::size_t>(-k - kMinPower)];
    const std::uint64_t cp = c << (scaling.h + 2);
    const std::uint64_t step = std::uint64_t{2} << scaling.h;  // half an ulp, scaled as cp
    // Round to odd by the top word of g alone: g.lo * m adds less than m
    // to word 1 of the product by m, so while word 1 of g.hi * m lies in
    // [1, 2^64 - m) it stays non-zero and carries nothing into word 2: word
    // 2 with its last bit set is the result. Otherwise (for about one double
    // in thirty), and for the subnormals and the powers of two, all three in
    // full.
    const Words atV = multiply(g.hi, cp);
    const Words atLower = multiply(g.hi, cp - step);
    const Words atUpper = multiply(g.hi, cp + step);
    const std::uint64_t sureBelow = ~(cp + step);  // 2^64 - 1 - the largest m
    if ((atV.low - 1 >= sureBelow) | (atLower.low - 1 >= sureBelow) | (atUpper.low - 1 >= sureBelow) |
        (fraction == 0) | (biased == 0)) [[unlikely]] {
        return writeExactly(out, sign, bits);
    }
    return writeFromEnds(out, sign, bits, {atLower.high | 1, atV.high | 1, atUpper.high | 1, k});
}

}  // namespace tarnwick
