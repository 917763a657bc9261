// PluginCipher: the container rules (whole blocks, the count byte, trailing bytes), damage, wrong
// keys, and the file functions that must never leave a partial output behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/cipher/KeyDigest.h"
#include "core/cipher/PluginCipher.h"
#include "core/platform/AesBlock.h"
#include "core/text/Errors.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Builds a cipher with key size 2 and the given pass phrase. The key test below shows that size 0
// is refused only when the cipher is used, and that 3 and -1 are refused at once, so 2 is the
// setting these tests rely on for a working key.
PluginCipher MakeCipher(std::string_view passPhrase = kDefaultPassPhrase) {
    PluginCipher cipher;
    cipher.SetKeySize(2);
    cipher.GenerateKey(passPhrase);
    return cipher;
}

// The AES key that the default pass phrase gives, for building blocks by hand.
platform::AesKey256 DefaultKey() {
    KeyDigest digest;
    digest.Update(kDefaultPassPhrase);
    // Final(32) takes the first 32 bytes of the digest. The KeyDigest tests show that a shorter
    // output is a prefix of a longer one, so this matches the AES-256 key the cipher derives from
    // the same phrase.
    const auto bytes = digest.Final(32);
    platform::AesKey256 key{};
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

// Runs one block through AES with the default key in either direction, so a test can check stored
// blocks or forge them without going through PluginCipher. The argument is taken by value and must
// hold 16 bytes, because Process works on that buffer in place as one block.
std::string AesBlock(std::string plain16, platform::AesBlockCipher::Direction direction) {
    platform::AesBlockCipher aes(DefaultKey(), direction);
    aes.Process(reinterpret_cast<std::uint8_t*>(plain16.data()));
    return plain16;
}

// Gives a repeatable byte pattern with no runs. For example, i=0 gives 7, i=1 gives 138 and i=2
// gives 269 % 251 = 18. Because 131 is invertible mod 251, every value from 0 to 250, zero
// included, appears within 251 bytes.
std::string Pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + 7) % 251);
    return s;
}

// Passes only if run throws an ECipherException with exactly this message. A normal return fails
// the test, and any other exception type escapes to GoogleTest as an error.
void ExpectInvalidFormat(const std::function<void()>& run) {
    try {
        run();
        FAIL() << "no error";
    } catch (const ECipherException& e) {
        EXPECT_STREQ(e.what(), "Invalid file format");
    }
}

// The stored size always rounds up to the next whole block, with one block added when the length
// is already a multiple of 16, so the count byte always has room. For example, 0 → 16, 15 → 16, 16
// → 32 and 17 → 32.
TEST(PluginCipher, RoundTripKeepsEveryLengthAndAddsOneBlock) {
    const auto cipher = MakeCipher();
    for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 1024u * 1024u}) {
        const std::string plain = Pattern(size);
        const std::string stored = cipher.EncryptBytes(plain);
        EXPECT_EQ(stored.size(), (size / 16 + 1) * 16) << size;
        EXPECT_EQ(cipher.DecryptBytes(stored), plain) << size;
    }
}

TEST(PluginCipher, LastBlockHoldsTheRestZeroBytesAndTheCount) {
    // Seventeen bytes: one whole block, then one byte, fourteen zero bytes and the count 1.
    const std::string plain = "0123456789ABCDEFx";
    const std::string stored = MakeCipher().EncryptBytes(plain);
    ASSERT_EQ(stored.size(), 32u);
    using D = platform::AesBlockCipher::Direction;
    // Deciphering each stored block by hand with DefaultKey checks the layout without relying on
    // DecryptBytes.
    EXPECT_EQ(AesBlock(stored.substr(0, 16), D::Decrypt), plain.substr(0, 16));
    EXPECT_EQ(AesBlock(stored.substr(16, 16), D::Decrypt), std::string("x") + std::string(14, '\0') + "\x01");
    // ECB: each block on its own, no chaining.
    EXPECT_EQ(stored.substr(0, 16), AesBlock(plain.substr(0, 16), D::Encrypt));
}

TEST(PluginCipher, CountByteDecidesHowMuchOfTheLastBlockIsKept) {
    using D = platform::AesBlockCipher::Direction;
    const auto cipher = MakeCipher();
    // Bytes before the count that the count does not cover are never written, zero or not.
    std::string block = "ABCDEFGHIJKLMNO";
    block += '\0';
    // With count 0 nothing of the last block is kept, although the fifteen letters before it are
    // not zero.
    EXPECT_EQ(cipher.DecryptBytes(AesBlock(block, D::Encrypt)), "");
    block[15] = 3;
    EXPECT_EQ(cipher.DecryptBytes(AesBlock(block, D::Encrypt)), "ABC");
    block[15] = 15;
    EXPECT_EQ(cipher.DecryptBytes(AesBlock(block, D::Encrypt)), "ABCDEFGHIJKLMNO");
    // A count above 15 never comes from the enciphering rule.
    for (int count : {16, 17, 0x80, 0xFF}) {
        block[15] = static_cast<char>(count);
        // Thirty-two 'z' bytes encipher to 48 bytes. Keeping the first 32 gives two valid data
        // blocks, so the bad count is checked in the final block even after good ones.
        const std::string stored =
            cipher.EncryptBytes(std::string(32, 'z')).substr(0, 32) + AesBlock(block, D::Encrypt);
        ExpectInvalidFormat([&] { cipher.DecryptBytes(stored); });
    }
}

TEST(PluginCipher, BytesAfterTheLastWholeBlockAreIgnored) {
    const auto cipher = MakeCipher();
    const std::string plain = Pattern(40);
    // Forty bytes are stored as 48. The 1, 8 or 15 appended bytes never make a whole block, so
    // they are dropped before the count byte is read.
    const std::string stored = cipher.EncryptBytes(plain);
    for (std::size_t extra : {1u, 8u, 15u})
        EXPECT_EQ(cipher.DecryptBytes(stored + Pattern(extra)), plain) << extra << " trailing bytes";
}

TEST(PluginCipher, InputShorterThanOneBlockIsInvalid) {
    const auto cipher = MakeCipher();
    // Fewer than 16 bytes leave no block to carry the count byte, and that includes the empty
    // input.
    for (std::size_t size : {0u, 1u, 15u}) ExpectInvalidFormat([&] { cipher.DecryptBytes(Pattern(size)); });
}

TEST(PluginCipher, WrongPassPhraseGivesOtherBytesOrInvalidFormatNeverACrash) {
    const auto right = MakeCipher();
    const auto wrong = MakeCipher("another pass phrase");
    int refused = 0;
    for (std::size_t size = 0; size < 64; ++size) {
        const std::string plain = Pattern(size);
        try {
            // Decryption yields at most the whole blocks before the last one plus a count of at
            // most 15. For size 17, that is 16 + 15 = 31, which stays within size + 15.
            const std::string got = wrong.DecryptBytes(right.EncryptBytes(plain));
            EXPECT_LE(got.size(), size + 15);
            EXPECT_NE(got, plain) << size;
        } catch (const ECipherException&) {
            ++refused;  // the count byte came out above 15
        }
    }
    EXPECT_GT(refused, 0) << "most wrong-key blocks carry a count above 15";
}

TEST(PluginCipher, KeyMustBeGeneratedAndThirtyTwoBytes) {
    PluginCipher fresh;
    // A cipher that has never had GenerateKey called refuses to work. Key size 0 does produce a
    // key, but it fails at first use.
    EXPECT_THROW(fresh.EncryptBytes("x"), std::logic_error);
    PluginCipher shortKey;
    shortKey.SetKeySize(0);
    shortKey.GenerateKey(kDefaultPassPhrase);
    EXPECT_THROW(shortKey.DecryptBytes(std::string(16, 'x')), std::logic_error);
    EXPECT_THROW(shortKey.SetKeySize(3), std::invalid_argument);
    EXPECT_THROW(shortKey.SetKeySize(-1), std::invalid_argument);
}

TEST(PluginCipherFile, EncryptThenDecryptFilesGivesTheSameBytes) {
    TempDir dir;
    const auto cipher = MakeCipher();
    for (std::size_t size : {0u, 15u, 16u, 17u}) {
        const std::string plain = Pattern(size);
        WriteFile(dir.File("plain"), plain);
        // The file functions follow the same rounding rule as EncryptBytes, and the check on the
        // stored file size proves it.
        cipher.EncryptFile(dir.File("plain"), dir.File("stored.pls"));
        EXPECT_EQ(ReadFile(dir.File("stored.pls")).size(), (size / 16 + 1) * 16);
        cipher.DecryptFile(dir.File("stored.pls"), dir.File("back"));
        EXPECT_EQ(ReadFile(dir.File("back")), plain) << size;
    }
}

TEST(PluginCipherFile, DecryptPluginFileAndBytesUseTheDefaultPassPhrase) {
    TempDir dir;
    const std::string plain = "[x]\r\na=1\r\n";
    WriteFile(dir.File("p.pls"), MakeCipher().EncryptBytes(plain));
    // Neither function takes a pass phrase. Both read a file enciphered with the default phrase,
    // which shows that they use kDefaultPassPhrase.
    DecryptPluginFile(dir.File("p.pls"), dir.File("p.ini"));
    EXPECT_EQ(ReadFile(dir.File("p.ini")), plain);
    EXPECT_EQ(DecryptPluginBytes(dir.File("p.pls")), plain);
}

TEST(PluginCipherFile, MissingInputRaisesOpenErrorAndCreatesNothing) {
    TempDir dir;
    const std::string missing = dir.File("missing.pls");
    try {
        DecryptPluginFile(missing, dir.File("out.ini"));
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        // The message carries the full path of the missing input, and no output file appears.
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + missing);
    }
    EXPECT_THROW(DecryptPluginBytes(missing), EFOpenError);
    EXPECT_FALSE(Exists(dir.File("out.ini")));
}

TEST(PluginCipherFile, FailedDecryptLeavesNoOutputAndKeepsAnOlderOne) {
    TempDir dir;
    const auto cipher = MakeCipher();
    // An empty or short input, and a damaged count byte.
    std::string damaged = AesBlock(std::string(15, 'a') + '\x20', platform::AesBlockCipher::Direction::Encrypt);
    // Each bad input is tried twice: once against an output that does not exist yet, which must
    // not be created, and once against an existing file, whose content must survive the failed
    // decrypt.
    for (const std::string& input : {std::string(), std::string(15, 'x'), damaged}) {
        WriteFile(dir.File("in.pls"), input);
        ExpectInvalidFormat([&] { cipher.DecryptFile(dir.File("in.pls"), dir.File("new.ini")); });
        EXPECT_FALSE(Exists(dir.File("new.ini")));

        // The older file is written again on each pass, so every input is checked against the same
        // known content.
        WriteFile(dir.File("old.ini"), "older content");
        ExpectInvalidFormat([&] { cipher.DecryptFile(dir.File("in.pls"), dir.File("old.ini")); });
        EXPECT_EQ(ReadFile(dir.File("old.ini")), "older content");
    }
    // Nothing but the files the test itself wrote.
    EXPECT_EQ(test::ListDir(dir.Path()), (std::vector<std::string>{"in.pls", "old.ini"}));
}

TEST(PluginCipherFile, OutputThatCannotBeCreatedRaisesCreateError) {
    TempDir dir;
    const auto cipher = MakeCipher();
    WriteFile(dir.File("in.pls"), cipher.EncryptBytes("abc"));
    // Both directions raise EFCreateError when the output folder is missing. EncryptFile takes
    // in.pls, which is already enciphered, as plain bytes.
    EXPECT_THROW(cipher.DecryptFile(dir.File("in.pls"), dir.File("no/such/folder/out.ini")), EFCreateError);
    EXPECT_THROW(cipher.EncryptFile(dir.File("in.pls"), dir.File("no/such/folder/out.pls")), EFCreateError);
}

}  // namespace
}  // namespace korvat
