#include "common/shortest.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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
// nearer to v is taken, the even one on an exact half.
//
// The three scaled ends are computed as floor(x) with a sticky last bit
// (set when x is not an integer) from a 128-bit g slightly above
// 10^-k * 2^(127 - floor(-k * log2 10)): the error of g moves the product by
// less than 2^-70, while a non-integer x = cp * 2^q * 10^-k stays much
// further than that from every integer, so the floor and the sticky bit are
// exact. The sweep in the tests compares every result with std::to_chars.

// floor(e * log10 2) for |e| <= 2620.
constexpr int floorLog10Pow2(int e) {
    return (e * 315653) >> 20;
}

// floor(e * log10 2 - log10(4/3)) for |e| <= 2936.
constexpr int floorLog10ThreeQuartersPow2(int e) {
    return (e * 631305 - 261663) >> 21;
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
using Big = std::array<std::uint64_t, kWords>;

constexpr int bitCount(const Big& x) {
    for (int i = kWords - 1; i >= 0; --i) {
        if (x[static_cast<std::size_t>(i)] != 0) {
            return 64 * i + 64 - std::countl_zero(x[static_cast<std::size_t>(i)]);
        }
    }
    return 0;
}

// The 64 bits of x starting at bit `from` (a negative `from` shifts up).
constexpr std::uint64_t wordAt(const Big& x, int from) {
    std::uint64_t word = 0;
    for (int i = 0; i < kWords; ++i) {
        const int at = 64 * i - from;
        const std::uint64_t part = x[static_cast<std::size_t>(i)];
        if (at >= 0 && at < 64) {
            word |= part << at;
        } else if (at < 0 && at > -64) {
            word |= part >> -at;
        }
    }
    return word;
}

// The top 128 bits of x, cut, plus 1.
constexpr Power topPlusOne(const Big& x) {
    const int from = bitCount(x) - 128;
    Power p{wordAt(x, from + 64), wordAt(x, from)};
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
        std::uint64_t carry = 0;
        for (auto& word : x) {
            const Wide product = static_cast<Wide>(word) * 10 + carry;
            word = static_cast<std::uint64_t>(product);
            carry = static_cast<std::uint64_t>(product >> 64);
        }
    }
    // floor(2^1278 / 10^j), divided by 10 once more each step; its top 128
    // bits are those of 10^-j (a cut of a cut is the cut of the whole).
    x = Big{};
    x[kWords - 1] = 1ULL << 62;
    for (int j = 1; j <= -kMinPower; ++j) {
        std::uint64_t rest = 0;
        for (int i = kWords - 1; i >= 0; --i) {
            const Wide part = (static_cast<Wide>(rest) << 64) | x[static_cast<std::size_t>(i)];
            x[static_cast<std::size_t>(i)] = static_cast<std::uint64_t>(part / 10);
            rest = static_cast<std::uint64_t>(part % 10);
        }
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
// integer (round to odd): enough for every comparison that follows.
inline std::uint64_t roundToOdd(const Power& g, std::uint64_t cp) {
    const Wide low = static_cast<Wide>(g.lo) * cp;
    const Wide high = static_cast<Wide>(g.hi) * cp;
    const Wide middle = (high & ~std::uint64_t{0}) + static_cast<std::uint64_t>(low >> 64);
    const std::uint64_t whole =
        static_cast<std::uint64_t>(high >> 64) + static_cast<std::uint64_t>(middle >> 64);
    return whole | (static_cast<std::uint64_t>(middle) != 0 ? 1U : 0U);
}

// The shortest digits of c * 2^q as digits * 10^exponent.
struct Shortest {
    std::uint64_t digits;
    int exponent;
};

constexpr std::uint64_t kHiddenBit = 1ULL << 52;
constexpr int kMinExponent = -1074;

Shortest shortestDigits(std::uint64_t c, int q) {
    const std::uint64_t excluded = c & 1;  // an odd c leaves the ends out
    const std::uint64_t cb = c << 2;
    const std::uint64_t cbr = cb + 2;
    std::uint64_t cbl = cb - 2;
    int k = floorLog10Pow2(q);
    if (c == kHiddenBit && q != kMinExponent) {
        cbl = cb - 1;
        k = floorLog10ThreeQuartersPow2(q);
    }
    const int h = q + floorLog2Pow10(-k) + 1;  // 0 to 3
    const Power& g = kPowers[static_cast<std::size_t>(-k - kMinPower)];
    const std::uint64_t vb = roundToOdd(g, cb << h);
    const std::uint64_t vbl = roundToOdd(g, cbl << h);
    const std::uint64_t vbr = roundToOdd(g, cbr << h);
    const std::uint64_t s = vb >> 2;
    if (s >= 10) {
        const std::uint64_t sp10 = s / 10 * 10;
        const std::uint64_t tp10 = sp10 + 10;
        const bool lowerIn = vbl + excluded <= sp10 << 2;
        const bool upperIn = (tp10 << 2) + excluded <= vbr;
        if (lowerIn != upperIn) {
            return {lowerIn ? sp10 : tp10, k};
        }
    }
    const std::uint64_t t = s + 1;
    const bool lowerIn = vbl + excluded <= s << 2;
    const bool upperIn = (t << 2) + excluded <= vbr;
    if (lowerIn != upperIn) {
        return {lowerIn ? s : t, k};
    }
    // Both lie in the interval: the nearer to v, the even one on a half.
    const std::uint64_t middle = (s + t) << 1;
    const bool takeLower = vb < middle || (vb == middle && (s & 1) == 0);
    return {takeLower ? s : t, k};
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes x right-aligned so that its last digit is at end[-1]; returns how
// many digits it wrote (1 for 0).
std::size_t writeDigitsBackward(char* end, std::uint64_t x) {
    char* p = end;
    while (x >= 100) {
        const std::uint64_t pair = x % 100;
        x /= 100;
        p -= 2;
        std::memcpy(p, kDigitPairs + 2 * pair, 2);
    }
    if (x >= 10) {
        p -= 2;
        std::memcpy(p, kDigitPairs + 2 * x, 2);
    } else {
        *--p = static_cast<char>('0' + x);
    }
    return static_cast<std::size_t>(end - p);
}

// The decimal digits of an exact integer below 10^38, written at out.
std::size_t writeWideInteger(char* out, Wide x) {
    constexpr std::uint64_t kChunk = 10000000000000000000ULL;  // 10^19
    char buffer[40];
    char* end = buffer + sizeof buffer;
    char* p = end;
    while (x >= kChunk) {
        const auto part = static_cast<std::uint64_t>(x % kChunk);
        x /= kChunk;
        const std::size_t n = writeDigitsBackward(p, part);
        p -= n;
        for (std::size_t pad = n; pad < 19; ++pad) {
            *--p = '0';
        }
    }
    p -= writeDigitsBackward(p, static_cast<std::uint64_t>(x));
    const auto length = static_cast<std::size_t>(end - p);
    std::memcpy(out, p, length);
    return length;
}

// Writes digits * 10^exponent (no trailing zeros in digits) as to_chars
// does; c and q are the double's exact c * 2^q, for an integer in fixed
// notation beyond its shortest digits.
std::size_t writeDecimal(char* out, std::uint64_t digits, int exponent, std::uint64_t c, int q) {
    char buffer[24];
    char* end = buffer + sizeof buffer;
    const std::size_t n = writeDigitsBackward(end, digits);
    const char* first = end - n;
    const int count = static_cast<int>(n);
    const int scientificExponent = exponent + count - 1;
    const int absExponent = scientificExponent < 0 ? -scientificExponent : scientificExponent;
    const int scientificLength = count + (count > 1 ? 1 : 0) + 2 + (absExponent >= 100 ? 3 : 2);
    int fixedLength = 0;
    if (exponent >= 0) {
        fixedLength = count + exponent;
    } else if (scientificExponent >= 0) {
        fixedLength = count + 1;
    } else {
        fixedLength = 2 - exponent;
    }
    if (fixedLength <= scientificLength) {
        if (exponent >= 0) {
            if (exponent == 0) {
                std::memcpy(out, first, n);
                return n;
            }
            // An integer of trailing zeros: the exact value of the double.
            const Wide value = q >= 0 ? static_cast<Wide>(c) << q : static_cast<Wide>(c >> -q);
            return writeWideInteger(out, value);
        }
        if (scientificExponent >= 0) {
            const auto whole = static_cast<std::size_t>(scientificExponent + 1);
            std::memcpy(out, first, whole);
            out[whole] = '.';
            std::memcpy(out + whole + 1, first + whole, n - whole);
            return n + 1;
        }
        const auto zeros = static_cast<std::size_t>(-scientificExponent - 1);
        out[0] = '0';
        out[1] = '.';
        std::memset(out + 2, '0', zeros);
        std::memcpy(out + 2 + zeros, first, n);
        return 2 + zeros + n;
    }
    std::size_t length = 0;
    out[length++] = first[0];
    if (n > 1) {
        out[length++] = '.';
        std::memcpy(out + length, first + 1, n - 1);
        length += n - 1;
    }
    out[length++] = 'e';
    out[length++] = scientificExponent < 0 ? '-' : '+';
    if (absExponent >= 100) {
        out[length++] = static_cast<char>('0' + absExponent / 100);
    }
    std::memcpy(out + length, kDigitPairs + 2 * (absExponent % 100), 2);
    return length + 2;
}

}  // namespace

std::size_t writeShortest(char* out, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    std::size_t sign = 0;
    if ((bits >> 63) != 0) {
        out[0] = '-';
        sign = 1;
    }
    const std::uint64_t fraction = bits & (kHiddenBit - 1);
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0x7FF) {
        std::memcpy(out + sign, fraction == 0 ? "inf" : "nan", 3);
        return sign + 3;
    }
    if (biased == 0 && fraction == 0) {
        out[sign] = '0';
        return sign + 1;
    }
    const std::uint64_t c = biased == 0 ? fraction : fraction | kHiddenBit;
    const int q = biased == 0 ? kMinExponent : biased - 1075;
    Shortest result{};
    if (q <= 0 && q > -53 && (c & ((1ULL << -q) - 1)) == 0) {
        // A small integer: its own digits are the shortest (the interval is
        // at most 1 wide, so no other multiple of 10 lies in it).
        result = {c >> -q, 0};
    } else {
        result = shortestDigits(c, q);
    }
    while (result.digits % 100 == 0) {
        result.digits /= 100;
        result.exponent += 2;
    }
    if (result.digits % 10 == 0) {
        result.digits /= 10;
        result.exponent += 1;
    }
    return sign + writeDecimal(out + sign, result.digits, result.exponent, c, q);
}

}  // namespace tarnwick
