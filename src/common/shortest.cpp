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
        const std::uint64_t piece = x[static_cast<std::size_t>(i)];
        if (at >= 0 && at < 64) {
            word |= piece << at;
        } else if (at < 0 && at > -64) {
            word |= piece >> -at;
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
            const Wide piece = (static_cast<Wide>(rest) << 64) | x[static_cast<std::size_t>(i)];
            x[static_cast<std::size_t>(i)] = static_cast<std::uint64_t>(piece / 10);
            rest = static_cast<std::uint64_t>(piece % 10);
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
    const std::uint64_t t = s + 1;
    // One of s and t, the nearer to v when both lie in the interval (the
    // even one on an exact half); chosen without branches, as the choice
    // follows no pattern a branch predictor could learn.
    const bool lowerIn = vbl + excluded <= s << 2;
    const bool upperIn = (t << 2) + excluded <= vbr;
    const std::uint64_t half = (s + t) << 1;
    const bool nearerLower = (vb < half) | ((vb == half) & ((s & 1) == 0));
    const bool takeLower = lowerIn & (!upperIn | nearerLower);
    std::uint64_t digits = t - static_cast<std::uint64_t>(takeLower);
    // A multiple of 10 in the interval is shorter than both and the only one.
    const std::uint64_t sp10 = s / 10 * 10;
    const std::uint64_t tp10 = sp10 + 10;
    const bool lowerTenIn = vbl + excluded <= sp10 << 2;
    const bool upperTenIn = (tp10 << 2) + excluded <= vbr;
    const std::uint64_t ten = tp10 - 10 * static_cast<std::uint64_t>(lowerTenIn);
    digits = ((s >= 10) & (lowerTenIn != upperTenIn)) ? ten : digits;
    return {digits, k};
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

static_assert(std::endian::native == std::endian::little);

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
                                          1000000000000000000ULL,
                                          10000000000000000000ULL};

// The number of decimal digits of x >= 1.
int digitCount(std::uint64_t x) {
    // floor(log10 x) is bitLength * 1233 / 4096 or one more.
    const int guess = (64 - std::countl_zero(x)) * 1233 >> 12;
    return guess + (x >= kPowersOfTen[guess] ? 1 : 0);
}

// The 8 digits of v < 10^8, leading zeros included, as the byte values 0
// to 9, the first digit in the lowest byte: all eight at once in one word
// (4-digit halves in 32-bit lanes, split by 100 in 16-bit lanes, then by 10
// in bytes; x * 10486 >> 20 is x / 100 below 10^4, y * 103 >> 10 is y / 10
// below 100, and no lane overflows into the next).
std::uint64_t eightDigits(std::uint32_t v) {
    const std::uint64_t x = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
    const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007FULL;
    const std::uint64_t y = hundreds | ((x - hundreds * 100) << 16);
    const std::uint64_t tens = ((y * 103) >> 10) & 0x000F000F000F000FULL;
    return tens | ((y - tens * 10) << 8);
}

constexpr std::uint64_t kZeroCharacters = 0x3030303030303030ULL;  // "00000000"

void storeWord(char* p, std::uint64_t word) {
    std::memcpy(p, &word, 8);
}

// The decimal digits of an exact integer below 10^38, written at out.
std::size_t writeWideInteger(char* out, Wide x) {
    constexpr std::uint64_t kChunk = 100000000;  // 10^8
    char buffer[48];
    char* p = buffer + 40;
    while (x >= kChunk) {
        p -= 8;
        storeWord(p, eightDigits(static_cast<std::uint32_t>(x % kChunk)) + kZeroCharacters);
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

// Writes digits * 10^exponent (digits from 1 to 10^17) at out as to_chars
// does; the bytes after the text, up to 24, are scratch. c and q are the
// double's exact c * 2^q, for an integer that fixed notation writes beyond
// its shortest digits.
std::size_t writeDecimal(char* out, std::uint64_t digits, int exponent, std::uint64_t c, int q) {
    // Scaled to exactly 17 digits: a first digit and two words of eight.
    const int scale = 17 - digitCount(digits);  // -1 only for 10^17
    if (scale < 0) {
        digits /= 10;
        exponent += 1;
    } else {
        digits *= kPowersOfTen[scale];
        exponent -= scale;
    }
    const std::uint64_t upper = digits / 100000000;
    const auto first = static_cast<char>('0' + upper / 100000000);
    const std::uint64_t middle = eightDigits(static_cast<std::uint32_t>(upper % 100000000));
    const std::uint64_t last = eightDigits(static_cast<std::uint32_t>(digits % 100000000));
    // Trailing zero digits are the top zero bytes of the words.
    int zeros = 0;
    if (last != 0) {
        zeros = std::countl_zero(last) / 8;
    } else {
        zeros = 8 + (middle != 0 ? std::countl_zero(middle) / 8 : 8);
    }
    const int count = 17 - zeros;
    exponent += zeros;
    const std::uint64_t middleText = middle + kZeroCharacters;
    const std::uint64_t lastText = last + kZeroCharacters;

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
        if (exponent > 0) {
            // An integer of trailing zeros: the exact value of the double.
            const Wide value = q >= 0 ? static_cast<Wide>(c) << q : static_cast<Wide>(c >> -q);
            return writeWideInteger(out, value);
        }
        if (exponent == 0) {
            out[0] = first;
            storeWord(out + 1, middleText);
            storeWord(out + 9, lastText);
        } else if (scientificExponent >= 0) {
            // The point goes after `whole` digits (1 to 16): the 16 digits
            // after the first, as one 128-bit word, open up one byte for it.
            const int shift = 8 * scientificExponent;  // bits of the digits before it, after the first
            const Wide tail = (static_cast<Wide>(lastText) << 64) | middleText;
            const Wide before = tail & ((static_cast<Wide>(1) << shift) - 1);
            const Wide withPoint = before | (static_cast<Wide>('.') << shift) | ((tail ^ before) << 8);
            out[0] = first;
            std::memcpy(out + 1, &withPoint, 16);
            out[17] = static_cast<char>(lastText >> 56);
        } else {
            const auto leading = static_cast<std::size_t>(-scientificExponent - 1);  // 0 to 3
            std::memcpy(out, "0.000000", 8);
            out[2 + leading] = first;
            storeWord(out + 3 + leading, middleText);
            storeWord(out + 11 + leading, lastText);
        }
        return static_cast<std::size_t>(fixedLength);
    }
    out[0] = first;
    out[1] = '.';
    storeWord(out + 2, middleText);
    storeWord(out + 10, lastText);
    std::size_t length = count > 1 ? static_cast<std::size_t>(count) + 1 : 1;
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
    out[0] = '-';  // kept only for a negative value: the sign is no branch
    const auto sign = static_cast<std::size_t>(bits >> 63);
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
    return sign + writeDecimal(out + sign, result.digits, result.exponent, c, q);
}

}  // namespace tarnwick
