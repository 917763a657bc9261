// KeyDigest: published vectors of our digest, incremental input, and the round-count clamp of MixCipher.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/cipher/KeyDigest.h"

namespace korvat {
namespace {

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    char buf[3];
    for (auto b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
    }
    return s;
}

std::string DigestHex(std::string_view input, std::size_t size = 32) {
    KeyDigest digest;
    digest.Update(input);
    return Hex(digest.Final(size));
}

TEST(KeyDigest, KnownVectors) {
    struct Case {
        std::string_view input;
        const char* hex;
    };
    // "abc" leaves three bytes for the padding; the empty input pads a whole eight bytes.
    const Case cases[] = {
        {"abc", "2AA17BAA76A4C4CD4B73A5F934B4CC1A6492B853FC94EB88EEB34E7CE128867B"},
        {"", "0BD132AA831C56AC1F92E61084A342D27E4F9A70B731CA1D0B76A3B9DA8ECE2C"},
    };
    for (const auto& c : cases) EXPECT_EQ(DigestHex(c.input), c.hex) << "input '" << c.input << "'";
}

TEST(KeyDigest, ShorterOutputIsAPrefixAndSplitInputGivesTheSameDigest) {
    const std::string phrase = "['{9B2F74DA-5C1E-4F07-92BD-7A46E1F05C28}']";
    const std::string full = DigestHex(phrase, 256);
    ASSERT_EQ(full.size(), 512u);
    EXPECT_EQ(DigestHex(phrase, 16), full.substr(0, 32));
    EXPECT_EQ(DigestHex(phrase, 300), full) << "the output is cut to the 256-byte state";

    // The key state is mixed after every eighth byte, however the input is handed in.
    for (std::size_t cut : {1u, 7u, 8u, 9u, 41u}) {
        KeyDigest digest;
        digest.Update(std::string_view(phrase).substr(0, cut));
        digest.Update(std::string_view(phrase).substr(cut));
        EXPECT_EQ(Hex(digest.Final(256)), full) << "cut at " << cut;
    }
}

TEST(KeyDigest, EveryInputByteCounts) {
    // A byte beyond the eighth, and bytes equal to the padding, must still change the key.
    EXPECT_NE(DigestHex("abcdefghi"), DigestHex("abcdefghj"));
    EXPECT_NE(DigestHex(std::string_view("\x01", 1)), DigestHex(""));
    EXPECT_NE(DigestHex(std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8)), DigestHex(""));
}

TEST(MixCipher, RoundCountIsClampedToFourThroughSixteen) {
    const std::uint8_t key[16] = {};
    const std::pair<int, int> cases[] = {{-1, 4}, {0, 4}, {3, 4}, {4, 4}, {8, 8}, {16, 16}, {17, 16}, {1000, 16}};
    for (auto [requested, expected] : cases) EXPECT_EQ(MixCipher(key, requested).Rounds(), expected) << requested;
}

TEST(MixCipher, DifferentKeysAndRoundsGiveDifferentBlocks) {
    std::uint8_t keyA[16] = {}, keyB[16] = {};
    keyB[15] = 1;  // the last key word takes part in the schedule too
    std::uint8_t a[16] = {}, b[16] = {}, c[16] = {};
    MixCipher(keyA, 8).EncryptBlock(a);
    MixCipher(keyB, 8).EncryptBlock(b);
    MixCipher(keyA, 9).EncryptBlock(c);
    EXPECT_NE(std::string(a, a + 16), std::string(b, b + 16));
    EXPECT_NE(std::string(a, a + 16), std::string(c, c + 16));
}

}  // namespace
}  // namespace korvat
