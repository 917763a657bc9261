// KeyDigest: the 2048-bit-state digest that turns the pass phrase into the AES key, with its
// mixing steps Mix128, IsaacMix and the small Feistel block cipher MixCipher.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace korvat {

// The four-word mixing step. Words are unsigned 32-bit and wrap around on purpose.
void Mix128(std::uint32_t& aa, std::uint32_t& bb, std::uint32_t& cc, std::uint32_t& dd);
// The ISAAC initialisation mixing step over eight words (a..h in order).
void IsaacMix(std::array<std::uint32_t, 8>& w);

class MixCipher {
  public:
    // Key schedule from a 16-byte key; the round count is clamped to 4..16.
    MixCipher(const std::uint8_t key[16], int rounds);
    ~MixCipher();  // wipes the sub-keys
    MixCipher(const MixCipher&) = delete;
    MixCipher& operator=(const MixCipher&) = delete;
    // Enciphers one 16-byte block in place.
    void EncryptBlock(std::uint8_t block[16]) const;
    int Rounds() const { return rounds_; }

  private:
    int rounds_;
    std::array<std::array<std::uint32_t, 2>, 16> subKeys_{};  // (low, high)
};

class KeyDigest {
  public:
    KeyDigest();   // DigestBytes = the first 256 bytes of pi's fraction, KeyBytes = 0x55...
    ~KeyDigest();  // wipes the state, which holds what the pass phrase put in it
    KeyDigest(const KeyDigest&) = delete;
    KeyDigest& operator=(const KeyDigest&) = delete;
    void Update(std::string_view bytes);
    // Finalises and returns the first size bytes of the digest state (size is cut to 256). Call once;
    // the object is spent afterwards.
    std::vector<std::uint8_t> Final(std::size_t size);

  private:
    void UpdateByte(std::uint8_t b);
    std::array<std::uint8_t, 256> digestBytes_;
    std::uint32_t digestIndex_ = 0;
    std::array<std::uint8_t, 16> keyBytes_;
    std::uint32_t keyIndex_ = 0;
};

}  // namespace korvat
