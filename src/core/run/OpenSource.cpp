// Opening a source: working copy, connection, record count, and the texts that go with them.
#include "core/run/OpenSource.h"

#include <exception>

#include "core/datasource/DataSource.h"
#include "core/datasource/dbf/DbfTable.h"
#include "core/run/RunTexts.h"
#include "core/settings/Settings.h"
#include "core/text/Errors.h"

namespace korvat {

void ShowOpening(ConversionView& view) {
    view.SetProcessText(kTextOpening);
    view.SetStatusText(kTextOpening);
}

OpenResult OpenSource(const ProgramState& state, DataSource& source, const std::string& chosenFile,
                      const std::function<std::string()>& folder, ConversionView& view, bool countRecords) {
    OpenResult result;
    // Every exit goes through finish: any outcome but Opened disconnects the source, removes the
    // working copy and sets records to -1, so callers never get a half-open source; both view
    // texts show the outcome.
    const auto finish = [&](OpenOutcome outcome, std::string_view text) {
        result.outcome = outcome;
        result.outcomeText.assign(text);
        if (outcome != OpenOutcome::Opened) {
            source.Disconnect();
            result.copy.Remove();
            result.records = -1;
        }
        view.SetProcessText(text);
        view.SetStatusText(text);
        return std::move(result);
    };
    ShowOpening(view);
    const std::string& table = state.plugin.SourceTable;
    try {
        source.SetDatePattern(state.DatePattern());
        // folder() is called only here, inside the try, so a failure to make the folder is
        // reported as Failed like any other opening error.
        result.copy = OpenWorkingCopy(source, chosenFile, folder(), table);
        // Cancellation is checked after each long step, copying and then counting, and takes the
        // same cleanup as a failure.
        if (view.CancelRequested()) return finish(OpenOutcome::Cancelled, kTextOpenCancelled);
        if (countRecords) {
            result.records = CountTableRecords(source, table);
            if (view.CancelRequested()) return finish(OpenOutcome::Cancelled, kTextOpenCancelled);
        }
    } catch (const std::exception& error) {
        result.detail = ErrorMessage(error);
        // damaged is true only for EDbfError or a type derived from it; any other std::exception
        // only fills detail.
        result.damaged = dynamic_cast<const EDbfError*>(&error) != nullptr;
        return finish(OpenOutcome::Failed, kTextOpenFailed);
    }
    return finish(OpenOutcome::Opened, kTextOpened);
}

}  // namespace korvat
