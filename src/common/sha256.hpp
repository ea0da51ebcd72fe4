// SHA-256 of a byte sequence (FIPS 180-4 section 6.2; the same function as
// FIPS 180-2): the digest a report gives of each input, so that a reader
// can tell that a file is the one measured. Fed in pieces of any size; the
// digest is the same as of the whole in one piece.
//
//   Sha256 hash;
//   hash.update("abc");
//   hash.hexDigest() == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

class Sha256 {
public:
    Sha256();

    // Adds `bytes` to the message. Does not allocate.
    void update(std::string_view bytes);

    // The 32 bytes of the digest of everything added; the hash is then
    // spent (a further update starts no new message).
    std::array<std::uint8_t, 32> digest();

    // The digest as 64 lower-case hexadecimal digits.
    std::string hexDigest();

private:
    void block(const std::uint8_t* data);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes added
};

// The SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace tarnwick
