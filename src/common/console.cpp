#include "common/console.hpp"

#include <cstdio>

namespace tarnwick {

void showText(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void flushConsole() {
    std::fflush(stdout);
}

}  // namespace tarnwick
