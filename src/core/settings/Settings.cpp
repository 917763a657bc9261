// LoadSettings: reads the user's settings file (sections "VOUCHER", "OPERATOR" and our own "KORVAT")
// and loads the plug-in it names.
#include "core/settings/Settings.h"

#include "core/cipher/PluginCipher.h"
#include "core/platform/Files.h"
#include "core/platform/Locale.h"
#include "core/settings/DesktopHistory.h"
#include "core/text/Errors.h"
#include "core/text/ProfileFile.h"
#include "core/text/TextOps.h"

namespace korvat {
namespace {

constexpr std::string_view kVoucherSection = "VOUCHER";
constexpr std::string_view kOperatorSection = "OPERATOR";

constexpr std::string_view kCustomerKey = "\xB5\xA5\xCE\xBB";                // 单位
constexpr std::string_view kDepartmentKey = "\xB2\xBF\xC3\xC5";              // 部门
constexpr std::string_view kEmployeeKey = "\xD4\xB1\xB9\xA4";                // 员工
constexpr std::string_view kEmployeeDefault = "\xD6\xB0\xD4\xB1";            // 职员
constexpr std::string_view kStatisticsKey = "\xCD\xB3\xBC\xC6";              // 统计
constexpr std::string_view kProjectKey = "\xCF\xEE\xC4\xBF";                 // 项目
constexpr std::string_view kPrefixKey = "\xC7\xB0\xD7\xBA";                  // 前缀
constexpr std::string_view kPluginKey = "\xC6\xBE\xD6\xA4\xB2\xE5\xBC\xFE";  // 凭证插件

// The keys of section "VOUCHER" in the order they are read and written, each with its field and
// the text it reads as when missing. The employee key is the one whose missing-value text differs
// from the key itself.
struct VoucherKey {
    std::string_view key;
    std::string_view missingValue;
    std::string Settings::*field;
};
constexpr VoucherKey kVoucherKeys[] = {
    {kCustomerKey, kCustomerKey, &Settings::CustomerCategory},
    {kDepartmentKey, kDepartmentKey, &Settings::DepartmentCategory},
    {kEmployeeKey, kEmployeeDefault, &Settings::EmployeeCategory},
    {kStatisticsKey, kStatisticsKey, &Settings::StatisticsCategory},
    {kProjectKey, kProjectKey, &Settings::ProjectCategory},
    {kPrefixKey, "", &Settings::VoucherPrefix},
    {kPluginKey, "", &Settings::PluginPath},
};

bool IsAbsolutePath(std::string_view path) {
    if (path.empty()) return false;
    if (path[0] == '/' || path[0] == '\\') return true;
    // A Windows drive: C:\... or C:...
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// The settings file's bytes; a file that is missing (or a folder) reads as empty. One that cannot
// be read, is not a regular file or is larger than kMaxConfigFileBytes raises EFOpenError with the
// reason: defaults in its place would hide the user's settings without a word.
std::string ReadSettingsText(const std::string& path) {
    if (!platform::FileExists(path)) return std::string();
    return ReadConfigFile(path);
}

}  // namespace

Settings DefaultSettings() {
    Settings defaults;
    for (const VoucherKey& entry : kVoucherKeys) defaults.*entry.field = entry.missingValue;
    return defaults;
}

bool SameOperatorMap(const OperatorMap& a, const OperatorMap& b) {
    const auto same = [](const TStringList& x, const TStringList& y) {
        if (x.Count() != y.Count()) return false;
        for (int i = 0; i < x.Count(); ++i)
            if (x[i] != y[i]) return false;
        return true;
    };
    return same(a.OldNames, b.OldNames) && same(a.NewNames, b.NewNames);
}

ProgramState::ProgramState(std::string settingsPath)
    : settingsPath_(std::move(settingsPath)),
      passPhrase_(kDefaultPassPhrase),
      datePattern_(platform::ShortDatePattern()) {}

std::string ProgramState::DefaultSettingsPath() { return ReplaceFileExt(platform::ProgramPath(), ".ini"); }

bool ProgramState::LoadSettings() {
    {
        // The file is read once per call and every key is taken from that one reading, as a profile
        // accessor reading the file anew for each key would see it. Reading it anew for each of
        // some thousand operator keys took seconds.
        const ProfileText ini(ReadSettingsText(settingsPath_));
        for (const VoucherKey& entry : kVoucherKeys)
            settings.*entry.field = ini.ReadString(kVoucherSection, entry.key, entry.missingValue);

        ini.ReadKeys(kOperatorSection, operators.OldNames);
        operators.NewNames.Clear();
        for (int i = 0; i < operators.OldNames.Count(); ++i)
            operators.NewNames.Add(ini.ReadString(kOperatorSection, operators.OldNames.Get(i), ""));

        const std::string datePattern = ini.ReadString(kKorvatSection, kDateFormatKey, "");
        datePattern_ = datePattern.empty() ? platform::ShortDatePattern() : datePattern;

        // The pass phrase file's bytes are the pass phrase, exactly: no line end is stripped. A pass
        // phrase given on the command line wins, and then the file is not read.
        const std::string passPhraseFile = ini.ReadString(kKorvatSection, kPassPhraseFileKey, "");
        const bool fromFile = !passPhraseFile.empty() && !passPhraseOverride_;
        passPhraseFilePath_.clear();
        passPhrase_ =
            fromFile ? ReadConfigFile(ResolveSettingsRelative(passPhraseFile)) : std::string(kDefaultPassPhrase);
        if (fromFile) passPhraseFilePath_ = ResolveSettingsRelative(passPhraseFile);
    }

    // Without a usable plug-in path the plug-in loaded earlier stays as it is.
    const std::string pluginPath = ResolvedPluginPath();
    if (pluginPath.empty() || !platform::FileExists(pluginPath) || platform::IsDirectory(pluginPath)) return false;
    return LoadPlugin(pluginPath);
}

void ProgramState::SaveEditedSettings(const Settings& edited, const OperatorMap& editedOperators) {
    TIniFile ini(settingsPath_);
    for (const VoucherKey& entry : kVoucherKeys) {
        const std::string& text = edited.*entry.field;
        if (text.empty()) continue;
        settings.*entry.field = TrimBlanks(text);
        ini.WriteProfileString(kVoucherSection, entry.key, settings.*entry.field);
    }
    // The section is written only when the pairs as they would be stored differ from what the file held.
    if (!SameOperatorMap(OperatorPairs(editedOperators), operators)) SaveOperatorMap(settingsPath_, editedOperators);
}

bool ProgramState::LoadPlugin(const std::string& path) {
    pluginFilePath_ = path;
    return korvat::LoadPlugin(path, plugin, PassPhrase());
}

void ProgramState::SetPassPhraseFile(const std::string& path) {
    SetPassPhrase(ReadConfigFile(path));
    overrideFilePath_ = path;
}

std::string ProgramState::ResolveSettingsRelative(const std::string& path) const {
    if (path.empty() || IsAbsolutePath(path)) return path;
    return FileDirPart(settingsPath_) + path;
}

std::string ProgramState::ResolvedPluginPath() const { return ResolveSettingsRelative(settings.PluginPath); }

}  // namespace korvat
