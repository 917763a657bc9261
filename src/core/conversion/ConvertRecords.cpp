// ConvertRecords: reads the working copy through one SELECT and turns every record into one
// TAB-separated line by the plug-in's field rows. The rows are compiled once per run.
#include "core/conversion/ConvertRecords.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <exception>
#include <string_view>
#include <vector>

#include "core/conversion/ComposeSelect.h"
#include "core/conversion/ConversionTexts.h"
#include "core/datasource/DataSource.h"
#include "core/platform/Files.h"
#include "core/text/CommaText.h"
#include "core/text/NumberText.h"
#include "core/text/TextOps.h"

namespace korvat {
namespace {

constexpr std::string_view kAuxMarker = "_M_";     // item 3: auxiliary lookup (exact bytes)
constexpr std::string_view kKeepAsRead = "_INI_";  // item 3 of a numeric row, compared upper-cased

enum class SourceKind { Empty, Field, Aux };
enum class TypeKind { Numeric, Boolean, Plain, Invalid };

// One field row as the line building applies it. Everything that does not depend on the record is
// settled here; an error that the row raises is kept and raised when a record reaches the row, so
// the run ends at the same record and step as if the row were read anew for every record.
struct CompiledRow {
    bool missing = false;  // the row index is beyond FieldRows: raises rowError first
    std::exception_ptr rowError;
    SourceKind source = SourceKind::Empty;
    int field = -1;                         // SourceKind::Field: result column
    std::exception_ptr fieldError;          // SourceKind::Field: no such column
    const std::string* category = nullptr;  // SourceKind::Aux: the settings' category name, or none
    bool accountCode = false;               // "." to "-" (item 0 is the account-code keyword, 4+ items)
    TypeKind type = TypeKind::Plain;
    std::exception_ptr typeError;  // TypeKind::Invalid: no item 2, or not an integer text
    bool keepAsRead = false;       // numeric with item 3 "_INI_" in any case
    bool lineNumber = false;       // numeric: add 1
    bool voucherWord = false;      // plain: VoucherPrefix in front
    bool mayHoldBreaks = false;    // the value keeps source bytes: check for TAB, CR, LF
};

// A result column for a field name, or the error that the lookup raised.
struct ResolvedField {
    int index = -1;
    std::exception_ptr error;
};

ResolvedField Resolve(const Reader& reader, std::string_view name) {
    ResolvedField r;
    try {
        r.index = reader.FieldIndex(name);
    } catch (...) {
        r.error = std::current_exception();
    }
    return r;
}

const std::string* CategoryFor(std::string_view keyword, const Settings& settings) {
    if (keyword == kKeywordCustomer) return &settings.CustomerCategory;
    if (keyword == kKeywordDepartment) return &settings.DepartmentCategory;
    if (keyword == kKeywordEmployee) return &settings.EmployeeCategory;
    if (keyword == kKeywordStatistics) return &settings.StatisticsCategory;
    if (keyword == kKeywordProject) return &settings.ProjectCategory;
    return nullptr;
}

bool IsBlankText(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// ASCII upper-casing leaves every other byte alone, so UpperText(value) == "FALSE" is this.
bool IsFalseText(std::string_view value) {
    if (value.size() != 5) return false;
    constexpr std::string_view kFalse = "FALSE";
    for (std::size_t i = 0; i < 5; ++i) {
        char c = value[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != kFalse[i]) return false;
    }
    return true;
}

class LineBuilder {
  public:
    LineBuilder(const PluginDefinition& plugin, const Settings& settings, const Reader& reader, bool noteMisses)
        : plugin_(plugin), prefix_(settings.VoucherPrefix), reader_(reader) {
        CompileRows(settings);
        for (const auto& name : plugin.AuxNameFields) auxNames_.push_back(Resolve(reader, name));
        for (const auto& name : plugin.AuxCodeFields) auxCodes_.push_back(Resolve(reader, name));
        // Misses are noted only where some row looks auxiliary items up: a plug-in without such a
        // row takes no codes and so misses none.
        for (const CompiledRow& row : rows_)
            if (row.source == SourceKind::Aux && row.category != nullptr) noteMisses_ = noteMisses;
        taken_.assign(auxNames_.size(), 0);
    }

    // After Build: every item of the current record whose category name is not blank and whose
    // code entered no column of the line. Reads the name and code fields only where they exist; it
    // never raises for a field that the lookup itself did not reach.
    void NoteMisses(std::int64_t lineNumber, std::vector<AuxiliaryMiss>& misses) const {
        if (!noteMisses_) return;
        for (std::size_t j = 0; j < auxNames_.size(); ++j) {
            if (taken_[j] != 0 || auxNames_[j].error) continue;
            const std::string_view name = reader_.ValueText(auxNames_[j].index);
            if (IsBlankText(name)) continue;
            AuxiliaryMiss miss;
            miss.line = lineNumber;
            miss.category.assign(name);
            if (j < auxCodes_.size() && !auxCodes_[j].error) miss.code.assign(reader_.ValueText(auxCodes_[j].index));
            misses.push_back(std::move(miss));
        }
    }

    // Builds the current record's line into line (cleared first). Raises the row's error.
    void Build(std::string& line, std::int64_t& sanitized) const {
        line.clear();
        if (noteMisses_) std::fill(taken_.begin(), taken_.end(), 0);
        bool first = true;
        for (const CompiledRow& row : rows_) {
            if (row.missing) std::rethrow_exception(row.rowError);
            if (!first) line.push_back('\t');
            first = false;
            const std::size_t start = line.size();
            if (row.voucherWord) line.append(prefix_);
            const std::size_t valueStart = line.size();

            // Source step.
            if (row.source == SourceKind::Field) {
                if (row.fieldError) std::rethrow_exception(row.fieldError);
                line.append(reader_.ValueText(row.field));
            } else if (row.source == SourceKind::Aux) {
                AppendAuxCode(row, line);
            }
            // Account-code step.
            if (row.accountCode) {
                for (std::size_t p = valueStart; p < line.size(); ++p)
                    if (line[p] == '.') line[p] = '-';
            }
            // Type step.
            switch (row.type) {
                case TypeKind::Invalid:
                    std::rethrow_exception(row.typeError);
                case TypeKind::Numeric:
                    if (line.size() == valueStart) {
                        line.push_back('0');
                    } else if (!row.keepAsRead &&
                               (row.lineNumber || !IsGeneralFloatText(std::string_view(line).substr(valueStart)))) {
                        // A value already in the general form (as the reader writes numbers) would be
                        // written back as it is: only the others are read and written again.
                        double number = 0;
                        bool ok = TryParseFloat(std::string_view(line).substr(valueStart), number);
                        line.resize(valueStart);
                        if (ok) {
                            if (row.lineNumber) number += 1;
                            AppendFloatGeneral(line, number);
                        } else {
                            line.push_back('0');
                        }
                    }
                    break;
                case TypeKind::Boolean: {
                    std::string_view value = std::string_view(line).substr(valueStart);
                    const bool isFalse = value.empty() || IsFalseText(value);
                    line.resize(valueStart);
                    line.push_back(isFalse ? '0' : '1');
                    break;
                }
                case TypeKind::Plain:
                    break;
            }
            if (row.mayHoldBreaks && BlankLineBreaks(line, start)) ++sanitized;
        }
    }

  private:
    void CompileRows(const Settings& settings) {
        // The first FieldCount - 1 rows, counted in unsigned 32-bit arithmetic: the last row the
        // plug-in declares never yields a column, and FieldCount 0 asks for more rows than exist
        // (0 - 1 is 4294967295; written out so that no wrap-around check has to be silenced here).
        const std::uint32_t wanted = plugin_.FieldCount == 0 ? 0xFFFFFFFFu : plugin_.FieldCount - 1u;
        const std::uint32_t present = static_cast<std::uint32_t>(plugin_.FieldRows.Count());
        const std::uint32_t compiled = wanted < present ? wanted : present;
        rows_.reserve(compiled + 1);
        TStringList items;
        for (std::uint32_t i = 0; i < compiled; ++i) {
            SplitCommaText(items, plugin_.FieldRows[i]);
            rows_.push_back(CompileRow(items, settings));
        }
        if (wanted > present) {
            CompiledRow missing;
            missing.missing = true;
            try {
                plugin_.FieldRows.Get(static_cast<int>(present));
            } catch (...) {
                missing.rowError = std::current_exception();
            }
            rows_.push_back(std::move(missing));
        }
    }

    CompiledRow CompileRow(const TStringList& items, const Settings& settings) const {
        CompiledRow row;
        const int count = items.Count();
        const std::string_view keyword = count > 0 ? std::string_view(items[0]) : std::string_view();
        if (count >= 4) {
            const std::string& item3 = items[3];
            if (item3 == kAuxMarker) {
                row.source = SourceKind::Aux;
                row.category = CategoryFor(keyword, settings);
            } else {
                row.source = SourceKind::Field;
                ResolvedField f = Resolve(reader_, item3);
                row.field = f.index;
                row.fieldError = f.error;
            }
            row.accountCode = keyword == kKeywordAccountCode;
        }
        try {
            const std::int32_t code = ParseInteger(items.Get(2));
            row.type = code == 1 ? TypeKind::Numeric : code == 3 ? TypeKind::Boolean : TypeKind::Plain;
        } catch (...) {
            row.type = TypeKind::Invalid;
            row.typeError = std::current_exception();
        }
        if (row.type == TypeKind::Numeric) {
            row.keepAsRead = count >= 4 && UpperText(items[3]) == kKeepAsRead;
            row.lineNumber = keyword == kKeywordLineNumber;
        }
        if (row.type == TypeKind::Plain) row.voucherWord = keyword == kKeywordVoucherWord;
        row.mayHoldBreaks = row.type == TypeKind::Plain || row.keepAsRead;
        return row;
    }

    // The auxiliary lookup: the code field of the first name field whose text occurs in the
    // category name (the record's name is searched for inside the user's setting).
    void AppendAuxCode(const CompiledRow& row, std::string& line) const {
        if (row.category == nullptr) return;
        const std::string& category = *row.category;
        for (std::size_t j = 0; j < auxNames_.size(); ++j) {
            if (auxNames_[j].error) std::rethrow_exception(auxNames_[j].error);
            std::string_view name = reader_.ValueText(auxNames_[j].index);
            if (FindBytes(category, name) == std::string_view::npos) continue;
            if (j >= auxCodes_.size()) plugin_.AuxCodeFields.Get(static_cast<int>(j));  // raises
            if (auxCodes_[j].error) std::rethrow_exception(auxCodes_[j].error);
            const std::string_view code = reader_.ValueText(auxCodes_[j].index);
            line.append(code);
            if (noteMisses_ && !IsBlankText(code)) taken_[j] = 1;
            return;
        }
    }

    // Each TAB, CR or LF from start on becomes one blank; true when there was one.
    static bool BlankLineBreaks(std::string& line, std::size_t start) {
        bool changed = false;
        for (std::size_t p = start; p < line.size(); ++p) {
            char c = line[p];
            if (c == '\t' || c == '\r' || c == '\n') {
                line[p] = ' ';
                changed = true;
            }
        }
        return changed;
    }

    const PluginDefinition& plugin_;
    const std::string& prefix_;
    const Reader& reader_;
    std::vector<CompiledRow> rows_;
    std::vector<ResolvedField> auxNames_;
    std::vector<ResolvedField> auxCodes_;
    bool noteMisses_ = false;
    mutable std::vector<char> taken_;  // per name field: its code entered the current line
};

// prefix + decimal text + unit, into a reused buffer.
std::string_view CountText(std::string& buffer, std::string_view prefix, std::uint64_t value, std::string_view unit) {
    buffer.assign(prefix);
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    buffer.append(digits, end);
    buffer.append(unit);
    return buffer;
}

}  // namespace

bool ConvertRecords(bool versionAccepted, DataSource& source, Reader& reader, const PluginDefinition& plugin,
                    const Settings& settings, TStringList& outputLines, ConversionView& view, ConversionStats* stats,
                    bool noteAuxiliaryMisses) {
    ConversionStats local;
    ConversionStats& st = stats != nullptr ? *stats : local;
    st = ConversionStats{};
    view.SetBusy(true);
    bool result = false;
    if (!versionAccepted) {
        view.SetProcessText(kTextVersionRejected);
        view.SetBusy(false);
        return false;
    }
    std::int64_t k = 0;
    try {
        const std::uint64_t started = platform::TickCountMs();
        outputLines.Clear();
        view.SetProgressPosition(0);
        reader.Close();
        reader.SetQueryText(ComposeSelect(plugin));
        reader.Open();
        const int total = reader.RecordCount();
        view.SetProgressMax(total);
        std::string label;
        label.reserve(64);
        view.SetRecCountText(CountText(label, kTextRecCountPrefix, static_cast<std::uint64_t>(total), kTextRecordUnit));

        const LineBuilder builder(plugin, settings, reader, noteAuxiliaryMisses && stats != nullptr);
        outputLines.Reserve(static_cast<std::size_t>(total));
        std::string line;
        line.reserve(1024);
        for (; k < reader.RecordCount(); ++k) {
            view.SetProgressPosition(static_cast<int>(k + 1));
            view.SetTimeText(CountText(label, kTextCurrentPrefix, static_cast<std::uint64_t>(k + 1), kTextRecordUnit));
            view.ProcessMessages();
            if (view.CancelRequested()) {
                st.cancelled = true;
                break;
            }
            builder.Build(line, st.sanitizedValues);
            builder.NoteMisses(k + 1, st.auxiliaryMisses);
            outputLines.Add(line);
            reader.Next();
        }
        if (st.cancelled) {
            reader.Close();
            outputLines.Clear();
            st.records = k;
            view.SetBusy(false);
            return false;
        }
        reader.Close();
        source.Disconnect();
        view.SetProgressPosition(total);

        st.elapsedMs = platform::TickCountMs() - started;
        view.SetProcessText(kTextConvertSucceeded);
        view.SetTimeText(CountText(label, kTextElapsedPrefix, st.elapsedMs, kTextElapsedUnit));
        view.SetRecCountText(CountText(label, kTextConvertedPrefix, static_cast<std::uint64_t>(k), kTextRecordUnit));
        result = true;
    } catch (const std::exception& e) {
        st.errorMessage = e.what();
        view.SetProcessText(kTextConvertFailed);
    } catch (...) {
        st.errorMessage = "unknown error";
        view.SetProcessText(kTextConvertFailed);
    }
    st.records = k;
    view.SetBusy(false);
    return result;
}

}  // namespace korvat
