// Fuzz target: the number notation against the plain reference, and the
// shortest text of the CSV output against std::to_chars.
//
// Input: 8 bytes, the bit pattern of a double (little-endian); 1 byte that
// chooses the conversion (f, e, g: byte % 3) and the precision (byte / 3 %
// 18); an optional byte with the width (% 41, else 12). Any difference
// between notation:: and the reference, or between writeShortest and
// std::to_chars (checked for every input of 8 bytes or more), aborts with
// both texts.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "../tests/common/notation_reference.hpp"
#include "common/notation.hpp"
#include "common/shortest.hpp"

namespace notation = tarnwick::notation;
namespace ref = tarnwick::notation_reference;

namespace {

// writeShortest must write the bytes of std::to_chars(first, last, value).
void checkShortest(double value, std::uint64_t bits) {
    char mine[32];  // the room writeShortest asks for: the sanitizers catch any byte beyond
    const std::size_t length = tarnwick::writeShortest(mine, value);
    char theirs[64];
    const auto theirLength =
        static_cast<std::size_t>(std::to_chars(theirs, theirs + sizeof theirs, value).ptr - theirs);
    if (length > tarnwick::kMaxShortestLength ||
        std::string_view(mine, length) != std::string_view(theirs, theirLength)) {
        std::fprintf(stderr, "double 0x%016llx: writeShortest wrote \"%.*s\", std::to_chars \"%.*s\"\n",
                     static_cast<unsigned long long>(bits),
                     static_cast<int>(length > tarnwick::kMaxShortestLength ? 0 : length), mine,
                     static_cast<int>(theirLength), theirs);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8)
        return 0;
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | data[i];
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    checkShortest(value, bits);
    if (size < 9)
        return 0;
    const char letter = "feg"[data[8] % 3];
    const int precision = data[8] / 3 % 18;
    const int width = size > 9 ? data[9] % 41 : 12;

    char buffer[notation::kMaxNumberLength];
    std::size_t length = 0;
    std::string expected;
    switch (letter) {
        case 'f':
            length = notation::writeFixed(buffer, value, width, precision);
            expected = ref::fixed(value, width, precision);
            break;
        case 'e':
            length = notation::writeExponent(buffer, value, width, precision);
            expected = ref::exponent(value, width, precision);
            break;
        default:
            length = notation::writeGeneral(buffer, value, width, precision);
            expected = ref::general(value, width, precision);
            break;
    }
    if (length > notation::kMaxNumberLength || std::string_view(buffer, length) != expected) {
        std::fprintf(stderr, "double 0x%016llx by \"%%%d.%d%c\": notation wrote \"%.*s\", reference \"%s\"\n",
                     static_cast<unsigned long long>(bits), width, precision, letter,
                     static_cast<int>(length > notation::kMaxNumberLength ? 0 : length), buffer,
                     expected.c_str());
        std::abort();
    }
    return 0;
}
