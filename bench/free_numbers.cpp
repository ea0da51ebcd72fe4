// The dialogue with its two costliest kinds of work made free, for the
// speed table's measure of what the rest of a whole run costs: every
// number text is a field of its width holding "1", written at once, and
// every pow (linked as __wrap_pow by -Wl,--wrap=pow) returns 1, so that an
// interpolated weight is its band's gain. These definitions stand in for
// the number notation of the core library, whose object file then is not
// linked. The files such a run writes are not the program's; only its cost
// is of use.
#include <cstring>

#include "common/notation.hpp"

namespace tarnwick::notation {
namespace {

std::size_t fieldOfOne(char* out, int width) {
    const std::size_t length = width > 1 ? static_cast<std::size_t>(width) : 1;
    std::memset(out, ' ', length - 1);
    out[length - 1] = '1';
    return length;
}

}  // namespace

std::size_t writeFixed(char* out, double /*value*/, int width, int /*decimals*/) {
    return fieldOfOne(out, width);
}

std::size_t writeExponent(char* out, double /*value*/, int width, int /*decimals*/) {
    return fieldOfOne(out, width);
}

std::size_t writeGeneral(char* out, double /*value*/, int width, int /*significant*/) {
    return fieldOfOne(out, width);
}

}  // namespace tarnwick::notation

// NOLINTNEXTLINE(bugprone-reserved-identifier): the name --wrap gives pow
extern "C" double __wrap_pow(double /*base*/, double /*exponent*/) {
    return 1.0;
}
