// The processing run: rename the preparers of the working copy, convert every record, save the
// import file. One function for both front ends; each stage shows its fixed text.
#include "core/run/ProcessingRun.h"

#include <exception>
#include <stdexcept>

#include "core/check/CheckTexts.h"
#include "core/conversion/ConversionTexts.h"
#include "core/datasource/OperatorRenaming.h"
#include "core/platform/Files.h"
#include "core/platform/Instance.h"
#include "core/run/RunTexts.h"
#include "core/settings/Settings.h"
#include "core/text/Errors.h"
#include "core/text/NumberText.h"
#include "core/text/PathText.h"
#include "core/text/SaveLines.h"

namespace korvat {
namespace {

// Passes everything on to the front end's view and remembers the progress panel's caption, so
// that the status panel can be given the same text at the end of the run.
class RecordingView : public ConversionView {
  public:
    explicit RecordingView(ConversionView& inner) : inner_(inner) {}
    void SetProcessText(std::string_view text) override {
        processText_.assign(text);
        inner_.SetProcessText(text);
    }
    void SetStatusText(std::string_view text) override { inner_.SetStatusText(text); }
    void SetRecCountText(std::string_view text) override { inner_.SetRecCountText(text); }
    void SetTimeText(std::string_view text) override { inner_.SetTimeText(text); }
    void SetProgressMax(int maximum) override { inner_.SetProgressMax(maximum); }
    void SetProgressPosition(int position) override { inner_.SetProgressPosition(position); }
    void SetBusy(bool busy) override { inner_.SetBusy(busy); }
    void ProcessMessages() override { inner_.ProcessMessages(); }
    bool CancelRequested() override { return inner_.CancelRequested(); }

    const std::string& ProcessText() const { return processText_; }

  private:
    ConversionView& inner_;
    std::string processText_;
};

}  // namespace

Message ReplacedFileReason(const ProgramState& state, const std::string& outputPath,
                           const std::vector<std::string>& sourceTables) {
    struct InUse {
        const char* what;
        const std::string& path;
    };
    std::vector<InUse> inUse = {{"the settings file", state.SettingsPath()},
                                {"the plug-in", state.PluginFilePath()},
                                {"the pass-phrase file", state.PassPhraseFilePath()}};
    for (const std::string& table : sourceTables) inUse.push_back({"the source table", table});
    for (const InUse& file : inUse) {
        if (!file.path.empty() && platform::SameFile(outputPath, file.path))
            return "the import file " + FileNamePart(outputPath) + " would replace " + file.what + " " +
                   FileNamePart(file.path);
    }
    return Message();
}

RunResult ProcessRun(ProgramState& state, DataSource& source, Reader& reader, const std::string& targetFolder,
                     TStringList& outputLines, ConversionView& frontView, const RunOptions& options) {
    // RecordingView wraps the front end's view so that the last progress caption can be read back
    // at every exit and copied into outcomeText and the status panel.
    RecordingView view(frontView);
    RunResult result;
    const PluginDefinition& plugin = state.plugin;
    // The output path is set before any check, so every result reports it, including a refused
    // folder or a cancelled run.
    result.outputPath = JoinPath(targetFolder, plugin.TargetFileName);

    view.SetRecCountText("");
    view.SetTimeText("");

    // A folder that cannot take the import file is found before the whole conversion, not after it.
    const std::string unwritable = options.write ? platform::CheckFolderWritable(targetFolder) : std::string();
    // An empty targetFolder is named "." in the message; the run returns before the first cancel
    // check, so nothing is renamed or converted.
    if (!unwritable.empty()) {
        view.SetProcessText(kTextSaveFailed);
        view.SetStatusText(kTextSaveFailed);
        result.outcome = RunOutcome::SaveFailed;
        result.detail =
            "Cannot create a file in " + FileNamePart(targetFolder.empty() ? "." : targetFolder) + ": " + unwritable;
        result.outcomeText = view.ProcessText();
        return result;
    }
    // Each cancel exit sets both texts to kTextRunCancelled and returns a copy of result, with
    // whatever detail and stats were gathered by then.
    const auto cancelled = [&] {
        view.SetProcessText(kTextRunCancelled);
        view.SetStatusText(kTextRunCancelled);
        result.outcome = RunOutcome::Cancelled;
        result.outcomeText = view.ProcessText();
        return result;
    };
    // Checked before renaming, so a cancel here leaves the working copy untouched.
    if (view.CancelRequested()) return cancelled();

    view.SetProcessText(kTextRenaming);
    view.ProcessMessages();

    // An exception from RenameOperators is caught here: its message goes to detail and renamed
    // stays false, so it ends as RenameFailed and SetBusy(false) still runs.
    bool renamed = false;
    view.SetBusy(true);
    try {
        renamed = RenameOperators(source, state.operators, plugin.SourceTable);
    } catch (const std::exception& e) {
        result.detail = ErrorMessage(e);
    }
    view.SetBusy(false);

    // A cancel after the rename returns Cancelled even if the rename failed; the working copy may
    // already hold the new operator names.
    if (view.CancelRequested()) return cancelled();
    if (!renamed) {
        view.SetProcessText(kTextRenameFailed);
        view.SetStatusText(kTextRenameFailed);
        result.outcome = RunOutcome::RenameFailed;
    } else {
        view.SetProcessText(kTextConverting);
        view.SetStatusText(kTextConverting);
        // The comparison is byte for byte, so "10.30" or " 10.3" is not accepted. The conversion
        // still runs with false, and a failure is then reported as VersionRejected instead of
        // ConversionFailed.
        const bool versionAccepted = plugin.SourceVersion == kAcceptedSourceVersion;
        bool converted = ConvertRecords(versionAccepted, source, reader, plugin, state.settings, outputLines, view,
                                        &result.stats, options.check);
        // A cancel between records shows up as a failed conversion with stats.cancelled set; it is
        // told apart from a real failure here.
        if (!converted && result.stats.cancelled) return cancelled();
        // A cancel asked after a finished conversion also clears the converted lines, so
        // outputLines holds nothing from a cancelled run.
        if (converted && view.CancelRequested()) {
            outputLines.Clear();
            return cancelled();
        }
        if (converted) {
            view.SetProcessText(kTextConverted);
            // With the check on, kTextConverted is replaced at once by kTextChecking, so the
            // check's stage text is the one on screen while CheckVouchers runs.
            if (options.check) {
                view.SetProcessText(kTextChecking);
                view.ProcessMessages();
                result.check = CheckVouchers(plugin, outputLines, result.stats, LocaleDecimalSeparator());
            }
        }
        // This branch sets no text of its own, so the outcome text is whatever caption the
        // conversion last put in the progress panel, read back through RecordingView.
        if (!converted) {
            result.outcome = versionAccepted ? RunOutcome::ConversionFailed : RunOutcome::VersionRejected;
            result.detail = Message::Unsplit(result.stats.errorMessage);
        } else if (!options.write) {
            view.SetProcessText(kTextNotWritten);
            view.SetStatusText(kTextNotWritten);
            result.outcome = RunOutcome::NotWritten;
        } else if (options.check && !result.check.Balanced() && options.writeUnbalanced &&
                   !options.writeUnbalanced(result.check)) {
            view.SetProcessText(kTextUnbalancedNotWritten);
            view.SetStatusText(kTextUnbalancedNotWritten);
            result.outcome = RunOutcome::Unbalanced;
        } else {
            view.SetProcessText(kTextSaving);
            view.SetBusy(true);
            try {
                // These refusals are thrown inside the try, so each ends the same way as a failed
                // write: SaveFailed, kTextSaveFailed and the message in detail.
                if (plugin.TargetFileName.empty()) throw std::runtime_error("the plug-in gives no target file name");
                if (!IsPlainFileName(plugin.TargetFileName))
                    throw std::runtime_error("the plug-in's target file name would leave the chosen folder");
                const Message replaced = ReplacedFileReason(state, result.outputPath, options.sourceTables);
                if (!replaced.Empty()) throw EKorvatError(replaced);
                SaveLinesToFile(outputLines, result.outputPath);
                view.SetProcessText(kTextProcessed);
                view.SetStatusText(kTextProcessed);
                result.outcome = RunOutcome::Written;
            } catch (const std::exception& e) {
                view.SetProcessText(kTextSaveFailed);
                view.SetStatusText(kTextSaveFailed);
                result.outcome = RunOutcome::SaveFailed;
                result.detail = ErrorMessage(e);
            }
            view.SetBusy(false);
        }
    }
    // The status panel gets the final progress caption. This matters for the failed conversion,
    // where only the progress text was set.
    view.SetStatusText(view.ProcessText());
    result.outcomeText = view.ProcessText();
    return result;
}

}  // namespace korvat
