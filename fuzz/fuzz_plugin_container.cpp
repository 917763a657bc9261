// Fuzz target: the plug-in container (AES-256 ECB blocks, count byte in the last block) on any bytes.
#include <string>

#include "FuzzSupport.h"
#include "core/cipher/PluginCipher.h"
#include "core/text/Errors.h"

using namespace korvat;
using namespace korvat::fuzz;

namespace {

const PluginCipher& Cipher() {
    static const PluginCipher cipher = [] {
        PluginCipher c;
        c.SetKeySize(2);
        c.GenerateKey(kDefaultPassPhrase);
        return c;
    }();
    return cipher;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = AsText(data, size);
    const PluginCipher& cipher = Cipher();

    // Deciphering: "Invalid file format" or the plain text of 16 (k - 1) + c bytes.
    try {
        const std::string plain = cipher.DecryptBytes(input);
        const std::size_t blocks = size / 16;
        KORVAT_FUZZ_CHECK(blocks >= 1);
        KORVAT_FUZZ_CHECK(plain.size() >= (blocks - 1) * 16 && plain.size() <= (blocks - 1) * 16 + 15);
        // Enciphering the plain text again gives the same whole blocks back.
        const std::string again = cipher.EncryptBytes(plain);
        KORVAT_FUZZ_CHECK(again.size() == blocks * 16);
        KORVAT_FUZZ_CHECK(again.compare(0, (blocks - 1) * 16, input.substr(0, (blocks - 1) * 16)) == 0);
        KORVAT_FUZZ_CHECK(cipher.DecryptBytes(again) == plain);
    } catch (const ECipherException& e) {
        KORVAT_FUZZ_CHECK(std::string(e.what()) == "Invalid file format");
    }

    // Any bytes as a plain text: enciphered, they decipher to themselves.
    const std::string enciphered = cipher.EncryptBytes(input);
    KORVAT_FUZZ_CHECK(enciphered.size() == (size / 16 + 1) * 16);
    KORVAT_FUZZ_CHECK(cipher.DecryptBytes(enciphered) == input);
    return 0;
}
