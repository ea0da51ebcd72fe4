#include "common/notation.hpp"

namespace tarnwick::notation {

// Placeholder until the notation lands.
std::size_t writeFixed(char* out, double, int, int) { out[0] = '0'; return 1; }
std::size_t writeExponent(char* out, double, int, int) { out[0] = '0'; return 1; }
std::size_t writeGeneral(char* out, double, int, int) { out[0] = '0'; return 1; }

}  // namespace tarnwick::notation
