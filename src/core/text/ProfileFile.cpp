// Profile (INI) files over GBK bytes: reading as the Windows private-profile services read them, and
// writing one key by editing its line and replacing the file in one step.
#include "core/text/ProfileFile.h"

#include <string>
#include <utility>
#include <vector>

#include "core/platform/Files.h"
#include "core/text/Errors.h"
#include "core/text/Gbk.h"
#include "core/text/NumberText.h"

namespace korvat {
namespace {

// The service reads into a 2048-byte buffer for one value and a 16384-byte buffer for key names.
constexpr std::size_t kValueBufferSize = 2048;
constexpr std::size_t kKeysBufferSize = 16384;

// White space as the profile services trim it around lines, names and values.
inline bool IsProfileSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trim(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsProfileSpace(text[begin])) ++begin;
    while (end > begin && IsProfileSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Section and key names match without regard to ASCII case; both bytes of a double-byte character
// must match exactly (a trail byte that happens to be a letter is not folded).
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size();) {
        std::size_t next = NextCharPos(a, i);
        if (next == i + 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
        } else if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
        i = next;
    }
    return true;
}

// The longest prefix of text of at most limit bytes that does not end inside a double-byte character.
std::string_view CutAtChar(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = NextCharPos(text, i);
        if (next > limit) break;
        end = next;
        i = next;
    }
    return text.substr(0, end);
}

// A value enclosed in matching single or double quotes loses them.
std::string_view StripQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

enum class LineKind { Blank, Comment, Section, Key, Other };

struct ProfileLine {
    LineKind kind = LineKind::Blank;
    std::string_view name;       // section or key name, trimmed
    std::string_view value;      // key value, trimmed, quotes still on
    std::size_t begin = 0;       // first byte of the line
    std::size_t contentEnd = 0;  // end of the line without its CR LF or LF
    std::size_t next = 0;        // first byte of the following line
};

// Splits bytes into lines ended by LF (a CR before it belongs to the ending) and classifies each.
std::vector<ProfileLine> ParseLines(std::string_view bytes) {
    std::vector<ProfileLine> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        ProfileLine line;
        line.begin = pos;
        std::size_t lf = bytes.find('\n', pos);
        if (lf == std::string_view::npos) {
            line.contentEnd = line.next = bytes.size();
        } else {
            line.next = lf + 1;
            line.contentEnd = (lf > pos && bytes[lf - 1] == '\r') ? lf - 1 : lf;
        }
        pos = line.next;
        std::string_view text = Trim(bytes.substr(line.begin, line.contentEnd - line.begin));
        if (text.empty()) {
            line.kind = LineKind::Blank;
        } else if (text.front() == ';') {
            line.kind = LineKind::Comment;
        } else if (text.front() == '[') {
            std::size_t close = text.rfind(']');
            if (close == std::string_view::npos) {
                line.kind = LineKind::Other;
            } else {
                line.kind = LineKind::Section;
                line.name = Trim(text.substr(1, close - 1));
            }
        } else {
            std::size_t eq = text.find('=');  // '=' is below 0x40, never a trail byte
            if (eq == std::string_view::npos) {
                line.kind = LineKind::Other;
            } else {
                line.kind = LineKind::Key;
                line.name = Trim(text.substr(0, eq));
                line.value = Trim(text.substr(eq + 1));
            }
        }
        lines.push_back(line);
    }
    return lines;
}

// Windows strips trailing blanks from the default text it copies into the buffer.
std::string DefaultText(std::string_view defaultValue) {
    std::size_t end = defaultValue.size();
    while (end > 0 && defaultValue[end - 1] == ' ') --end;
    return std::string(CutAtChar(defaultValue.substr(0, end), kValueBufferSize - 1));
}

std::int32_t IntegerFromValue(std::string value, std::int32_t defaultValue) {
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) value.replace(0, 2, "$");
    return ParseIntegerOr(value, defaultValue);
}

std::string ReadFileOrEmpty(const std::string& path) {
    if (!platform::FileExists(path)) return std::string();
    try {
        return ReadConfigFile(path);
    } catch (const EKorvatError&) {
        return std::string();
    }
}

bool HasLineBreakOrZero(std::string_view text) {
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\0') return true;
    }
    return false;
}

}  // namespace

std::string ReadConfigFile(const std::string& path) { return platform::ReadRegularFile(path, kMaxConfigFileBytes); }

struct ProfileText::Impl {
    struct Key {
        std::string name;
        std::string value;  // trimmed, quotes still on
    };
    struct Section {
        std::string name;
        std::vector<Key> keys;
    };
    std::vector<Section> sections;

    // The first section of that name; later sections of the same name are never consulted.
    const Section* FindSection(std::string_view name) const {
        for (const Section& section : sections) {
            if (SameName(section.name, name)) return &section;
        }
        return nullptr;
    }
};

ProfileText::ProfileText(std::string_view bytes) {
    auto impl = std::make_shared<Impl>();
    Impl::Section* current = nullptr;
    for (const ProfileLine& line : ParseLines(bytes)) {
        if (line.kind == LineKind::Section) {
            impl->sections.push_back(Impl::Section{std::string(line.name), {}});
            current = &impl->sections.back();
        } else if (line.kind == LineKind::Key && current != nullptr) {
            current->keys.push_back(Impl::Key{std::string(line.name), std::string(line.value)});
        }
    }
    impl_ = std::move(impl);
}

std::string ProfileText::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    if (impl_) {
        if (const Impl::Section* found = impl_->FindSection(section)) {
            for (const Impl::Key& entry : found->keys) {
                if (SameName(entry.name, key)) {
                    return std::string(CutAtChar(StripQuotes(entry.value), kValueBufferSize - 1));
                }
            }
        }
    }
    return DefaultText(defaultValue);
}

std::int32_t ProfileText::ReadInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const {
    return IntegerFromValue(ReadString(section, key, ""), defaultValue);
}

void ProfileText::ReadKeys(std::string_view section, TStringList& keys) const {
    keys.Clear();
    if (!impl_) return;
    const Impl::Section* found = impl_->FindSection(section);
    if (found == nullptr) return;
    // The service fills the buffer with name, zero, name, zero, ... and one more zero; a name that
    // does not fit whole is cut so that it and two zeros end the buffer. The list ends at the
    // first empty name.
    std::size_t used = 0;
    for (const Impl::Key& entry : found->keys) {
        if (entry.name.empty()) break;
        if (used + entry.name.size() + 2 <= kKeysBufferSize) {
            keys.Add(entry.name);
            used += entry.name.size() + 1;
            continue;
        }
        std::string_view cut = CutAtChar(entry.name, kKeysBufferSize - 2 - used);
        if (!cut.empty()) keys.Add(std::string(cut));
        break;
    }
}

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {}

TIniFile::~TIniFile() = default;

std::string TIniFile::ReadProfileString(std::string_view section, std::string_view key,
                                        std::string_view defaultValue) const {
    return ProfileText(ReadFileOrEmpty(path_)).ReadString(section, key, defaultValue);
}

std::int32_t TIniFile::ReadProfileInteger(std::string_view section, std::string_view key,
                                          std::int32_t defaultValue) const {
    return IntegerFromValue(ReadProfileString(section, key, ""), defaultValue);
}

void TIniFile::ReadProfileKeys(std::string_view section, TStringList& keys) const {
    ProfileText(ReadFileOrEmpty(path_)).ReadKeys(section, keys);
}

void TIniFile::WriteProfileString(std::string_view section, std::string_view key, std::string_view value) {
    const Message failure = "Unable to write to " + FileNamePart(path_);
    // Names and values that could not be read back as written are refused: a line break would
    // start a new line (and so a new key or section) in the file.
    if (section.empty() || key.empty() || HasLineBreakOrZero(section) || HasLineBreakOrZero(key) ||
        HasLineBreakOrZero(value) || Trim(section) != section || Trim(key) != key ||
        key.find('=') != std::string_view::npos || key.front() == ';' || key.front() == '[') {
        throw EIniFileException(failure);
    }

    std::string bytes;
    if (platform::IsDirectory(path_)) throw EIniFileException(failure);
    if (platform::FileExists(path_)) {
        try {
            bytes = ReadConfigFile(path_);
        } catch (const EKorvatError&) {
            throw EIniFileException(failure);
        }
    }

    // A value with blanks at either end, or one that is itself enclosed in matching quotes, is
    // written inside double quotes so that reading it back (which trims and strips quotes) gives it whole.
    std::string written(value);
    if (!value.empty() && (Trim(value) != value || StripQuotes(value).size() != value.size())) {
        written = "\"" + written + "\"";
    }

    const std::vector<ProfileLine> lines = ParseLines(bytes);
    std::size_t sectionLine = lines.size();
    std::size_t lastContentLine = lines.size();
    std::size_t keyLine = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ProfileLine& line = lines[i];
        if (line.kind == LineKind::Section) {
            if (sectionLine != lines.size()) break;  // end of the first matching section
            if (SameName(line.name, section)) sectionLine = lastContentLine = i;
        } else if (sectionLine != lines.size() && line.kind != LineKind::Blank) {
            lastContentLine = i;
            if (keyLine == lines.size() && line.kind == LineKind::Key && SameName(line.name, key)) keyLine = i;
        }
    }

    std::string result;
    result.reserve(bytes.size() + section.size() + key.size() + written.size() + 8);
    if (keyLine != lines.size()) {
        // Replace the key's line; the name keeps the spelling it has in the file.
        const ProfileLine& line = lines[keyLine];
        result.append(bytes, 0, line.begin);
        result.append(line.name);
        result += '=';
        result += written;
        result.append(bytes, line.contentEnd, std::string::npos);
    } else if (sectionLine != lines.size()) {
        // Append the key after the last line of the section that is not blank.
        const ProfileLine& line = lines[lastContentLine];
        result.append(bytes, 0, line.next);
        if (line.next == line.contentEnd) result += "\r\n";  // that line was the last, without an ending
        result.append(key);
        result += '=';
        result += written;
        result += "\r\n";
        result.append(bytes, line.next, std::string::npos);
    } else {
        result = bytes;
        if (!result.empty() && result.back() != '\n') result += "\r\n";
        result += '[';
        result.append(section);
        result += "]\r\n";
        result.append(key);
        result += '=';
        result += written;
        result += "\r\n";
    }

    try {
        platform::WriteFileAtomic(path_, result);
    } catch (const EKorvatError&) {
        throw EIniFileException(failure);
    }
}

void TIniFile::DeleteProfileKey(std::string_view section, std::string_view key) {
    const Message failure = "Unable to write to " + FileNamePart(path_);
    if (platform::IsDirectory(path_)) throw EIniFileException(failure);
    if (!platform::FileExists(path_)) return;
    std::string bytes;
    try {
        bytes = platform::ReadWholeFile(path_);
    } catch (const EKorvatError&) {
        throw EIniFileException(failure);
    }
    const std::vector<ProfileLine> lines = ParseLines(bytes);
    bool inSection = false;
    for (const ProfileLine& line : lines) {
        if (line.kind == LineKind::Section) {
            if (inSection) return;  // the first matching section ended without the key
            inSection = SameName(line.name, section);
        } else if (inSection && line.kind == LineKind::Key && SameName(line.name, key)) {
            std::string result = bytes.substr(0, line.begin) + bytes.substr(line.next);
            try {
                platform::WriteFileAtomic(path_, result);
            } catch (const EKorvatError&) {
                throw EIniFileException(failure);
            }
            return;
        }
    }
}

}  // namespace korvat
