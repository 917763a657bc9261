// The processing run: rename operators, convert, save the import file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/check/VoucherCheck.h"
#include "core/conversion/ConversionView.h"
#include "core/conversion/ConvertRecords.h"
#include "core/text/Message.h"
#include "core/text/StringList.h"

namespace korvat {

class DataSource;
class Reader;
class ProgramState;

enum class RunOutcome {
    Written,
    SaveFailed,
    VersionRejected,
    ConversionFailed,
    RenameFailed,
    NotWritten,  // converted (and checked) without writing, as RunOptions::write asked
    Unbalanced,  // converted and checked; not written because a voucher does not balance
    Cancelled,   // the view asked to stop (RunOptions aside); nothing written
};

// What a run does besides the design's own stages. The defaults are the design's run.
struct RunOptions {
    // Runs the voucher check over the converted lines before the save (RunResult::check).
    bool check = false;
    // False: everything but the save (a dry run); the outcome is NotWritten, text kTextNotWritten.
    bool write = true;
    // Asked after the check, before the save, when a voucher does not balance: false leaves the
    // file unwritten (outcome Unbalanced, text kTextUnbalancedNotWritten). Empty: the file is written.
    // Called on the run's own thread.
    std::function<bool(const CheckReport&)> writeUnbalanced;
    // The user's source tables (and their working copies): the import file never replaces one.
    std::vector<std::string> sourceTables;
};

struct RunResult {
    RunOutcome outcome = RunOutcome::ConversionFailed;
    std::string outcomeText;  // GBK, as shown in the progress panel and the status bar
    std::string outputPath;   // the import file's path (folder + TargetFileName)
    Message detail;           // why the save or the conversion failed (the error's message), or empty
    ConversionStats stats;
    CheckReport check;  // with RunOptions::check and a successful conversion; else check.checked is false
};

// Why the import file at outputPath must not be written, or "" when it may: it would replace (the
// same file, links followed) the settings file, the plug-in in use, the pass-phrase file or one of
// sourceTables (the user's tables and their working copies). One line naming both files.
Message ReplacedFileReason(const ProgramState& state, const std::string& outputPath,
                           const std::vector<std::string>& sourceTables);

// Runs the whole processing run over an open data source. First the target folder is tried (without
// writing into it): a folder that cannot take the import file fails the run as a failed save at once,
// before anything is renamed or converted. Then RenameOperators, ConvertRecords (the
// version accepted only when SourceVersion is exactly "10.3"), then SaveLinesToFile into
// targetFolder under the plug-in's TargetFileName. Every stage text goes to view; at the end the
// status text is the run's outcome text. outputLines keeps the converted lines. A TargetFileName
// that would leave targetFolder, or an import file that would replace one of the files in use
// (ReplacedFileReason with options.sourceTables), is refused as a failed save, and the file is written
// atomically, so a failed save leaves an older file of that name as it was. options adds the voucher
// check (after the conversion: the stage text kTextChecking, then the check), a dry run, and the
// question before an unbalanced table is written. When view.CancelRequested() answers true (between
// the stages, and between two records of the conversion), the run ends with RunOutcome::Cancelled and
// writes no file; the operators may already be renamed in the working copy, which the caller then
// copies anew.
RunResult ProcessRun(ProgramState& state, DataSource& source, Reader& reader, const std::string& targetFolder,
                     TStringList& outputLines, ConversionView& view, const RunOptions& options = {});

}  // namespace korvat
