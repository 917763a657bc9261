// PluginCipher: AES-256 ECB over 16-byte blocks with a count byte in the last block, keyed by
// KeyDigest of a pass phrase. Plug-in files are stored this way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvat {

// The pass phrase every plug-in of the system is enciphered under, unless the settings or the
// tool's --passphrase-file name another. Never printed or logged.
inline constexpr std::string_view kDefaultPassPhrase = "['{9B2F74DA-5C1E-4F07-92BD-7A46E1F05C28}']";

class PluginCipher {
  public:
    PluginCipher();
    ~PluginCipher();  // wipes the key

    PluginCipher(const PluginCipher&) = delete;
    PluginCipher& operator=(const PluginCipher&) = delete;
    PluginCipher(PluginCipher&&) = default;  // the moved-from key is left empty

    // 0, 1 or 2: key length 16, 24 or 32 bytes (std::invalid_argument otherwise). The block cipher
    // is AES-256, so only selector 2 (the default) gives a key that the four operations below accept;
    // with another length they raise std::logic_error, as they do before GenerateKey.
    void SetKeySize(int selector);
    // Key := KeyDigest of the pass phrase's bytes, finalised to the key length.
    void GenerateKey(std::string_view passPhrase);

    // In memory. Decrypt raises ECipherException "Invalid file format" when the input is shorter
    // than 16 bytes or the last block's count byte is above 15; bytes after the last whole block
    // are ignored.
    std::string DecryptBytes(std::string_view cipherText) const;
    std::string EncryptBytes(std::string_view plainText) const;

    // File to file. Raise EFOpenError "Cannot open file %s" (input), ECipherException "Invalid file
    // format" (decrypt), then EFCreateError / EWriteError of the output. The whole input is read
    // first and the output is written atomically: on any failure nothing new is left at the output
    // path (an older file there stays as it was).
    void DecryptFile(const std::string& inputPath, const std::string& outputPath) const;
    void EncryptFile(const std::string& inputPath, const std::string& outputPath) const;

  private:
    int keySize_ = 32;
    std::vector<std::uint8_t> key_;
};

// Deciphers a plug-in file with a 32-byte key from the pass phrase into plainPath.
void DecryptPluginFile(const std::string& pluginPath, const std::string& plainPath,
                       std::string_view passPhrase = kDefaultPassPhrase);
// Deciphers a plug-in file into memory (LoadPlugin: the plain text never touches the disk).
std::string DecryptPluginBytes(const std::string& pluginPath, std::string_view passPhrase = kDefaultPassPhrase);

}  // namespace korvat
