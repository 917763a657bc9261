// AES-256 block cipher: the published FIPS-197 vector in both directions.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "core/platform/AesBlock.h"

namespace korvat {
namespace {

using platform::AesBlockCipher;

// Fills the key so that byte i holds i; the loop runs to key.size(), so it covers every byte of
// AesKey256 whatever its length.
platform::AesKey256 FipsKey() {
    platform::AesKey256 key;
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);  // 00 01 .. 1f
    return key;
}

constexpr std::array<std::uint8_t, 16> kPlain = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                                 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
constexpr std::array<std::uint8_t, 16> kCipher = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                                                  0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};

// Process works in place: it overwrites the 16 bytes it is handed, so the same array is then
// compared with the expected output.
TEST(AesBlockCipher, EnciphersTheFips197Vector) {
    AesBlockCipher cipher(FipsKey(), AesBlockCipher::Direction::Encrypt);
    std::array<std::uint8_t, 16> block = kPlain;
    cipher.Process(block.data());
    EXPECT_EQ(block, kCipher);
}

TEST(AesBlockCipher, DeciphersTheFips197VectorBlockAfterBlock) {
    AesBlockCipher cipher(FipsKey(), AesBlockCipher::Direction::Decrypt);
    // Several blocks through one cipher: nothing is held back between blocks (no padding, no chaining).
    for (int round = 0; round < 3; ++round) {
        // The block is refilled from kCipher each round, so every round feeds the same input;
        // state carried over from one call would show as a mismatch in round 1 or 2.
        std::array<std::uint8_t, 16> block = kCipher;
        cipher.Process(block.data());
        EXPECT_EQ(block, kPlain) << "round " << round;
    }
}

// The key is zero except for its last byte, and the block counts down from 0xf0 to 0xe1; the
// EXPECT_NE guards against a Process that leaves the block untouched, which would let the round
// trip pass without enciphering.
TEST(AesBlockCipher, DecipheringUndoesEnciphering) {
    platform::AesKey256 key{};
    key[31] = 0x5a;
    AesBlockCipher encrypt(key, AesBlockCipher::Direction::Encrypt);
    AesBlockCipher decrypt(key, AesBlockCipher::Direction::Decrypt);
    std::array<std::uint8_t, 16> block{};
    for (int i = 0; i < 16; ++i) block[i] = static_cast<std::uint8_t>(0xf0 - i);
    const auto original = block;
    encrypt.Process(block.data());
    EXPECT_NE(block, original);
    decrypt.Process(block.data());
    EXPECT_EQ(block, original);
}

}  // namespace
}  // namespace korvat
