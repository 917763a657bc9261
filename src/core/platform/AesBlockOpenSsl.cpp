// AES-256 single-block cipher over OpenSSL's EVP interface (ECB, padding off).
#include <openssl/evp.h>

#include <cstring>

#include "core/platform/AesBlock.h"
#include "core/text/Errors.h"

namespace korvat::platform {

struct AesBlockCipher::Impl {
    EVP_CIPHER_CTX* ctx = nullptr;
    ~Impl() { EVP_CIPHER_CTX_free(ctx); }
};

// When preparation fails, the exception destroys impl_, and with it any context already made, so
// no cipher object is left half-built.
AesBlockCipher::AesBlockCipher(const AesKey256& key, Direction direction) : impl_(std::make_unique<Impl>()) {
    impl_->ctx = EVP_CIPHER_CTX_new();
    const int encrypt = direction == Direction::Encrypt ? 1 : 0;
    if (impl_->ctx == nullptr ||
        EVP_CipherInit_ex(impl_->ctx, EVP_aes_256_ecb(), nullptr, key.data(), nullptr, encrypt) != 1 ||
        EVP_CIPHER_CTX_set_padding(impl_->ctx, 0) != 1) {
        throw ECipherException("AES-256 cipher could not be prepared");
    }
}

AesBlockCipher::~AesBlockCipher() = default;

void AesBlockCipher::Process(std::uint8_t block[16]) {
    // Sized with a block's room beyond the input, as EVP_CipherUpdate may write more than it
    // reads.
    std::uint8_t out[32];
    int outLength = 0;
    // With padding off, one whole 16-byte block must give exactly 16 bytes; any other count counts
    // as failure.
    if (EVP_CipherUpdate(impl_->ctx, out, &outLength, block, 16) != 1 || outLength != 16) {
        throw ECipherException("AES-256 block could not be processed");
    }
    // The result is copied back over the input, so Process works in place.
    std::memcpy(block, out, 16);
}

}  // namespace korvat::platform
