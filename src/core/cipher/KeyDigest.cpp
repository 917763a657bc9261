// KeyDigest: derives the plug-in key from a pass phrase. A 2048-bit state seeded with the
// fraction of pi, a 128-bit key state stirred by Mix128, and a final pass of MixCipher over the state.
#include "core/cipher/KeyDigest.h"

#include <algorithm>

#include "core/text/ByteOrder.h"

namespace korvat {
namespace {

// Word arithmetic here wraps modulo 2^32 on purpose. These helpers are the only places where it
// happens, so a sanitizer check for unsigned wrap-around can be silenced just here.
#if defined(__clang__)
#define KORVAT_WRAPS __attribute__((no_sanitize("unsigned-integer-overflow", "unsigned-shift-base")))
#else
#define KORVAT_WRAPS
#endif

KORVAT_WRAPS inline std::uint32_t Add(std::uint32_t a, std::uint32_t b) { return a + b; }
KORVAT_WRAPS inline std::uint32_t Shl(std::uint32_t a, unsigned n) { return a << n; }
inline std::uint32_t Shr(std::uint32_t a, unsigned n) { return a >> n; }

// The first 2048 bits of the fractional part of pi, in hexadecimal, byte by byte.
// clang-format off
constexpr std::array<std::uint8_t, 256> kPiFraction = {
    0x24, 0x3F, 0x6A, 0x88, 0x85, 0xA3, 0x08, 0xD3, 0x13, 0x19, 0x8A, 0x2E, 0x03, 0x70, 0x73, 0x44,
    0xA4, 0x09, 0x38, 0x22, 0x29, 0x9F, 0x31, 0xD0, 0x08, 0x2E, 0xFA, 0x98, 0xEC, 0x4E, 0x6C, 0x89,
    0x45, 0x28, 0x21, 0xE6, 0x38, 0xD0, 0x13, 0x77, 0xBE, 0x54, 0x66, 0xCF, 0x34, 0xE9, 0x0C, 0x6C,
    0xC0, 0xAC, 0x29, 0xB7, 0xC9, 0x7C, 0x50, 0xDD, 0x3F, 0x84, 0xD5, 0xB5, 0xB5, 0x47, 0x09, 0x17,
    0x92, 0x16, 0xD5, 0xD9, 0x89, 0x79, 0xFB, 0x1B, 0xD1, 0x31, 0x0B, 0xA6, 0x98, 0xDF, 0xB5, 0xAC,
    0x2F, 0xFD, 0x72, 0xDB, 0xD0, 0x1A, 0xDF, 0xB7, 0xB8, 0xE1, 0xAF, 0xED, 0x6A, 0x26, 0x7E, 0x96,
    0xBA, 0x7C, 0x90, 0x45, 0xF1, 0x2C, 0x7F, 0x99, 0x24, 0xA1, 0x99, 0x47, 0xB3, 0x91, 0x6C, 0xF7,
    0x08, 0x01, 0xF2, 0xE2, 0x85, 0x8E, 0xFC, 0x16, 0x63, 0x69, 0x20, 0xD8, 0x71, 0x57, 0x4E, 0x69,
    0xA4, 0x58, 0xFE, 0xA3, 0xF4, 0x93, 0x3D, 0x7E, 0x0D, 0x95, 0x74, 0x8F, 0x72, 0x8E, 0xB6, 0x58,
    0x71, 0x8B, 0xCD, 0x58, 0x82, 0x15, 0x4A, 0xEE, 0x7B, 0x54, 0xA4, 0x1D, 0xC2, 0x5A, 0x59, 0xB5,
    0x9C, 0x30, 0xD5, 0x39, 0x2A, 0xF2, 0x60, 0x13, 0xC5, 0xD1, 0xB0, 0x23, 0x28, 0x60, 0x85, 0xF0,
    0xCA, 0x41, 0x79, 0x18, 0xB8, 0xDB, 0x38, 0xEF, 0x8E, 0x79, 0xDC, 0xB0, 0x60, 0x3A, 0x18, 0x0E,
    0x6C, 0x9E, 0x0E, 0x8B, 0xB0, 0x1E, 0x8A, 0x3E, 0xD7, 0x15, 0x77, 0xC1, 0xBD, 0x31, 0x4B, 0x27,
    0x78, 0xAF, 0x2F, 0xDA, 0x55, 0x60, 0x5C, 0x60, 0xE6, 0x55, 0x25, 0xF3, 0xAA, 0x55, 0xAB, 0x94,
    0x57, 0x48, 0x98, 0x62, 0x63, 0xE8, 0x14, 0x40, 0x55, 0xCA, 0x39, 0x6A, 0x2A, 0xAB, 0x10, 0xB6,
    0xB4, 0xCC, 0x5C, 0x34, 0x11, 0x41, 0xE8, 0xCE, 0xA1, 0x54, 0x86, 0xAF, 0x7C, 0x72, 0xE9, 0x93,
};
// clang-format on

constexpr std::uint32_t kSalts[4] = {0x55555555u, 0xAAAAAAAAu, 0x33333333u, 0xCCCCCCCCu};

}  // namespace

// clang-format off: one line per mixing line, as the algorithm is written down.
void Mix128(std::uint32_t& aa, std::uint32_t& bb, std::uint32_t& cc, std::uint32_t& dd) {
    aa = Add(aa, dd);
    dd = Add(dd, aa);
    aa ^= Shr(aa, 7);
    bb = Add(bb, aa);
    aa = Add(aa, bb);
    bb ^= Shl(bb, 13);
    cc = Add(cc, bb);
    bb = Add(bb, cc);
    cc ^= Shr(cc, 17);
    dd = Add(dd, cc);
    cc = Add(cc, dd);
    dd ^= Shl(dd, 9);
    aa = Add(aa, dd);
    dd = Add(dd, aa);
    aa ^= Shr(aa, 3);
    bb = Add(bb, aa);
    aa = Add(aa, bb);
    bb ^= Shl(bb, 7);
    cc = Add(cc, bb);
    bb = Add(bb, cc);
    cc ^= Shr(dd, 15);  // dd, not cc, is shifted here: deliberate
    dd = Add(dd, cc);
    cc = Add(cc, dd);
    dd ^= Shl(dd, 11);
}

void IsaacMix(std::array<std::uint32_t, 8>& w) {
    auto& [a, b, c, d, e, f, g, h] = w;
    a ^= Shl(b, 11);
    d = Add(d, a);
    b = Add(b, c);
    b ^= Shr(c, 2);
    e = Add(e, b);
    c = Add(c, d);
    c ^= Shl(d, 8);
    f = Add(f, c);
    d = Add(d, e);
    d ^= Shr(e, 16);
    g = Add(g, d);
    e = Add(e, f);
    e ^= Shl(f, 10);
    h = Add(h, e);
    f = Add(f, g);
    f ^= Shr(g, 4);
    a = Add(a, f);
    g = Add(g, h);
    g ^= Shl(h, 8);
    b = Add(b, g);
    h = Add(h, a);
    h ^= Shr(a, 9);
    c = Add(c, h);
    a = Add(a, b);
}
// clang-format on

MixCipher::MixCipher(const std::uint8_t key[16], int rounds) : rounds_(std::clamp(rounds, 4, 16)) {
    const std::uint32_t k0 = LoadLe32(key), k1 = LoadLe32(key + 4), k2 = LoadLe32(key + 8), k3 = LoadLe32(key + 12);
    std::size_t next = 0;
    for (std::uint32_t salt : kSalts) {
        // Every salt starts again from the key.
        std::array<std::uint32_t, 8> w{k0, salt, k1, salt, k2, salt, k3, salt};
        for (int i = 0; i < 8; ++i) IsaacMix(w);
        for (std::size_t j = 0; j < 8; j += 2) subKeys_[next++] = {w[j], w[j + 1]};
    }
}

MixCipher::~MixCipher() {
    for (auto& subKey : subKeys_) {
        volatile std::uint32_t* p = subKey.data();
        p[0] = 0;
        p[1] = 0;
    }
}

void MixCipher::EncryptBlock(std::uint8_t block[16]) const {
    std::uint32_t r0 = LoadLe32(block), r1 = LoadLe32(block + 4);
    std::uint32_t l0 = LoadLe32(block + 8), l1 = LoadLe32(block + 12);
    for (int r = 0; r < rounds_; ++r) {
        const auto& subKey = subKeys_[static_cast<std::size_t>(r)];
        std::uint32_t aa = r0, bb = subKey[0], cc = r1, dd = subKey[1];
        Mix128(aa, bb, cc, dd);
        std::swap(aa, cc);
        std::swap(bb, dd);
        Mix128(aa, bb, cc, dd);
        const std::uint32_t n0 = l0 ^ aa ^ bb, n1 = l1 ^ cc ^ dd;
        l0 = r0;
        l1 = r1;
        r0 = n0;
        r1 = n1;
    }
    StoreLe32(block, l0);
    StoreLe32(block + 4, l1);
    StoreLe32(block + 8, r0);
    StoreLe32(block + 12, r1);
}

KeyDigest::KeyDigest() : digestBytes_(kPiFraction) { keyBytes_.fill(0x55); }

KeyDigest::~KeyDigest() {
    // The state holds what the pass phrase put in it; leave none of it behind.
    volatile std::uint8_t* p = digestBytes_.data();
    for (std::size_t i = 0; i < digestBytes_.size(); ++i) p[i] = 0;
    p = keyBytes_.data();
    for (std::size_t i = 0; i < keyBytes_.size(); ++i) p[i] = 0;
}

void KeyDigest::Update(std::string_view bytes) {
    for (char c : bytes) UpdateByte(static_cast<std::uint8_t>(c));
}

void KeyDigest::UpdateByte(std::uint8_t b) {
    digestBytes_[digestIndex_] ^= b;
    digestIndex_ = (digestIndex_ + 1) % 256;
    // Only key bytes 0..7 ever take input; after every eighth byte the whole key state is mixed.
    keyBytes_[keyIndex_] ^= b;
    if (++keyIndex_ == 8) {
        std::uint32_t aa = LoadLe32(&keyBytes_[12]), bb = LoadLe32(&keyBytes_[8]);
        std::uint32_t cc = LoadLe32(&keyBytes_[4]), dd = LoadLe32(&keyBytes_[0]);
        for (int i = 0; i < 4; ++i) Mix128(aa, bb, cc, dd);
        StoreLe32(&keyBytes_[0], aa);
        StoreLe32(&keyBytes_[4], bb);
        StoreLe32(&keyBytes_[8], cc);
        StoreLe32(&keyBytes_[12], dd);
        keyIndex_ = 0;
    }
}

std::vector<std::uint8_t> KeyDigest::Final(std::size_t size) {
    // One byte 01, then zero bytes up to the next multiple of eight; the last one always mixes.
    const std::uint32_t padding = 8 - keyIndex_;
    for (std::uint32_t i = 0; i < padding; ++i) UpdateByte(i == 0 ? 1 : 0);
    const MixCipher cipher(keyBytes_.data(), 8);
    for (std::size_t j = 0; j < digestBytes_.size(); j += 16) cipher.EncryptBlock(&digestBytes_[j]);
    size = std::min(size, digestBytes_.size());
    return std::vector<std::uint8_t>(digestBytes_.begin(), digestBytes_.begin() + static_cast<std::ptrdiff_t>(size));
}

}  // namespace korvat
