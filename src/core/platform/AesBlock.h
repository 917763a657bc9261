// AES-256 single-block cipher (FIPS-197), ECB, no padding.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace korvat::platform {

using AesKey256 = std::array<std::uint8_t, 32>;
using AesBlockBytes = std::array<std::uint8_t, 16>;

// Holds a prepared key schedule for one direction. Not copyable; cheap to use for many blocks.
class AesBlockCipher {
  public:
    enum class Direction { Encrypt, Decrypt };
    AesBlockCipher(const AesKey256& key, Direction direction);
    ~AesBlockCipher();
    AesBlockCipher(const AesBlockCipher&) = delete;
    AesBlockCipher& operator=(const AesBlockCipher&) = delete;

    // Enciphers or deciphers one 16-byte block in place.
    void Process(std::uint8_t block[16]);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvat::platform
