// Stored integers: little-endian (and FoxPro memo big-endian) loads and stores, at any alignment.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/text/ByteOrder.h"

namespace korvat {
namespace {

// Each case's eight bytes are copied to offsets 0 to 7 of a zeroed buffer, so every load and store
// also runs on unaligned pointers.
TEST(ByteOrder, LoadsAndStoresEachWidthAtAnyAlignment) {
    struct Case {
        std::uint8_t bytes[8];
        std::uint16_t le16;
        std::uint32_t le32;
        std::uint64_t le64;
        std::uint32_t be32;
    };
    // Little-endian takes the first byte as the lowest, so bytes 01 02 give le16 0x0201; be32
    // takes the first four bytes highest first, giving 0x01020304.
    const Case cases[] = {
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 0x0201, 0x04030201, 0x0807060504030201ull, 0x01020304},
        // High bits in every byte: no sign extension anywhere.
        {{0x80, 0xFF, 0x7F, 0xFE, 0x81, 0x00, 0xC0, 0xFF}, 0xFF80, 0xFE7FFF80, 0xFFC00081FE7FFF80ull, 0x80FF7FFE},
        {{0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        for (std::size_t shift = 0; shift < 8; ++shift) {
            SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << ", offset " << shift);
            // Sixteen bytes leave room for eight bytes at offset 7.
            std::uint8_t buffer[16] = {};
            std::memcpy(buffer + shift, c.bytes, 8);
            const std::uint8_t* p = buffer + shift;
            EXPECT_EQ(LoadLe16(p), c.le16);
            EXPECT_EQ(LoadLe32(p), c.le32);
            EXPECT_EQ(LoadLe64(p), c.le64);
            EXPECT_EQ(LoadBe32(p), c.be32);

            // A store writes exactly its own bytes, in the order the load reads them.
            std::uint8_t out[16];
            // Each store starts from a buffer filled with 0xAA, so a byte that is still 0xAA just
            // past the stored width shows that the store wrote no extra byte.
            std::memset(out, 0xAA, sizeof out);
            StoreLe64(out + shift, c.le64);
            EXPECT_EQ(std::memcmp(out + shift, c.bytes, 8), 0);
            std::memset(out, 0xAA, sizeof out);
            StoreLe32(out + shift, c.le32);
            EXPECT_EQ(std::memcmp(out + shift, c.bytes, 4), 0);
            EXPECT_EQ(out[shift + 4], 0xAA);
            std::memset(out, 0xAA, sizeof out);
            StoreLe16(out + shift, c.le16);
            EXPECT_EQ(std::memcmp(out + shift, c.bytes, 2), 0);
            EXPECT_EQ(out[shift + 2], 0xAA);
            std::memset(out, 0xAA, sizeof out);
            StoreBe32(out + shift, c.be32);
            EXPECT_EQ(std::memcmp(out + shift, c.bytes, 4), 0);
            EXPECT_EQ(out[shift + 4], 0xAA);
            // Only the buffer left by StoreBe32 is checked here: the byte before the stored value
            // must still be 0xAA.
            if (shift > 0) {
                EXPECT_EQ(out[shift - 1], 0xAA);
            }
        }
    }
}

}  // namespace
}  // namespace korvat
