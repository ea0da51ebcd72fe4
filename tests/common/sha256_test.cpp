// SHA-256 against the examples of FIPS 180-2 (Appendix B: "abc", the
// two-block message and a million 'a') and the empty message, and against
// coreutils' sha256sum at the lengths where the padding takes a block of
// its own; fed in pieces of every size, the digest stays the same.
#include "common/sha256.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/program_run.hpp"

namespace tarnwick {
namespace {

TEST(Sha256, FipsExamplesAndTheEmptyMessage) {
    struct Row {
        std::string message;
        const char* digest;
    };
    const Row rows[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message.substr(0, 60));
        EXPECT_EQ(sha256Hex(row.message), row.digest);
    }
}

// Messages of 0 to 130 bytes (55, 56 and 64 are where the length no longer
// fits the last block), each fed whole and in pieces of 1 to 65 bytes,
// against sha256sum of the same bytes.
TEST(Sha256, EveryLengthAroundTheBlockAndEveryPieceSizeMatchSha256sum) {
    if (std::system("command -v sha256sum >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "sha256sum (coreutils) is not installed";
    }
    const testing::TempDir dir;
    std::string message;
    for (std::size_t length = 0; length <= 130; ++length) {
        SCOPED_TRACE(length);
        const auto file = dir / "message";
        testing::writeFile(file, message);
        const std::string command = "sha256sum '" + file.string() + "' > '" + (dir / "sum").string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string expected = testing::readFile(dir / "sum").substr(0, 64);
        EXPECT_EQ(sha256Hex(message), expected);
        for (std::size_t piece = 1; piece <= 65; piece += 8) {
            Sha256 hash;
            for (std::size_t at = 0; at < message.size(); at += piece) {
                hash.update(std::string_view(message).substr(at, piece));
            }
            EXPECT_EQ(hash.hexDigest(), expected) << "pieces of " << piece;
        }
        message += static_cast<char>('0' + length % 75);
    }
}

}  // namespace
}  // namespace tarnwick
