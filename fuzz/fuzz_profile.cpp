// Fuzz target: profile (INI) texts. Reads fuzzed sections and keys from a fuzzed text, and writes a
// fuzzed value into a file holding that text, which must then read back as written.
// Input: profile text [marker section [marker key [marker value]]].
#include <string>

#include "FuzzSupport.h"
#include "core/text/Errors.h"
#include "core/text/ProfileFile.h"

using namespace korvat;
using namespace korvat::fuzz;

namespace {

constexpr std::size_t kValueLimit = 2047;
constexpr std::size_t kKeysLimit = 16384;

// Reads as the services do: at most 2047 bytes of a value; names and terminators within 16384 bytes.
void CheckReads(const ProfileText& profile, std::string_view section, std::string_view key) {
    const std::string value = profile.ReadString(section, key, "default");
    KORVAT_FUZZ_CHECK(value.size() <= kValueLimit);
    (void)profile.ReadInteger(section, key, -1);

    TStringList keys;
    profile.ReadKeys(section, keys);
    std::size_t used = 0;
    for (const std::string& name : keys) {
        KORVAT_FUZZ_CHECK(!name.empty());
        used += name.size() + 1;
        // Every listed name reads its own value (a cut last name may read the default).
        KORVAT_FUZZ_CHECK(profile.ReadString(section, name, "").size() <= kValueLimit);
    }
    KORVAT_FUZZ_CHECK(used + 1 <= kKeysLimit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> parts = SplitParts(AsText(data, size), 4);
    const std::string_view text = parts[0], section = parts[1], key = parts[2], value = parts[3];

    const ProfileText profile(text);
    CheckReads(profile, section, key);
    // The sections the program itself reads.
    CheckReads(profile, "VOUCHER", "\xC7\xB0\xD7\xBA");  // 前缀
    CheckReads(profile, "OPERATOR", "");
    CheckReads(profile, "\xC6\xBE\xD6\xA4", "Source");  // 凭证

    // A value written is read back as written (up to the 2047-byte cut), through a new accessor.
    const std::string path = Scratch::Folder() + "/p.ini";
    WriteBytes(path, text);
    TIniFile ini(path);
    try {
        ini.WriteProfileString(section, key, value);
    } catch (const EIniFileException&) {
        KORVAT_FUZZ_CHECK(ReadBytes(path) == text);  // a refused write leaves the file alone
        return 0;
    }
    const std::string back = TIniFile(path).ReadProfileString(section, key, "<absent>");
    if (value.size() <= kValueLimit) {
        KORVAT_FUZZ_CHECK(back == value);
    } else {
        KORVAT_FUZZ_CHECK(back.size() <= kValueLimit && value.compare(0, back.size(), back) == 0);
    }
    return 0;
}
