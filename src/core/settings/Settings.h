// Settings: the user's own profile file beside the program (sections "VOUCHER" and "OPERATOR"),
// and ProgramState, the one place that holds what the settings and the plug-in loaded.
#pragma once

#include <optional>
#include <string>

#include "core/plugin/PluginDefinition.h"
#include "core/text/StringList.h"

namespace korvat {

struct Settings {
    std::string CustomerCategory;    // "单位", missing: "单位"
    std::string DepartmentCategory;  // "部门", missing: "部门"
    std::string EmployeeCategory;    // "员工", missing: "职员"
    std::string StatisticsCategory;  // "统计", missing: "统计"
    std::string ProjectCategory;     // "项目", missing: "项目"
    std::string VoucherPrefix;       // "前缀", missing: ""
    std::string PluginPath;          // "凭证插件", missing: ""; relative paths are taken from the settings folder
};

struct OperatorMap {
    TStringList OldNames;
    TStringList NewNames;
};

// The settings a missing "VOUCHER" section reads as: the five category names ("职员" for the
// employee key, each other category its own key), an empty prefix and an empty plug-in path.
Settings DefaultSettings();

// True when both maps hold the same pairs in the same order.
bool SameOperatorMap(const OperatorMap& a, const OperatorMap& b);

// Our own keys, in section "KORVAT" of the settings file; all optional.
inline constexpr const char* kKorvatSection = "KORVAT";
inline constexpr const char* kPassPhraseFileKey = "PassPhraseFile";  // a file whose bytes are the pass phrase
inline constexpr const char* kDateFormatKey = "DateFormat";          // short date pattern, e.g. yyyy-MM-dd

// The module state of the program: settings, operator map and plug-in, loaded from one settings file.
class ProgramState {
  public:
    explicit ProgramState(std::string settingsPath);

    // The settings file beside the program: the program file's path with ".ini".
    static std::string DefaultSettingsPath();

    const std::string& SettingsPath() const { return settingsPath_; }

    // Reads the settings file into settings and operators (a missing file reads as empty), then,
    // when PluginPath names an existing file, loads the plug-in. True when a plug-in with
    // FieldCount != 0 is loaded; otherwise false with the plug-in as an earlier load left it.
    // Errors of the plug-in load pass through, as does EFOpenError when [KORVAT] PassPhraseFile
    // names a file that cannot be read (settings and operators are read by then).
    bool LoadSettings();
    // Writes what the options dialog confirmed. edited holds each field's edited text (the plug-in
    // path in the file system's encoding). In the order of the keys, every field whose text is not
    // empty takes that text without blanks and control bytes at either end (TrimBlanks) and is
    // written under its key of section "VOUCHER" at once; an empty text keeps both the field and the
    // stored value, so a text of blanks only is how a value is cleared. Then, when editedOperators
    // differs from operators, section "OPERATOR" is written (SaveOperatorMap). Raises
    // EIniFileException "Unable to write to %s": the keys after the failing one are not written,
    // the fields set before it keep their new values.
    void SaveEditedSettings(const Settings& edited, const OperatorMap& editedOperators);
    // Loads the plug-in at path (as given; relative to the current folder) into plugin.
    bool LoadPlugin(const std::string& path);
    // The path last given to LoadPlugin ("" before the first load): the plug-in in use.
    const std::string& PluginFilePath() const { return pluginFilePath_; }

    // A path from the settings resolved against the settings file's folder when it is relative.
    std::string ResolveSettingsRelative(const std::string& path) const;
    // PluginPath resolved against the settings file's folder when it is relative.
    std::string ResolvedPluginPath() const;

    // The pass phrase: the bytes of the file named by [KORVAT] PassPhraseFile (relative to the
    // settings folder), else the built-in default. Read anew by every LoadSettings, unless
    // SetPassPhrase gave one (a command-line option), which then wins over the settings.
    // Never printed or logged.
    const std::string& PassPhrase() const { return passPhraseOverride_ ? *passPhraseOverride_ : passPhrase_; }
    void SetPassPhrase(std::string passPhrase) { passPhraseOverride_ = std::move(passPhrase); }
    // SetPassPhrase with the bytes of a file (ReadConfigFile: regular, at most 16 MiB); raises EFOpenError.
    void SetPassPhraseFile(const std::string& path);
    // The file the pass phrase in use came from, or "" (the built-in one, or one given as text).
    const std::string& PassPhraseFilePath() const {
        return passPhraseOverride_ ? overrideFilePath_ : passPhraseFilePath_;
    }
    // Short date pattern: [KORVAT] DateFormat when not empty, else the platform's. Read by LoadSettings.
    const std::string& DatePattern() const { return datePattern_; }

    Settings settings;
    OperatorMap operators;
    PluginDefinition plugin;

  private:
    std::string settingsPath_;
    std::string passPhrase_;
    std::optional<std::string> passPhraseOverride_;
    std::string pluginFilePath_;
    std::string passPhraseFilePath_;  // of passPhrase_
    std::string overrideFilePath_;    // of passPhraseOverride_
    std::string datePattern_;
};

}  // namespace korvat
