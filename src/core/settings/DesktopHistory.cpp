// The desktop program's memory in the settings file (recent tables, last dialog folders), and the
// operator map written back from the options dialog.
#include "core/settings/DesktopHistory.h"

#include <algorithm>

#include "core/text/Errors.h"
#include "core/text/Gbk.h"
#include "core/text/ProfileFile.h"
#include "core/text/TextOps.h"

namespace korvat {
namespace {

// i is zero-based and the key numbers start at one: i = 0 gives RecentFile1, i = 7 gives
// RecentFile8.
std::string RecentKey(int i) { return kRecentFileKeyPrefix + std::to_string(i + 1); }

// Key names match as the profile reader matches them: ASCII letters without regard to case, every
// other byte exactly (so both bytes of a GBK character).
bool SameKey(std::string_view a, std::string_view b) {
    // Folding only ASCII letters keeps each byte's length, so keys of different lengths can never
    // match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size();) {
        // Only a's character boundaries are used, and b is compared at the same offsets. A
        // two-byte GBK character in a must equal b's two bytes exactly, while "Abc" and "aBC"
        // match.
        const std::size_t next = NextCharPos(a, i);
        if (next - i == 1) {
            unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
            // Adding 32 maps 'A' (65) to 'a' (97), and likewise for every other uppercase letter.
            if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
            if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
            if (x != y) return false;
        } else if (a.substr(i, next - i) != b.substr(i, next - i)) {
            return false;
        }
        i = next;
    }
    return true;
}

}  // namespace

DesktopHistory ReadDesktopHistory(const std::string& settingsPath) {
    const TIniFile ini(settingsPath);
    DesktopHistory history;
    // Keys are read newest first; empty values and repeats are skipped, and the earlier (newer)
    // copy of a repeat is kept.
    for (int i = 0; i < kRecentFilesMax; ++i) {
        std::string file = ini.ReadProfileString(kKorvatSection, RecentKey(i), "");
        if (!file.empty() &&
            std::find(history.recentFiles.begin(), history.recentFiles.end(), file) == history.recentFiles.end())
            history.recentFiles.push_back(std::move(file));
    }
    history.openFolder = ini.ReadProfileString(kKorvatSection, kLastOpenFolderKey, "");
    history.saveFolder = ini.ReadProfileString(kKorvatSection, kLastSaveFolderKey, "");
    return history;
}

DesktopHistory RememberOpenedFile(const std::string& settingsPath, const std::string& file) {
    DesktopHistory history = ReadDesktopHistory(settingsPath);
    // Removing an equal entry first puts the file in the list once. A full list of 8 and a new
    // file make 9, and resize drops the oldest.
    std::erase(history.recentFiles, file);
    history.recentFiles.insert(history.recentFiles.begin(), file);
    if (history.recentFiles.size() > static_cast<std::size_t>(kRecentFilesMax))
        history.recentFiles.resize(kRecentFilesMax);
    // A bare file name with no separator gives "" here, so the remembered open folder is cleared.
    history.openFolder = FolderOfPath(file);
    TIniFile ini(settingsPath);
    // Every one of the eight slots is written or deleted, so keys left from a longer earlier list
    // cannot reappear on the next read.
    for (int i = 0; i < kRecentFilesMax; ++i) {
        const std::string key = RecentKey(i);
        if (i < static_cast<int>(history.recentFiles.size()))
            ini.WriteProfileString(kKorvatSection, key, history.recentFiles[i]);
        else
            ini.DeleteProfileKey(kKorvatSection, key);
    }
    ini.WriteProfileString(kKorvatSection, kLastOpenFolderKey, history.openFolder);
    return history;
}

void RememberSaveFolder(const std::string& settingsPath, const std::string& folder) {
    TIniFile(settingsPath).WriteProfileString(kKorvatSection, kLastSaveFolderKey, folder);
}

std::string FolderOfPath(const std::string& path, PathSyntax syntax) {
    // Without a separator, "" is returned instead of what SplitPath would give for a bare name.
    if (LastPathSeparator(path, syntax) == std::string::npos) return {};
    return SplitPath(path, syntax).folder;
}

OperatorMap OperatorPairs(const OperatorMap& operators) {
    OperatorMap pairs;
    // Pairs follow OldNames. A missing new name reads as "", and new names past the last old name
    // are dropped.
    for (int i = 0; i < operators.OldNames.Count(); ++i) {
        std::string oldName = TrimBlanks(operators.OldNames[i]);
        if (oldName.empty()) continue;
        pairs.OldNames.Add(std::move(oldName));
        pairs.NewNames.Add(i < operators.NewNames.Count() ? TrimBlanks(operators.NewNames[i]) : "");
    }
    return pairs;
}

void SaveOperatorMap(const std::string& settingsPath, const OperatorMap& operators) {
    static constexpr const char* kOperatorSection = "OPERATOR";
    TIniFile ini(settingsPath);
    const OperatorMap pairs = OperatorPairs(operators);
    // All old names are checked before anything is written, so a bad name leaves the file
    // untouched. front() is reached only for names that are not empty, since OperatorPairs drops
    // empty ones.
    for (const std::string& oldName : pairs.OldNames)
        if (oldName.find('=') != std::string::npos || oldName.front() == ';' || oldName.front() == '[')
            throw EIniFileException("Unable to write to " + FileNamePart(settingsPath));
    TStringList present;
    ini.ReadProfileKeys(kOperatorSection, present);
    // A key stays when it matches a pair's old name the way the reader matches keys. For example,
    // "abc" in the file is kept for an old name "ABC" and then overwritten, not deleted.
    for (int i = 0; i < present.Count(); ++i) {
        const std::string& key = present[i];
        const bool kept = std::any_of(pairs.OldNames.begin(), pairs.OldNames.end(),
                                      [&](const std::string& oldName) { return SameKey(oldName, key); });
        if (!kept) ini.DeleteProfileKey(kOperatorSection, key);
    }
    for (int i = 0; i < pairs.OldNames.Count(); ++i)
        ini.WriteProfileString(kOperatorSection, pairs.OldNames[i], pairs.NewNames[i]);
}

}  // namespace korvat
