// A line of text assembled in a fixed buffer from literal pieces and
// numbers in the program's notation, ready for the console or a file.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "common/notation.hpp"

namespace tarnwick {

class TextLine {
public:
    static constexpr std::size_t kCapacity = 4 * notation::kMaxNumberLength + 512;

    TextLine& text(std::string_view piece) {
        assert(piece.size() <= kCapacity - length_);
        std::memcpy(buffer_ + length_, piece.data(), piece.size());
        length_ += piece.size();
        return *this;
    }
    // "%W.Pf"
    TextLine& fixed(double value, int width, int decimals) {
        assert(notation::kMaxNumberLength <= kCapacity - length_);
        length_ += notation::writeFixed(buffer_ + length_, value, width, decimals);
        return *this;
    }
    // "%W.Pe"
    TextLine& exponent(double value, int width, int decimals) {
        assert(notation::kMaxNumberLength <= kCapacity - length_);
        length_ += notation::writeExponent(buffer_ + length_, value, width, decimals);
        return *this;
    }
    // "%W.Pg"
    TextLine& general(double value, int width, int significant) {
        assert(notation::kMaxNumberLength <= kCapacity - length_);
        length_ += notation::writeGeneral(buffer_ + length_, value, width, significant);
        return *this;
    }

    std::string_view view() const { return {buffer_, length_}; }
    void clear() { length_ = 0; }

private:
    char buffer_[kCapacity];
    std::size_t length_ = 0;
};

}  // namespace tarnwick
