#include "plot/svg_check.hpp"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace tarnwick::plot::testing {

namespace {

std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

bool toolAvailable(std::string_view program) {
    const std::string command = "command -v " + std::string(program) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string xmlProblems(const std::filesystem::path& path, std::string_view svg) {
    {
        std::ofstream out(path, std::ios::binary);
        out.write(svg.data(), static_cast<std::streamsize>(svg.size()));
    }
    const std::filesystem::path messages = path.string() + ".xmllint";
    const std::string command = "xmllint --noout " + quoted(path) + " 2>" + quoted(messages);
    const int status = std::system(command.c_str());
    std::string text = readFile(messages);
    if (status != 0 && text.empty()) {
        text = "xmllint failed with status " + std::to_string(status);
    }
    return text;
}

std::optional<std::string> pdfText(const std::filesystem::path& pdfPath) {
    const std::filesystem::path textPath = pdfPath.string() + ".txt";
    const std::string command = "pdftotext " + quoted(pdfPath) + " " + quoted(textPath) + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        return std::nullopt;
    }
    return readFile(textPath);
}

std::optional<Image> renderPng(const std::filesystem::path& svgPath, const std::filesystem::path& pngPath) {
    const std::string command =
        "rsvg-convert -w 1200 -h 800 " + quoted(svgPath) + " -o " + quoted(pngPath) + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        return std::nullopt;
    }
    return decodePng(readFile(pngPath));
}

std::optional<Image> decodePng(std::string_view bytes) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
        return std::nullopt;
    }
    png.format = PNG_FORMAT_RGBA;
    Image image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) == 0) {
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

std::optional<Box> clipBox(std::string_view svg, std::string_view id) {
    const std::regex pattern(
        "<clipPath id=\"" + std::string(id) +
        "\"><rect x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" width=\"([0-9.]+)\" height=\"([0-9.]+)\"");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(svg.begin(), svg.end(), match, pattern)) {
        return std::nullopt;
    }
    return Box{std::stod(match[1].str()), std::stod(match[2].str()), std::stod(match[3].str()),
               std::stod(match[4].str())};
}

int countColour(const Image& image, const Box& box, std::string_view colour, int tolerance) {
    const auto channel = [&](std::size_t at) {
        return static_cast<int>(std::strtol(std::string(colour.substr(at, 2)).c_str(), nullptr, 16));
    };
    const int want[3] = {channel(1), channel(3), channel(5)};
    int count = 0;
    const int x0 = std::max(0, static_cast<int>(box.x));
    const int y0 = std::max(0, static_cast<int>(box.y));
    const int x1 = std::min(image.width, static_cast<int>(box.x + box.width));
    const int y1 = std::min(image.height, static_cast<int>(box.y + box.height));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                    static_cast<std::size_t>(x)) *
                                   4;
            bool near = image.rgba[at + 3] == 255;
            for (int c = 0; c < 3 && near; ++c) {
                near = std::abs(image.rgba[at + static_cast<std::size_t>(c)] - want[c]) <= tolerance;
            }
            count += near ? 1 : 0;
        }
    }
    return count;
}

std::size_t occurrences(std::string_view haystack, std::string_view needle) {
    std::size_t count = 0;
    for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
         at = haystack.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

}  // namespace tarnwick::plot::testing
