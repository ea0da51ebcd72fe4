#include "common/record_format.hpp"

#include <charconv>
#include <cstring>

namespace tarnwick {
namespace {

std::size_t put(char* out, const char* text, std::size_t length) {
    std::memcpy(out, text, length);
    return length;
}

}  // namespace

std::size_t formatListingLine(char* out, double frequency, double decibels) {
    std::size_t n = put(out, " ", 1);
    n += notation::writeFixed(out + n, frequency, 12, 4);
    n += put(out + n, "  ", 2);
    n += notation::writeFixed(out + n, decibels, 12, 4);
    return n + put(out + n, " \r\n", 3);
}

std::size_t formatWeightLine(char* out, double frequency, double weight) {
    std::size_t n = put(out, " ", 1);
    n += notation::writeGeneral(out + n, frequency, 12, 4);
    n += put(out + n, "  ", 2);
    n += notation::writeGeneral(out + n, weight, 12, 4);
    return n + put(out + n, " \r\n", 3);
}

std::size_t formatOutputRecord(char* out, double frequency, double magnitude) {
    std::size_t n = put(out, "\r\n ", 3);
    n += notation::writeFixed(out + n, frequency, 10, 2);
    n += put(out + n, " \t ", 3);
    return n + notation::writeExponent(out + n, magnitude, 12, 4);
}

std::size_t formatShortest(char* out, double value) {
    return static_cast<std::size_t>(std::to_chars(out, out + notation::kMaxNumberLength, value).ptr - out);
}

std::size_t formatCsvPair(char* out, double first, double second) {
    std::size_t n = formatShortest(out, first);
    out[n++] = ',';
    n += formatShortest(out + n, second);
    out[n++] = '\n';
    return n;
}

}  // namespace tarnwick
