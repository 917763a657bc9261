// Profile (INI) files over GBK bytes, read as the Windows private-profile services read them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/text/StringList.h"

namespace korvat {

// The settings, plug-in and pass-phrase files are small (a plug-in is a few kilobytes); none is
// read when it is larger than this, nor when it is not a regular file (a FIFO, a device).
inline constexpr std::uint64_t kMaxConfigFileBytes = std::uint64_t{16} << 20;

// The whole of a settings, plug-in or pass-phrase file. Raises EFOpenError "Cannot open file %s"
// when it cannot be opened or read, followed by the reason when it is not a regular file or is
// larger than kMaxConfigFileBytes (checked before anything is read).
std::string ReadConfigFile(const std::string& path);

// A parsed profile text held in memory (the deciphered plug-in, or a settings file just read).
// Lines end in LF or CR LF. "[name]" starts a section (the name runs to the last ']' on the line);
// "key=value" lines belong to the section above them; lines before the first section, lines
// without '=' and lines starting with ';' are skipped. Section and key names match without regard
// to ASCII case (both bytes of a GBK character must match exactly); white space around names and
// values is trimmed; a value in matching single or double quotes loses them. Only the first
// section of a name is consulted, and in it the first key of a name. Values are cut at 2047
// bytes, never inside a double-byte character; a default loses its trailing spaces, as Windows
// does.
class ProfileText {
  public:
    ProfileText() = default;
    explicit ProfileText(std::string_view bytes);

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const;
    // Clears the list and fills it with the section's key names in file order, duplicates
    // included, up to the first empty name. As the platform service delivers them into 16384
    // bytes: names and their zero bytes while they fit with one final zero; a name that does not
    // fit whole is cut (at a character boundary) so that it and two zeros end the buffer.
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
    // Creates file, section and key as needed, replaces an existing value. The first matching
    // key line of the first matching section becomes "key=value" (the name spelled as in the
    // file); a new key goes after the last non-blank line of its section, a new section at the
    // end of the file; new lines end in CR LF; every other byte stays. A value with white space
    // at either end, or enclosed in matching quotes, is written inside double quotes so that it
    // reads back whole. The file is replaced by rename from a temporary file, never left
    // half-written. Raises EIniFileException "Unable to write to %s" when the file cannot be
    // read or written, and refuses (with the same error, file untouched) what could not be read
    // back: a CR, LF or zero byte in any argument, an empty section or key, names with white
    // space at either end, a key holding '=' or starting with ';' or '['.
    void WriteProfileString(std::string_view section, std::string_view key, std::string_view value);
    // Removes the first matching key line of the first matching section (as the platform's writer
    // does when given no value); every other byte stays. A missing file, section or key changes
    // nothing. Raises EIniFileException "Unable to write to %s" when the file cannot be read or
    // replaced.
    void DeleteProfileKey(std::string_view section, std::string_view key);

  private:
    std::string path_;
};

}  // namespace korvat
