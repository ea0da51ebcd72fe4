// Time-history fixtures for the signal tests: WAV files written byte by
// byte in each sample format, and tables of the same samples.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/shortest.hpp"

namespace tarnwick::testing_signal {

enum class WavSamples { Pcm16, Pcm24, Pcm32, Float32, Float64, Extensible24 };

// The bits of a sample, and whether it is a float.
inline int bitsOf(WavSamples samples) {
    switch (samples) {
        case WavSamples::Pcm16:
            return 16;
        case WavSamples::Pcm24:
        case WavSamples::Extensible24:
            return 24;
        case WavSamples::Pcm32:
        case WavSamples::Float32:
            return 32;
        case WavSamples::Float64:
            return 64;
    }
    return 16;
}

inline bool isFloat(WavSamples samples) {
    return samples == WavSamples::Float32 || samples == WavSamples::Float64;
}

// `value` rounded to what the format stores, as a fraction of full scale
// (an integer k of b bits reads as k / 2^(b-1)).
inline double stored(WavSamples samples, double value) {
    if (samples == WavSamples::Float32) {
        return static_cast<double>(static_cast<float>(value));
    }
    if (samples == WavSamples::Float64) {
        return value;
    }
    const double full = std::ldexp(1.0, bitsOf(samples) - 1);
    return std::round(value * (full - 1.0)) / full;
}

inline void putLittle(std::string& out, std::uint64_t value, int bytes) {
    for (int b = 0; b < bytes; ++b) {
        out.push_back(static_cast<char>((value >> (8 * b)) & 0xFF));
    }
}

// A WAV file of `channels` channels at `rate` Hz holding `frames`
// (interleaved, each already a value stored() gives), in the format asked for.
inline std::string wavFile(WavSamples samples, int channels, int rate, const std::vector<double>& frames) {
    const int bits = bitsOf(samples);
    const int bytes = bits / 8;
    const bool extensible = samples == WavSamples::Extensible24;
    std::string data;
    for (const double value : frames) {
        if (samples == WavSamples::Float32) {
            const float f = static_cast<float>(value);
            std::uint32_t word = 0;
            std::memcpy(&word, &f, 4);
            putLittle(data, word, 4);
        } else if (samples == WavSamples::Float64) {
            std::uint64_t word = 0;
            std::memcpy(&word, &value, 8);
            putLittle(data, word, 8);
        } else {
            const auto k = static_cast<std::int64_t>(std::llround(value * std::ldexp(1.0, bits - 1)));
            putLittle(data, static_cast<std::uint64_t>(k), bytes);
        }
    }
    std::string format;
    const int tag = extensible ? 0xFFFE : (isFloat(samples) ? 3 : 1);
    putLittle(format, static_cast<std::uint64_t>(tag), 2);
    putLittle(format, static_cast<std::uint64_t>(channels), 2);
    putLittle(format, static_cast<std::uint64_t>(rate), 4);
    putLittle(format, static_cast<std::uint64_t>(rate * channels * bytes), 4);
    putLittle(format, static_cast<std::uint64_t>(channels * bytes), 2);
    putLittle(format, static_cast<std::uint64_t>(bits), 2);
    if (extensible) {
        putLittle(format, 22, 2);                                // cbSize
        putLittle(format, static_cast<std::uint64_t>(bits), 2);  // valid bits
        putLittle(format, 0, 4);                                 // channel mask
        // KSDATAFORMAT_SUBTYPE_PCM: 00000001-0000-0010-8000-00AA00389B71
        format += std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
    }
    std::string file = "RIFF";
    putLittle(file, 4 + 8 + format.size() + 8 + data.size(), 4);
    file += "WAVEfmt ";
    putLittle(file, format.size(), 4);
    file += format;
    file += "data";
    putLittle(file, data.size(), 4);
    file += data;
    return file;
}

inline std::string shortestText(double value) {
    char text[32];
    return std::string(text, writeShortest(text, value));
}

// The same frames as a table: a header line of `names`, then with
// `rate` > 0 a time column i/rate before the channels.
inline std::string tableFile(const std::vector<std::string>& names, int channels, int rate,
                             const std::vector<double>& frames) {
    std::string text;
    if (rate > 0) {
        text += "time_s";
    }
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ",") + name;
    }
    text += "\n";
    const std::size_t count = frames.size() / static_cast<std::size_t>(channels);
    for (std::size_t t = 0; t < count; ++t) {
        std::string line = rate > 0 ? shortestText(static_cast<double>(t) / rate) : "";
        for (int c = 0; c < channels; ++c) {
            line +=
                (line.empty() ? "" : ",") +
                shortestText(frames[t * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)]);
        }
        text += line + "\n";
    }
    return text;
}

}  // namespace tarnwick::testing_signal
