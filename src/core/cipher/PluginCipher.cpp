// PluginCipher: the container plug-in files are stored in. AES-256 in ECB mode over 16-byte blocks;
// the last block carries the count of plain bytes it holds in its byte 15.
#include "core/cipher/PluginCipher.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "core/cipher/KeyDigest.h"
#include "core/platform/AesBlock.h"
#include "core/platform/Files.h"
#include "core/text/Errors.h"
#include "core/text/ProfileFile.h"

namespace korvat {
namespace {

constexpr std::size_t kBlock = 16;
constexpr const char* kInvalidFormat = "Invalid file format";

// Zeroes through a volatile pointer so the stores are kept even when the buffer is about to be
// released; keys, blocks and plain text all pass through here.
void Wipe(void* data, std::size_t size) {
    volatile std::uint8_t* p = static_cast<volatile std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

// Copies the 32-byte key into the block cipher's key type and wipes the copy afterwards.
class KeyCopy {
  public:
    // Only a 32-byte key passes: key_ is empty before GenerateKey and holds 16 or 24 bytes after
    // SetKeySize(0) or SetKeySize(1), and every cipher operation fails here with std::logic_error
    // in those cases.
    explicit KeyCopy(const std::vector<std::uint8_t>& key) {
        if (key.size() != key_.size())
            throw std::logic_error("PluginCipher: the AES-256 block needs a generated 32-byte key");
        std::copy(key.begin(), key.end(), key_.begin());
    }
    ~KeyCopy() { Wipe(key_.data(), key_.size()); }
    const platform::AesKey256& Get() const { return key_; }

  private:
    platform::AesKey256 key_{};
};

}  // namespace

PluginCipher::PluginCipher() = default;

PluginCipher::~PluginCipher() { Wipe(key_.data(), key_.size()); }

// The length only takes effect at the next GenerateKey; a key already generated keeps its length.
void PluginCipher::SetKeySize(int selector) {
    static constexpr int kLengths[3] = {16, 24, 32};
    if (selector < 0 || selector > 2) throw std::invalid_argument("PluginCipher: key size selector must be 0, 1 or 2");
    keySize_ = kLengths[selector];
}

// The old key is wiped before it is replaced, and the new one is the first keySize_ bytes of the
// digest.
void PluginCipher::GenerateKey(std::string_view passPhrase) {
    Wipe(key_.data(), key_.size());
    KeyDigest digest;
    digest.Update(passPhrase);
    key_ = digest.Final(static_cast<std::size_t>(keySize_));
}

std::string PluginCipher::DecryptBytes(std::string_view cipherText) const {
    // Bytes after the last whole block are never read.
    const std::size_t blocks = cipherText.size() / kBlock;
    if (blocks == 0) throw ECipherException(kInvalidFormat);
    const KeyCopy key(key_);
    platform::AesBlockCipher aes(key.Get(), platform::AesBlockCipher::Direction::Decrypt);

    std::string plain;
    // Every block except the last yields 16 bytes and the last yields at most 15, so 3 blocks
    // reserve 47.
    plain.reserve((blocks - 1) * kBlock + kBlock - 1);
    std::uint8_t block[kBlock];
    for (std::size_t i = 0; i < blocks; ++i) {
        std::copy_n(reinterpret_cast<const std::uint8_t*>(cipherText.data()) + i * kBlock, kBlock, block);
        aes.Process(block);
        std::size_t count = kBlock;
        // Only the last block carries a count; earlier blocks are taken whole.
        if (i + 1 == blocks) {
            count = block[kBlock - 1];
            // A count above 15 never comes from the enciphering rule: the file is damaged or was
            // enciphered under another key.
            if (count > kBlock - 1) {
                Wipe(block, sizeof block);
                // The partial plain text already decrypted is wiped before the exception leaves.
                Wipe(plain.data(), plain.size());
                throw ECipherException(kInvalidFormat);
            }
        }
        plain.append(reinterpret_cast<const char*>(block), count);
    }
    Wipe(block, sizeof block);
    return plain;
}

std::string PluginCipher::EncryptBytes(std::string_view plainText) const {
    const KeyCopy key(key_);
    platform::AesBlockCipher aes(key.Get(), platform::AesBlockCipher::Direction::Encrypt);

    // 35 bytes give whole 2 and rest 3, so 48 bytes come out; 32 bytes give whole 2 and rest 0,
    // and a third block holding only the count 0 still follows, so the output is always at least
    // one block and DecryptBytes can read it back.
    const std::size_t whole = plainText.size() / kBlock;
    const std::size_t rest = plainText.size() % kBlock;
    std::string out;
    out.reserve((whole + 1) * kBlock);
    std::uint8_t block[kBlock];
    for (std::size_t i = 0; i < whole; ++i) {
        std::copy_n(reinterpret_cast<const std::uint8_t*>(plainText.data()) + i * kBlock, kBlock, block);
        aes.Process(block);
        out.append(reinterpret_cast<const char*>(block), kBlock);
    }
    // The last block: the remaining bytes, zero bytes up to byte 14, and their count in byte 15.
    std::fill(std::begin(block), std::end(block), std::uint8_t{0});
    std::copy_n(reinterpret_cast<const std::uint8_t*>(plainText.data()) + whole * kBlock, rest, block);
    // rest is at most 15, so the count byte never collides with the limit DecryptBytes enforces.
    block[kBlock - 1] = static_cast<std::uint8_t>(rest);
    aes.Process(block);
    out.append(reinterpret_cast<const char*>(block), kBlock);
    return out;
}

void PluginCipher::DecryptFile(const std::string& inputPath, const std::string& outputPath) const {
    const std::string cipherText = ReadConfigFile(inputPath);
    std::string plain = DecryptBytes(cipherText);
    // The plain text is wiped on both paths, after a successful write and when the write throws.
    try {
        platform::WriteFileAtomic(outputPath, plain);
    } catch (...) {
        Wipe(plain.data(), plain.size());
        throw;
    }
    Wipe(plain.data(), plain.size());
}

void PluginCipher::EncryptFile(const std::string& inputPath, const std::string& outputPath) const {
    std::string plain = ReadConfigFile(inputPath);
    const std::string cipherText = EncryptBytes(plain);
    // The plain text is wiped before the write, so a failing write leaves no copy of it in memory.
    Wipe(plain.data(), plain.size());
    platform::WriteFileAtomic(outputPath, cipherText);
}

void DecryptPluginFile(const std::string& pluginPath, const std::string& plainPath, std::string_view passPhrase) {
    PluginCipher cipher;
    // Selector 2 gives the 32-byte key, the only length KeyCopy accepts.
    cipher.SetKeySize(2);
    cipher.GenerateKey(passPhrase);
    cipher.DecryptFile(pluginPath, plainPath);
}

std::string DecryptPluginBytes(const std::string& pluginPath, std::string_view passPhrase) {
    PluginCipher cipher;
    cipher.SetKeySize(2);
    cipher.GenerateKey(passPhrase);
    // The file is deciphered in memory and the plain text is returned without being written to
    // disk.
    return cipher.DecryptBytes(ReadConfigFile(pluginPath));
}

}  // namespace korvat
