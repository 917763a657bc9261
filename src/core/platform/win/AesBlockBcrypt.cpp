// AES-256 single-block cipher over the platform's CNG (BCrypt), ECB mode, no padding.
#include <windows.h>
// bcrypt.h needs the types of windows.h first.
#include <bcrypt.h>

#include "core/platform/AesBlock.h"
#include "core/text/Errors.h"

namespace korvat::platform {

// The key is destroyed before the provider it was generated from is closed. Either handle may
// still be null if construction stopped early.
struct AesBlockCipher::Impl {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_KEY_HANDLE key = nullptr;
    bool encrypt = false;
    ~Impl() {
        if (key != nullptr) BCryptDestroyKey(key);
        if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

// The steps run in order: open the AES provider, switch it to ECB chaining, then make the key from
// key.size() bytes. If a step fails, the already constructed impl_ is destroyed, so its destructor
// frees any handles obtained so far.
AesBlockCipher::AesBlockCipher(const AesKey256& key, Direction direction) : impl_(std::make_unique<Impl>()) {
    impl_->encrypt = direction == Direction::Encrypt;
    auto* mode = const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB);
    // The property size counts the terminating null character: (wcslen + 1) * sizeof(wchar_t).
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&impl_->algorithm, BCRYPT_AES_ALGORITHM, nullptr, 0)) ||
        !BCRYPT_SUCCESS(BCryptSetProperty(impl_->algorithm, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(mode),
                                          static_cast<ULONG>((wcslen(mode) + 1) * sizeof(wchar_t)), 0)) ||
        !BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(impl_->algorithm, &impl_->key, nullptr, 0,
                                                   const_cast<PUCHAR>(key.data()), static_cast<ULONG>(key.size()),
                                                   0))) {
        throw ECipherException("AES-256 cipher could not be prepared");
    }
}

AesBlockCipher::~AesBlockCipher() = default;

void AesBlockCipher::Process(std::uint8_t block[16]) {
    std::uint8_t out[16];
    ULONG written = 0;
    // Neither an IV nor padding flags are passed, so exactly one 16-byte block is transformed into
    // a separate buffer.
    const NTSTATUS status =
        impl_->encrypt ? BCryptEncrypt(impl_->key, block, 16, nullptr, nullptr, 0, out, sizeof out, &written, 0)
                       : BCryptDecrypt(impl_->key, block, 16, nullptr, nullptr, 0, out, sizeof out, &written, 0);
    if (!BCRYPT_SUCCESS(status) || written != 16) throw ECipherException("AES-256 block could not be processed");
    // The result is copied back, so the caller's block is changed in place.
    for (int i = 0; i < 16; ++i) block[i] = out[i];
}

}  // namespace korvat::platform
