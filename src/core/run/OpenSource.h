// Opening a source: the user's table copied to the working copy and the data source connected
// over it, with the open's stage and outcome texts. One step for both front ends, beside the run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/conversion/ConversionView.h"
#include "core/datasource/WorkingCopy.h"
#include "core/text/Message.h"

namespace korvat {

class DataSource;
class ProgramState;

enum class OpenOutcome { Opened, Failed, Cancelled };

struct OpenResult {
    OpenOutcome outcome = OpenOutcome::Failed;
    std::string outcomeText;    // GBK, as shown in the progress panel and the status bar
    WorkingCopy copy;           // the working copy when opened; none otherwise
    std::int64_t records = -1;  // the table's record count when opened and counted, else -1
    Message detail;             // why the open failed; empty otherwise
    bool damaged = false;       // failed because the chosen file is no sound dBase table
};

// The open's first stage text, kTextOpening, as process and status text. OpenSource shows it itself;
// a front end that runs OpenSource on another thread shows it first on its own thread with this, so
// that the window says what is under way before the work begins.
void ShowOpening(ConversionView& view);

// Opens chosenFile for a run. The view gets kTextOpening; then folder() names the folder the
// working copy goes into (an error it raises fails the open), the table is copied there under the
// plug-in's SourceTable (OpenWorkingCopy) and source connected over it with the settings' date
// pattern; with countRecords its records are counted. The view ends with the outcome text
// (kTextOpened, kTextOpenFailed, or kTextOpenCancelled when view.CancelRequested() answers true
// after the copy or the count) as both process and status text. On every outcome but Opened the
// source is disconnected and no copy is kept. Raises nothing but what allocation raises.
OpenResult OpenSource(const ProgramState& state, DataSource& source, const std::string& chosenFile,
                      const std::function<std::string()>& folder, ConversionView& view, bool countRecords);

}  // namespace korvat
