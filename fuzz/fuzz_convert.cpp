// Fuzz target: the whole processing run (renaming, conversion, save) on a fuzzed small table with a
// fuzzed plug-in text and fuzzed settings. Input: table [marker plug-in text [marker settings text]].
#include <algorithm>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "core/conversion/ConversionView.h"
#include "core/datasource/DataSource.h"
#include "core/datasource/WorkingCopy.h"
#include "core/plugin/PluginDefinition.h"
#include "core/run/ProcessingRun.h"
#include "core/settings/Settings.h"
#include "core/text/Errors.h"
#include "core/text/ProfileFile.h"

using namespace korvat;
using namespace korvat::fuzz;

namespace {

// The settings as LoadSettings reads them, from a text instead of the file beside the program.
void ReadSettings(std::string_view text, ProgramState& state) {
    const ProfileText profile(text);
    Settings& s = state.settings;
    s.CustomerCategory = profile.ReadString("VOUCHER", "\xB5\xA5\xCE\xBB", "\xB5\xA5\xCE\xBB");    // 单位
    s.DepartmentCategory = profile.ReadString("VOUCHER", "\xB2\xBF\xC3\xC5", "\xB2\xBF\xC3\xC5");  // 部门
    s.EmployeeCategory = profile.ReadString("VOUCHER", "\xD4\xB1\xB9\xA4", "\xD6\xB0\xD4\xB1");    // 员工, 职员
    s.StatisticsCategory = profile.ReadString("VOUCHER", "\xCD\xB3\xBC\xC6", "\xCD\xB3\xBC\xC6");  // 统计
    s.ProjectCategory = profile.ReadString("VOUCHER", "\xCF\xEE\xC4\xBF", "\xCF\xEE\xC4\xBF");     // 项目
    s.VoucherPrefix = profile.ReadString("VOUCHER", "\xC7\xB0\xD7\xBA", "");                       // 前缀
    profile.ReadKeys("OPERATOR", state.operators.OldNames);
    state.operators.NewNames.Clear();
    for (const std::string& name : state.operators.OldNames)
        state.operators.NewNames.Add(profile.ReadString("OPERATOR", name, ""));
}

std::size_t CountByte(std::string_view text, char byte) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), byte));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string_view> parts = SplitParts(AsText(data, size), 3);
    const std::string_view tableBytes = parts[0];

    ProgramState state(Scratch::Folder() + "/korvat.ini");
    ReadSettings(parts[2], state);
    try {
        if (!LoadPluginText(parts[1], state.plugin)) return 0;
    } catch (const EStringListError&) {
        return 0;
    }
    // Very wide plug-ins make very long lines; a few hundred rows show every rule.
    if (state.plugin.FieldCount > 300) return 0;

    // The user's table, the folder of the working copy and the output folder, fresh for each input.
    const std::string root = Scratch::Folder();
    const std::string work = root + "/work", out = root + "/out";
    platform::RemoveTree(work);
    platform::RemoveTree(out);
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(out);
    const std::string userTable = root + "/user.dbf";
    WriteBytes(userTable, tableBytes);

    DataSource source;
    WorkingCopy copy;
    try {
        copy = OpenWorkingCopy(source, userTable, work, state.plugin.SourceTable);
    } catch (const EDataSourceError&) {
        return 0;
    } catch (const EDbfError&) {
        // A damaged table ends the open: the user's file unchanged, the damaged copy gone.
        KORVAT_FUZZ_CHECK(ReadBytes(userTable) == tableBytes);
        KORVAT_FUZZ_CHECK(std::filesystem::is_empty(work));
        return 0;
    }
    Reader reader(source);
    TStringList lines;
    ConversionView view;
    const RunResult result = ProcessRun(state, source, reader, out, lines, view);
    source.Disconnect();
    if (std::getenv("KORVAT_FUZZ_DEBUG") != nullptr)
        std::fprintf(stderr, "outcome %d, %zu lines: %s\n", static_cast<int>(result.outcome),
                     static_cast<std::size_t>(lines.Count()), result.detail.Bytes().c_str());

    // The user's own file is never written.
    KORVAT_FUZZ_CHECK(ReadBytes(userTable) == tableBytes);
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(out)) written.push_back(entry.path().string());
    if (result.outcome != RunOutcome::Written) {
        // No file, not even a temporary one, after any failure.
        KORVAT_FUZZ_CHECK(written.empty());
        return 0;
    }
    KORVAT_FUZZ_CHECK(written.size() == 1 && written[0] == result.outputPath);
    std::string expected;
    for (const std::string& line : lines) {
        // One column per applied row: FieldCount - 1 columns, TABs only between them, no line break.
        const std::size_t columns = state.plugin.FieldCount - 1;
        KORVAT_FUZZ_CHECK(CountByte(line, '\t') == (columns == 0 ? 0 : columns - 1));
        KORVAT_FUZZ_CHECK(CountByte(line, '\r') == 0 && CountByte(line, '\n') == 0);
        expected += line;
        expected += "\r\n";
    }
    KORVAT_FUZZ_CHECK(ReadBytes(result.outputPath) == expected);
    return 0;
}
