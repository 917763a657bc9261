// korvat-cli convert: the whole processing run from the command line, one import file per source
// table, each source converted over its own working copy in a private temporary folder.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Commands.h"
#include "Terminal.h"
#include "core/check/VoucherCheck.h"
#include "core/conversion/ConversionTexts.h"
#include "core/datasource/DataSource.h"
#include "core/platform/Files.h"
#include "core/run/OpenSource.h"
#include "core/run/ProcessingRun.h"
#include "core/run/RunTexts.h"
#include "core/settings/Settings.h"
#include "core/text/Errors.h"
#include "core/text/NumberText.h"
#include "core/text/PathText.h"
#include "core/text/ProfileFile.h"
#include "core/text/StringList.h"
#include "core/text/TextOps.h"

namespace korvat::cli {
namespace {

constexpr const char* kExitCodesHelp =
    "Exit codes:\n"
    "  0  every import file was written\n"
    "  1  settings, plug-in or pass phrase could not be used (one line on stderr)\n"
    "  2  bad arguments\n"
    "  3  renaming the preparers failed\n"
    "  4  the conversion failed (the table does not fit the plug-in)\n"
    "  5  the plug-in's source version is not 10.3\n"
    "  6  the import file could not be saved\n"
    "  7  the source table could not be opened\n"
    "  8  several sources: at least one of them failed (each says why)\n"
    "  9  a voucher does not balance (check; convert --require-balanced: no file written)\n"
    "  130, 143  interrupted (Ctrl-C, termination request): the run stopped and its working copy was removed\n";

// Ctrl-C or a termination request: the run stops at its next record, and the working copy's folder
// is removed on the way out (a second signal ends the program at once, the default way).
volatile std::sig_atomic_t g_interruptSignal = 0;

extern "C" void OnInterrupt(int signal) {
    g_interruptSignal = signal;
    std::signal(signal, SIG_DFL);
}

struct Interrupted : std::exception {
    const char* what() const noexcept override { return "interrupted"; }
};

void ThrowIfInterrupted() {
    if (g_interruptSignal != 0) throw Interrupted();
}

int InterruptedExitCode() { return 128 + static_cast<int>(g_interruptSignal); }

struct ConvertOptions {
    std::vector<std::string> paths;  // the sources, then the output folder (check: the source alone)
    std::string settingsPath;
    std::string pluginPath;
    std::string passPhrasePath;
    bool checkOnly = false;        // korvat-cli check: the run and its voucher check, no import file
    bool dryRun = false;           // convert --dry-run: everything but the import file
    bool requireBalanced = false;  // convert --require-balanced: no file when a voucher does not balance
};

bool StderrIsTerminal() { return IsTerminal(true); }

void PrintText(std::string_view gbk) { PrintOut(ToTerminal(gbk) + '\n'); }

// Shows a run on the terminal: stage and outcome texts on stdout as they come, a progress bar on
// stderr when stderr is a terminal. The per-record calls only store numbers; the bar is drawn at
// most ten times a second.
class TerminalView : public ConversionView {
  public:
    explicit TerminalView(bool progressBar) : progressBar_(progressBar) {}
    ~TerminalView() override { ClearBar(); }

    void SetProcessText(std::string_view text) override {
        ClearBar();
        PrintText(text);
    }
    void SetRecCountText(std::string_view text) override {
        recCountText_.assign(text);
        // The total shows once, when the records are counted; the final count comes with the time.
        if (text.substr(0, kTextRecCountPrefix.size()) == kTextRecCountPrefix) {
            ClearBar();
            PrintText(text);
        }
    }
    void SetTimeText(std::string_view text) override { timeText_.assign(text); }
    void SetProgressMax(int maximum) override { maximum_ = maximum; }
    void SetProgressPosition(int position) override { position_ = position; }
    void ProcessMessages() override {
        ThrowIfInterrupted();
        if (!progressBar_ || (++calls_ & 1023) != 1) return;
        const std::uint64_t now = platform::TickCountMs();
        if (drawn_ && now - lastDraw_ < 100) return;
        lastDraw_ = now;
        DrawBar();
    }

    const std::string& RecCountText() const { return recCountText_; }
    const std::string& TimeText() const { return timeText_; }

  private:
    void DrawBar() {
        constexpr int kWidth = 40;
        const int max = maximum_ > 0 ? maximum_ : 1;
        const int filled = static_cast<int>(static_cast<long long>(position_) * kWidth / max);
        std::string bar(static_cast<std::size_t>(kWidth), ' ');
        for (int i = 0; i < filled && i < kWidth; ++i) bar[static_cast<std::size_t>(i)] = '#';
        std::fprintf(stderr, "\r[%s] %3d%% %d/%d", bar.c_str(), static_cast<int>(100LL * position_ / max), position_,
                     maximum_);
        std::fflush(stderr);
        drawn_ = true;
    }
    void ClearBar() {
        if (!drawn_) return;
        std::fprintf(stderr, "\r%80s\r", "");
        std::fflush(stderr);
        drawn_ = false;
    }

    bool progressBar_;
    bool drawn_ = false;
    std::uint64_t calls_ = 0;
    std::uint64_t lastDraw_ = 0;
    int maximum_ = 0;
    int position_ = 0;
    std::string recCountText_;
    std::string timeText_;
};

int ExitCodeFor(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::Written:
            return kExitOk;
        case RunOutcome::SaveFailed:
            return kExitSaveFailed;
        case RunOutcome::VersionRejected:
            return kExitVersionRejected;
        case RunOutcome::ConversionFailed:
            return kExitConversionFailed;
        case RunOutcome::RenameFailed:
            return kExitRenameFailed;
        case RunOutcome::NotWritten:
            return kExitOk;
        case RunOutcome::Unbalanced:
            return kExitUnbalanced;
        case RunOutcome::Cancelled:  // the command line never asks a run to stop
            break;
    }
    return kExitError;
}

// The voucher check's report: every line of it, or for a plain convert only the warning with the
// count of unbalanced vouchers (and the line that says the check could not run).
void PrintCheck(const CheckReport& report, bool warningOnly) {
    if (!warningOnly || !report.checked) {
        for (const std::string& line : CheckReportLines(report, LocaleDecimalSeparator())) PrintText(line);
    } else if (!report.Balanced()) {
        PrintText(UnbalancedWarningText(report));
    }
}

// Removes the private folder of one source's working copy on every path out.
class TempFolder {
  public:
    TempFolder() : path_(platform::MakeTempFolder("korvat-")) {}
    ~TempFolder() { platform::RemoveTree(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// One source: working copy in a private folder, then the run into outFolder. An import file that
// would replace one of the source tables (a plug-in whose target name is the table's own name, an
// output folder that holds the table), the settings file, the plug-in or the pass-phrase file is
// refused before anything runs: those files are only read.
int ConvertOne(ProgramState& state, const std::string& sourcePath, const std::string& outFolder,
               const std::vector<std::string>& allSources, const ConvertOptions& options) {
    const bool writes = !options.checkOnly && !options.dryRun;
    const std::string outputPath = JoinPath(outFolder, state.plugin.TargetFileName);
    const Message replaced = writes ? ReplacedFileReason(state, outputPath, allSources) : Message();
    if (!replaced.Empty()) {
        PrintText(kTextSaveFailed);
        PrintError(sourcePath + ": " + MessageToTerminal(replaced));
        return kExitSaveFailed;
    }
    // The folder of the working copy outlives the data source, which goes before it.
    std::unique_ptr<TempFolder> temp;
    DataSource source;
    TerminalView view(StderrIsTerminal());
    OpenResult opened = OpenSource(
        state, source, sourcePath,
        [&temp] {
            temp = std::make_unique<TempFolder>();
            return temp->Path();
        },
        view, false);
    if (opened.outcome != OpenOutcome::Opened) {
        PrintError(MessageToTerminal(opened.detail));
        return kExitOpenFailed;
    }

    Reader reader(source);
    TStringList lines;
    RunResult result;
    RunOptions runOptions;
    runOptions.check = true;
    runOptions.write = writes;
    runOptions.sourceTables = allSources;
    if (options.requireBalanced) runOptions.writeUnbalanced = [](const CheckReport&) { return false; };
    try {
        result = ProcessRun(state, source, reader, outFolder, lines, view, runOptions);
    } catch (const Interrupted&) {
    }
    source.Disconnect();
    if (g_interruptSignal != 0) {
        PrintError(sourcePath + ": interrupted");
        return InterruptedExitCode();
    }

    if (result.outcome == RunOutcome::Written || result.outcome == RunOutcome::NotWritten ||
        result.outcome == RunOutcome::Unbalanced) {
        PrintOut(ToTerminal(view.RecCountText()) + "  " + ToTerminal(view.TimeText()) + '\n');
        if (result.stats.sanitizedValues > 0)
            PrintOut("Values in which a TAB, CR or LF became a blank: " + std::to_string(result.stats.sanitizedValues) +
                     '\n');
        PrintCheck(result.check, writes && !options.requireBalanced);
        if (result.outcome == RunOutcome::Written)
            PrintOut("Import file written: " + ToTerminal(JoinPath(outFolder, state.plugin.TargetFileName)) + '\n');
        else if (result.outcome == RunOutcome::Unbalanced)
            PrintError(sourcePath + ": " + ToTerminal(result.outcomeText));
        if ((options.checkOnly || options.requireBalanced) && result.outcome == RunOutcome::NotWritten &&
            !result.check.Balanced())
            return kExitUnbalanced;
    } else {
        std::string line = sourcePath + ": " + ToTerminal(result.outcomeText);
        if (!result.detail.Empty()) line += "\n  " + MessageToTerminal(result.detail);
        PrintError(line);
    }
    std::fflush(stdout);
    return ExitCodeFor(result.outcome);
}

// Loads settings and plug-in as the options say; on failure prints one line and returns false.
bool LoadState(ProgramState& state, const ConvertOptions& options, bool settingsGiven) {
    const std::string& settingsPath = state.SettingsPath();
    if (!platform::FileExists(settingsPath) && (settingsGiven || options.pluginPath.empty())) {
        PrintError("settings file not found: " + settingsPath +
                   (settingsGiven ? "" : " (give one with --settings FILE, or a plug-in with --plugin FILE)"));
        return false;
    }
    // A settings file that is there but cannot be used stops the run, also when --plugin is given:
    // its operator map and categories would silently be the defaults.
    if (platform::FileExists(settingsPath)) {
        try {
            ReadConfigFile(settingsPath);
        } catch (const std::exception& e) {
            PrintError("cannot read the settings file: " + MessageToTerminal(ErrorMessage(e)));
            return false;
        }
    }
    if (!options.passPhrasePath.empty()) {
        try {
            state.SetPassPhraseFile(options.passPhrasePath);
        } catch (const std::exception& e) {
            PrintError("cannot read the pass phrase file: " + MessageToTerminal(ErrorMessage(e)));
            return false;
        }
    }

    std::string pluginPath;
    bool loaded = false;
    if (options.pluginPath.empty()) {
        pluginPath = state.ResolvedPluginPath();
        try {
            loaded = state.LoadSettings();
            pluginPath = state.ResolvedPluginPath();
        } catch (const std::exception& e) {
            // A settings file that could not be read names no plug-in yet.
            pluginPath = state.ResolvedPluginPath();
            PrintError((pluginPath.empty() ? "cannot read the settings file " + settingsPath
                                           : "cannot load the plug-in " + pluginPath) +
                       ": " + MessageToTerminal(ErrorMessage(e)));
            return false;
        }
    } else {
        // The settings' own plug-in is not used; an error of its load does not matter, but one of the
        // settings file itself (its pass phrase file) is shown when the given plug-in fails too.
        std::string settingsError;
        try {
            state.LoadSettings();
        } catch (const std::exception& e) {
            settingsError = MessageToTerminal(ErrorMessage(e));
        }
        pluginPath = options.pluginPath;
        if (!platform::FileExists(pluginPath) || platform::IsDirectory(pluginPath)) {
            PrintError("plug-in file not found: " + pluginPath);
            return false;
        }
        try {
            loaded = state.LoadPlugin(pluginPath);
        } catch (const std::exception& e) {
            std::string line = "cannot load the plug-in " + pluginPath + ": " + MessageToTerminal(ErrorMessage(e));
            if (!settingsError.empty()) line += "\n  (while reading the settings: " + settingsError + ")";
            PrintError(line);
            return false;
        }
    }
    if (!loaded) {
        if (pluginPath.empty())
            PrintError("the settings file " + settingsPath + " names no plug-in; give one with --plugin FILE");
        else if (!platform::FileExists(pluginPath) || platform::IsDirectory(pluginPath))
            PrintError("plug-in file not found: " + pluginPath);
        else
            PrintError("the plug-in " + pluginPath + " defines no field rows");
        return false;
    }
    return true;
}

// Picks a subfolder name per source (the file name without its extension), unique among them.
std::vector<std::string> SubfolderNames(const std::vector<std::string>& sources) {
    std::vector<std::string> names;
    std::set<std::string> used;
    for (const auto& s : sources) {
        std::string stem = ReplaceFileExt(SplitPath(s).name, "");
        if (stem.empty() || stem == "." || stem == "..") stem = "source";
        std::string name = stem;
        for (int n = 2; used.count(name) != 0; ++n) name = stem + "-" + std::to_string(n);
        used.insert(name);
        names.push_back(name);
    }
    return names;
}

bool MakeFolder(const std::string& path) {
    std::string error;
    if (platform::MakeFolders(path, error)) return true;
    PrintText(kTextSaveFailed);
    PrintError("cannot make the output folder " + path + ": " + ToTerminal(error));
    return false;
}

// The settings beside the program: its own name with ".ini" (korvat-cli.ini), else the desktop
// program's korvat.ini in the same folder, which both front ends then share.
std::string DefaultSettingsFile() {
    const std::string own = ProgramState::DefaultSettingsPath();
    if (platform::FileExists(own)) return own;
    const std::string shared = FileDirPart(platform::ProgramPath()) + "korvat.ini";
    return platform::FileExists(shared) ? shared : own;
}

int RunConvert(const ConvertOptions& options, bool settingsGiven) {
    ProgramState state(settingsGiven ? options.settingsPath : DefaultSettingsFile());
    if (!LoadState(state, options, settingsGiven)) return kExitError;
    if (options.checkOnly) return ConvertOne(state, options.paths.front(), "", options.paths, options);

    const std::vector<std::string> sources(options.paths.begin(), options.paths.end() - 1);
    const std::string& outFolder = options.paths.back();
    // A dry run leaves no trace: not even the output folders are made.
    const auto makeFolder = [&options](const std::string& path) { return options.dryRun || MakeFolder(path); };
    if (!makeFolder(outFolder)) return kExitSaveFailed;
    if (sources.size() == 1) return ConvertOne(state, sources.front(), outFolder, sources, options);

    const std::vector<std::string> subfolders = SubfolderNames(sources);
    int failed = 0;
    for (std::size_t i = 0; i < sources.size() && g_interruptSignal == 0; ++i) {
        PrintOut("== " + sources[i] + '\n');
        const std::string folder = JoinPath(outFolder, subfolders[i]);
        int code = makeFolder(folder) ? ConvertOne(state, sources[i], folder, sources, options) : kExitSaveFailed;
        if (code != kExitOk) ++failed;
    }
    if (g_interruptSignal != 0) return InterruptedExitCode();
    if (failed > 0) {
        PrintError(std::to_string(failed) + " of " + std::to_string(sources.size()) + " sources failed");
        return kExitSomeFailed;
    }
    return kExitOk;
}

}  // namespace

namespace {

// The options convert and check share (settings, plug-in, pass phrase), and the callback that runs
// them; the returned option tells whether --settings was given.
CLI::Option* AddRunOptions(CLI::App* sub, const std::shared_ptr<ConvertOptions>& options) {
    CLI::Option* settings =
        sub->add_option("--settings", options->settingsPath,
                        "settings file (default: korvat-cli.ini beside korvat-cli, else korvat.ini there)");
    sub->add_option("--plugin", options->pluginPath, "plug-in file (.pls) to use instead of the settings' one");
    sub->add_option("--passphrase-file", options->passPhrasePath,
                    "file whose bytes are the plug-in pass phrase (instead of the settings' or the built-in one)");
    return settings;
}

void SetRunCallback(CLI::App* sub, const std::shared_ptr<ConvertOptions>& options, CLI::Option* settings) {
    sub->footer(kExitCodesHelp);
    sub->callback([options, settings]() {
        std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
        SetExitCode(RunConvert(*options, settings->count() > 0));
    });
}

}  // namespace

CLI::App* AddConvertCommand(CLI::App& app) {
    auto options = std::make_shared<ConvertOptions>();
    CLI::App* sub = app.add_subcommand("convert", "Convert voucher tables (.dbf) into import files (.dat)");
    sub->add_option("paths", options->paths,
                    "SOURCE.dbf [SOURCE2.dbf ...] OUTPUT_FOLDER: the tables, then the folder for the import "
                    "files (one source: the file goes into the folder; several: each into a subfolder named "
                    "after the source file)")
        ->expected(2, CLI::detail::expected_max_vector_size)
        ->required();
    CLI::Option* settings = AddRunOptions(sub, options);
    sub->add_flag("--dry-run", options->dryRun, "run everything, check the vouchers, write no import file");
    sub->add_flag("--require-balanced", options->requireBalanced,
                  "write no import file (exit 9) when a voucher's debits and credits differ");
    SetRunCallback(sub, options, settings);
    return sub;
}

CLI::App* AddCheckCommand(CLI::App& app) {
    auto options = std::make_shared<ConvertOptions>();
    options->checkOnly = true;
    CLI::App* sub = app.add_subcommand(
        "check", "Check the vouchers of a table (.dbf): the whole run on a private copy, no import file written");
    sub->add_option("source", options->paths, "SOURCE.dbf")->expected(1)->required();
    SetRunCallback(sub, options, AddRunOptions(sub, options));
    return sub;
}

}  // namespace korvat::cli
