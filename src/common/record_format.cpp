#include "common/record_format.hpp"

#include <charconv>
#include <cstring>

#include "common/shortest.hpp"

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

std::size_t formatExactListingLine(char* out, double frequency, double gain, double decibels) {
    std::size_t n = put(out, " ", 1);
    n += notation::writeGeneral(out + n, frequency, 12, 4);
    n += put(out + n, "  ", 2);
    n += notation::writeGeneral(out + n, gain, 12, 4);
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

std::size_t formatBandLine(char* out, double centre, double lower, double upper, std::uint64_t lines,
                           double rms, double weightedRms) {
    std::size_t n = put(out, " ", 1);
    n += notation::writeGeneral(out + n, centre, 12, 4);
    n += put(out + n, "  ", 2);
    n += notation::writeGeneral(out + n, lower, 12, 4);
    n += put(out + n, "  ", 2);
    n += notation::writeGeneral(out + n, upper, 12, 4);
    n += put(out + n, "  ", 2);
    char count[24];
    const auto length =
        static_cast<std::size_t>(std::to_chars(count, count + sizeof count, lines).ptr - count);
    for (std::size_t pad = length; pad < 8; ++pad) {
        out[n++] = ' ';
    }
    n += put(out + n, count, length);
    n += put(out + n, "  ", 2);
    n += notation::writeExponent(out + n, rms, 12, 4);
    n += put(out + n, "  ", 2);
    n += notation::writeExponent(out + n, weightedRms, 12, 4);
    return n + put(out + n, " \r\n", 3);
}

std::size_t formatBandCsvRow(char* out, double centre, double lower, double upper, std::uint64_t lines,
                             double rms, double weightedRms) {
    std::size_t n = formatShortest(out, centre);
    out[n++] = ',';
    n += formatShortest(out + n, lower);
    out[n++] = ',';
    n += formatShortest(out + n, upper);
    out[n++] = ',';
    n += static_cast<std::size_t>(std::to_chars(out + n, out + n + 24, lines).ptr - (out + n));
    out[n++] = ',';
    return n + formatCsvPair(out + n, rms, weightedRms);
}

std::size_t formatShortest(char* out, double value) {
    return writeShortest(out, value);
}

std::size_t formatCsvPair(char* out, double first, double second) {
    std::size_t n = formatShortest(out, first);
    out[n++] = ',';
    n += formatShortest(out + n, second);
    out[n++] = '\n';
    return n;
}

}  // namespace tarnwick
