// Profile (INI) files over GBK bytes, read as the Windows private-profile services read them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/text/StringList.h"

namespace korvat {

// A parsed profile text held in memory (the deciphered plug-in, or a settings file just read).
// Section and key names match without regard to ASCII case; blanks around names and values are
// trimmed; a value in matching quotes loses them; ';' comment lines are skipped; the first of
// duplicate sections/keys wins; values are cut at 2047 bytes.
class ProfileText {
public:
    ProfileText() = default;
    explicit ProfileText(std::string_view bytes);

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const;
    // Clears the list and fills it with the section's key names in file order (first 16384 bytes
    // of names and terminators, as the platform service delivers them).
    void ReadKeys(std::string_view section, TStringList& keys) const;

private:
    struct Impl;
    std::shared_ptr<const Impl> impl_;
};

// TIniFile: an accessor over one profile file. Holds only the path; every read reads the file
// anew (a missing file reads as empty), every write reaches the file at once.
class TIniFile {
public:
    explicit TIniFile(std::string path);
    ~TIniFile();  // flushes (nothing is pending: writes are immediate)

    const std::string& Path() const { return path_; }
    std::string ReadProfileString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    std::int32_t ReadProfileInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const;
    void ReadProfileKeys(std::string_view section, TStringList& keys) const;
    // Creates file, section and key as needed, replaces an existing value. The file is replaced
    // by rename from a temporary file, never left half-written. Raises EIniFileException
    // "Unable to write to %s".
    void WriteProfileString(std::string_view section, std::string_view key, std::string_view value);

private:
    std::string path_;
};

}  // namespace korvat
