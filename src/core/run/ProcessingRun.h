// The processing run: rename operators, convert, save the import file.
#pragma once

#include <cstdint>
#include <string>

#include "core/conversion/ConversionView.h"
#include "core/conversion/ConvertRecords.h"
#include "core/text/StringList.h"

namespace korvat {

class DataSource;
class Reader;
class ProgramState;

enum class RunOutcome { Written, SaveFailed, VersionRejected, ConversionFailed, RenameFailed };

struct RunResult {
    RunOutcome outcome = RunOutcome::ConversionFailed;
    std::string outcomeText;  // GBK, as shown in the progress panel and the status bar
    std::string outputPath;   // the import file's path (folder + TargetFileName)
    ConversionStats stats;
};

// Runs the whole processing run over an open data source, writing the import file into
// targetFolder under the plug-in's TargetFileName. outputLines keeps the converted lines.
RunResult ProcessRun(ProgramState& state, DataSource& source, Reader& reader, const std::string& targetFolder,
                     TStringList& outputLines, ConversionView& view);

}  // namespace korvat
