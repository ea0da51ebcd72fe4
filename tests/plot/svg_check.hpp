// Test support for the plots: the external checks (xmllint parses the SVG,
// rsvg-convert renders it to PNG), the PNG decoded with libpng, and pixel
// counts by colour inside a rectangle of the picture.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::plot::testing {

// Whether a program of that name is on the PATH.
bool toolAvailable(std::string_view program);

// Writes `svg` to `path` and runs `xmllint --noout` on it; returns
// xmllint's messages, empty when the file is well-formed.
std::string xmlProblems(const std::filesystem::path& path, std::string_view svg);

// The text of the PDF file at `pdfPath` as `pdftotext` (Debian
// poppler-utils) extracts it; nothing when it fails.
std::optional<std::string> pdfText(const std::filesystem::path& pdfPath);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // row by row, 4 bytes a pixel
};

// The picture of PNG file bytes, as RGBA; nothing when libpng cannot read them.
std::optional<Image> decodePng(std::string_view bytes);

// Renders the SVG file at `svgPath` with `rsvg-convert -w 1200 -h 800` and
// decodes the PNG; nothing when either step fails.
std::optional<Image> renderPng(const std::filesystem::path& svgPath, const std::filesystem::path& pngPath);

struct Box {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// The rectangle of the clipPath `id` in the SVG text, or nothing.
std::optional<Box> clipBox(std::string_view svg, std::string_view id);

// How many pixels inside `box` have the colour "#RRGGBB" to within
// `tolerance` in each channel (and are opaque).
int countColour(const Image& image, const Box& box, std::string_view colour, int tolerance = 10);

// How many times `needle` occurs in `haystack`.
std::size_t occurrences(std::string_view haystack, std::string_view needle);

}  // namespace tarnwick::plot::testing
